// zoqiscan: finds every plug-in under a set of folders and probes each one
// with zoqiinfo in a child process of its own, so that no plug-in can take
// the scan down with it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <thread>

#include <CLI/CLI.hpp>

#include "ZoqVersion.h"
#include "scanner/CScanner.h"
#include "scanner/contain/CInterrupts.h"
#include "scanner/contain/CProbeLauncher.h"
#include "scanner/find/CPathExclusions.h"

namespace {

constexpr int kUsageError = 2;

unsigned DefaultJobs()
{
    unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

using EContainment = SLaunchOptions::EContainment;

const std::map<std::string, EContainment> kContainmentModes{{"auto", EContainment::Auto},
                                                            {"namespace", EContainment::Namespace},
                                                            {"subreaper", EContainment::Subreaper},
                                                            {"none", EContainment::None}};

// The words of --containment only: a mapping that also took the modes'
// numbers would let "0" through.
std::string ContainmentWord(std::string& given)
{
    std::string lower = CLI::detail::to_lower(given);
    if (kContainmentModes.count(lower) == 0) {
        return "not a mode: " + given + " (auto, namespace, subreaper or none)";
    }
    given = lower;
    return {};
}

// `memoryLimitMiB` takes --memory-limit until ResolveContainment, `mode`
// --containment.
void AddContainmentOptions(CLI::App* app, SScanOptions* options, unsigned* memoryLimitMiB, std::string* mode)
{
    app->add_option("--containment", *mode,
                    "How each probe and everything it starts are held together and ended with it:\n"
                    "namespace (own PID namespace under a small init: it cannot name the scanner or other\n"
                    "probes), subreaper (a helper that adopts and ends every descendant), auto (namespace\n"
                    "where the system allows it, else subreaper; the default), or none (only a process\n"
                    "group: no containment, for measuring). A mode that cannot be had is an error")
        ->type_name("MODE")
        ->transform(CLI::Validator(ContainmentWord, "auto|namespace|subreaper|none"));
    app->add_option("--memory-limit", *memoryLimitMiB,
                    "Bound each probe's memory to MIB mebibytes, with all it starts where a control group\n"
                    "can be had, else each process's data; 0 for no bound (default: the memory of the machine\n"
                    "or of the scanner's control group divided by --jobs, at most 4096)")
        ->type_name("MIB")
        ->check(CLI::Range(0U, 1U << 30));
    app->add_flag("--isolate", options->isolate,
                  "Probes without network, seeing the file system read-only but their scratch folder,\n"
                  "with a private /tmp, /dev/shm, HOME and TMPDIR; a layer that cannot be had is warned of");
    app->add_flag("--require-isolation", options->requireIsolation,
                  "Implies --isolate; a layer of it that cannot be had is an error instead of a warning");
}

// The file `name` means, through links, also one whose target is missing.
std::filesystem::path Resolved(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::path path = fs::absolute(name, failure);
    for (int hops = 0; hops < 40 && fs::is_symlink(path, failure); ++hops) {
        path = path.parent_path() / fs::read_symlink(path, failure);
    }
    return fs::weakly_canonical(path, failure);
}

// Whether two of the scan's files name one: the same file where both exist
// (a terminal through /dev/stdout too), else the same path once links and
// relative parts are resolved. The null device may take any number of them.
bool SameFile(const std::string& first, const std::string& second)
{
    struct stat one {};
    struct stat other {};
    if (stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0) {
        struct stat null {};
        if (S_ISCHR(one.st_mode) && S_ISCHR(other.st_mode)) {
            return one.st_rdev == other.st_rdev && !(stat("/dev/null", &null) == 0 && null.st_rdev == one.st_rdev);
        }
        if (one.st_dev == other.st_dev && one.st_ino == other.st_ino) {
            return true;
        }
    }
    return Resolved(first) == Resolved(second);
}

// The file the events go to, as a path: standard output and a descriptor
// are named by the descriptor.
std::string EventsFile(const std::string& events)
{
    if (events == "-") {
        return "/proc/self/fd/1";
    }
    return events.rfind("fd:", 0) == 0 ? "/proc/self/fd/" + events.substr(3) : events;
}

// The cache, the document, the report and the events replace or write their
// files: one file named twice (standard output among them, where the
// document goes without --output) would be overwritten by the other, or
// mixed with it.
void CheckDistinctFiles(const SScanOptions& options)
{
    const std::string standardOutput = "/proc/self/fd/1";
    const std::string events = options.events.empty() ? "" : EventsFile(options.events);
    const std::pair<const char*, const std::string*> files[] = {
        {"--cache", &options.cache},
        {options.output.empty() ? "the document on standard output" : "--output",
         options.output.empty() ? &standardOutput : &options.output},
        {"--report", &options.report},
        {"--events", &events}};
    for (size_t i = 0; i < std::size(files); ++i) {
        for (size_t j = i + 1; j < std::size(files); ++j) {
            if (!files[i].second->empty() && !files[j].second->empty() &&
                SameFile(*files[i].second, *files[j].second)) {
                throw CLI::ValidationError(std::string(files[i].first) + " and " + files[j].first,
                                           "name the same file " + *files[j].second);
            }
        }
    }
}

// The options that depend on others, once all are read.
void ResolveContainment(const CLI::App& app, unsigned memoryLimitMiB, const std::string& mode, SScanOptions* options)
{
    if (!mode.empty()) {
        options->containment = kContainmentModes.at(mode);
    }
    options->isolate = options->isolate || options->requireIsolation;
    options->memoryLimitMiB = app.count("--memory-limit") > 0
                                  ? memoryLimitMiB
                                  : static_cast<unsigned>(CProbeLauncher::DefaultMemoryLimitMiB(options->jobs));
}

// Standard output carries the document unless --output moves it.
void CheckEventsTarget(const SScanOptions& options)
{
    if ((options.events == "-" || options.events == "fd:1") && options.output.empty()) {
        throw CLI::ValidationError("--events", "standard output carries the document unless --output is given");
    }
}

int Scan(int argc, char** argv)
{
    SScanOptions options;
    options.jobs = DefaultJobs();

    CLI::App app{"Finds the plug-ins under the given folders and probes each one with zoqiinfo in a child\n"
                 "process, several at a time, each under a time limit. Writes the results as one JSON\n"
                 "document to standard output (or --output), a progress line (on a terminal) and a\n"
                 "summary to standard error. Exit status: 0 when the scan ran, whatever the plug-ins\n"
                 "did; 1 when it could not run or write its results; 2 on a usage error.",
                 "zoqiscan"};
    app.add_option("folders", options.folders,
                   "Folders to search, each with everything below it, and plug-ins to probe (a bundle, a\n"
                   "module, a .so; a file inside a bundle stands for the bundle). Without any: ~/.zoq3,\n"
                   "/usr/lib/zoq3, /usr/local/lib/zoq3, ~/.zoq, /usr/lib/zoq and /usr/local/lib/zoq")
        ->type_name("FOLDER|PLUGIN...");
    app.add_option("--exclude", options.exclude,
                   "Leave out every plug-in and folder whose absolute path PATTERN matches, a glob whose\n"
                   "* and ? also match /; a folder matched is not entered. Repeatable")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->check([](const std::string& pattern) { return CPathExclusions::ProblemWith(pattern); });
    app.add_option("--probe", options.probe, "The probe program to run (default: zoqiinfo beside zoqiscan)")
        ->type_name("PATH")
        ->check(CLI::ExistingFile);
    app.add_option("-j,--jobs", options.jobs, "How many probes run at once (default: the number of processors)")
        ->type_name("N")
        ->check(CLI::Range(1, CInterrupts::kMaxChildren));
    app.add_option("-t,--timeout", options.timeoutSeconds,
                   "Seconds one probe may take; past that it is ended with everything it started and\n"
                   "reported as timed-out")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.001, 86400.0))
        ->capture_default_str();
    app.add_option("-o,--output", options.output,
                   "Write the JSON results to FILE instead of standard output; the file (a link's target)\n"
                   "is replaced whole, never seen half written, keeping its permissions; a device or a FIFO\n"
                   "is written, never replaced, once the results are whole. A FILE that cannot be written\n"
                   "stops the scan before any probe")
        ->type_name("FILE");
    app.add_option("--report", options.report,
                   "Also write the results as one self-contained HTML page to FILE, replaced whole like\n"
                   "--output; a FILE that cannot be written stops the scan before any probe")
        ->type_name("FILE.html");
    app.add_option("-c,--cache", options.cache,
                   "Keep results in FILE, a database that several scans may share, and probe again only\n"
                   "the plug-ins whose path, size or modification time changed since, or whose result was\n"
                   "made by another probe, scanner or setting that changes it; each result is kept as soon\n"
                   "as its probe ends. A FILE that is no such cache is left alone, with a warning")
        ->type_name("FILE");
    app.add_flag("--rescan", options.rescan,
                 "Probe every plug-in, whatever the cache holds (the cache is still updated)");
    app.add_flag("--retry-failed", options.retryFailed,
                 "Probe again every plug-in the cache holds as anything but probed, listed, ignored or\n"
                 "not-instrument (a crash, a time-out, a plug-in that did not load, ...)");
    app.add_option("--events", options.events,
                   "Write the scan's events to FILE as it goes, one JSON object a line, each flushed:\n"
                   "its start, each probe's start, each result, warnings, the writing of the results and\n"
                   "the end with the summary. FILE may be a FIFO, \"-\" for standard output (with --output)\n"
                   "or fd:N for a descriptor the host opened")
        ->type_name("FILE");
    unsigned memoryLimitMiB = 0;
    std::string containmentMode;
    AddContainmentOptions(&app, &options, &memoryLimitMiB, &containmentMode);
    app.add_flag("-q,--quiet", options.quiet, "No progress line and no summary on standard error");
    app.set_version_flag("--version", std::string("zoqiscan ") + kZoqVersion, "Print the version and exit");

    try {
        app.parse(argc, argv);
        // The range check lets "nan" through, since no comparison holds for it.
        if (!std::isfinite(options.timeoutSeconds)) {
            throw CLI::ValidationError("--timeout", "the number of seconds must be finite");
        }
        CheckEventsTarget(options);
        ResolveContainment(app, memoryLimitMiB, containmentMode, &options);
        CheckDistinctFiles(options);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return status == 0 ? 0 : kUsageError;
    }
    return CScanner(std::move(options)).Run();
}

// A standard stream the scan was started without would be taken by the
// first file it opens, and its messages written into the cache or the
// document: each closed one gets /dev/null, standard output read-only, so
// that the document bound for it fails to be written, as it must.
void ReserveStandardStreams()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        const int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

// An exception left to escape would end the scan without unwinding: no word
// of why, and the work folder left behind.
int main(int argc, char** argv)
{
    ReserveStandardStreams();
    // A reader of standard output or error that went away fails a write;
    // the scan decides what that costs.
    CInterrupts::KeepBrokenPipesFromEnding();
    try {
        return Scan(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zoqiscan: %s\n", e.what());
        return 1;
    }
}
