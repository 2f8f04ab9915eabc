#include "scanner/CScanner.h"

#include <cmath>

#include "scanner/CInterrupts.h"
#include "scanner/CPluginFinder.h"
#include "scanner/CProber.h"
#include "scanner/CScanScheduler.h"
#include "scanner/CWatchdog.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// The result reported for a plug-in whose probe the scanner itself could not
// finish.
SProbeResult FailedResult(const SPlugin& plugin, const std::string& why)
{
    SProbeResult result;
    result.path = plugin.path;
    result.kind = plugin.kind;
    result.status = ProbeStatus::Failed;
    result.error = why;
    return result;
}

}  // namespace

CScanner::CScanner(SScanOptions options)
    : options(std::move(options)), reporter(!this->options.quiet, !this->options.quiet)
{}

int CScanner::Run()
{
    std::string error;
    if (!Prepare(&error)) {
        reporter.Warn(error);
        return 1;
    }
    FindPlugins();
    TakeFromCache();
    ProbeTheRest();
    if (CInterrupts::Interrupted()) {
        EndInterrupted();
        return 1;  // not reached: the signal has ended the process
    }
    return WriteAndReport();
}

// What can fail before the search, so that it fails before any work is done:
// the probe, the output, the work folder, the probes' containment.
bool CScanner::Prepare(std::string* error)
{
    if (!FindProbe(error) || !document.Open(options.output, error) || !work.Create(error)) {
        return false;
    }
    std::vector<fs::path> leftovers{work.Path()};
    if (!document.TemporaryPath().empty()) {
        leftovers.push_back(document.TemporaryPath());
    }
    CWatchdog::Start(leftovers);
    return PrepareLauncher(error);
}

// Finds out what holds the probes, before any of them runs; what was asked
// and cannot be had is told once.
bool CScanner::PrepareLauncher(std::string* error)
{
    SLaunchOptions launch;
    launch.containment = options.containment;
    launch.memoryLimitMiB = options.memoryLimitMiB;
    launch.isolate = options.isolate;
    launch.requireIsolation = options.requireIsolation;
    launch.scratchBase = work.Path();
    SContainment held;
    if (!launcher.Prepare(launch, &held, error)) {
        return false;
    }
    if (options.memoryLimitMiB > 0 && CProbeLauncher::kSanitizedBuild) {
        held.shortfalls.push_back("a sanitizer build of the scanner sets no memory limit");
    }
    for (const std::string& shortfall : held.shortfalls) {
        reporter.Warn(shortfall);
    }
    return true;
}

bool CScanner::FindProbe(std::string* error)
{
    std::error_code failure;
    if (!options.probe.empty()) {
        probe = fs::absolute(options.probe, failure);
    } else {
        probe = fs::read_symlink("/proc/self/exe", failure).parent_path() / "zoqiinfo";
    }
    if (failure || !fs::is_regular_file(probe, failure)) {
        *error = "cannot find the probe " + (probe.empty() ? std::string("zoqiinfo") : probe.string());
        return false;
    }
    return true;
}

void CScanner::ResolveFolders()
{
    folders = options.folders.empty() ? CPluginFinder::DefaultFolders() : options.folders;
    for (auto& folder : folders) {
        std::error_code failure;
        fs::path absolute = fs::absolute(folder, failure);
        if (!failure) {
            folder = absolute.lexically_normal().string();
        }
        if (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
    }
}

void CScanner::FindPlugins()
{
    ResolveFolders();
    CPluginFinder finder;
    bool usual = options.folders.empty();
    for (const auto& folder : folders) {
        std::error_code failure;
        if (!fs::is_directory(folder, failure)) {
            if (!usual) {
                reporter.Warn("no folder " + folder + ", passed over");
            }
            continue;
        }
        std::string warning;
        finder.Search(folder, &warning);
        if (!warning.empty()) {
            reporter.Warn(warning);
        }
    }
    plugins = finder.Plugins();
    reporter.SetTotal(plugins.size());
}

// Results come from the cache where the plug-in is unchanged; the rest are
// probed, in the same order. The document takes the cached ones in turn.
void CScanner::TakeFromCache()
{
    std::string error;
    if (!options.cache.empty() && !cache.Load(options.cache, &error)) {
        reporter.Warn(error + "; starting a new cache");
    }
    prints.resize(plugins.size());
    printable.resize(plugins.size());
    std::vector<bool> fromCache(plugins.size());
    for (size_t i = 0; i < plugins.size(); ++i) {
        printable[i] = CScanCache::Fingerprint(plugins[i].path, &prints[i]);
        const SProbeResult* known = nullptr;
        if (!options.rescan && !options.cache.empty() && printable[i]) {
            known = cache.Find(plugins[i].path, prints[i]);
        }
        if (known != nullptr) {
            fromCache[i] = true;
            summary.AddCached(known->status);
            reporter.Finished("");
        } else {
            toProbe.push_back(i);
        }
    }
    document.Begin({probe.string(), folders, launcher.Containment()}, std::move(fromCache),
                   [this](size_t index) { return CachedResult(index); });
}

SProbeResult CScanner::CachedResult(size_t index)
{
    try {
        std::lock_guard guard(cacheLock);
        const SProbeResult* known = cache.Find(plugins[index].path, prints[index]);
        if (known == nullptr) {
            return FailedResult(plugins[index], "the cached result is gone");
        }
        SProbeResult result = *known;
        result.cached = true;
        return result;
    } catch (const std::exception& e) {
        return FailedResult(plugins[index], std::string("the cached result cannot be read: ") + e.what());
    }
}

void CScanner::ProbeTheRest()
{
    CProber prober(probe, work.Path(),
                   std::chrono::milliseconds(static_cast<long long>(std::ceil(options.timeoutSeconds * 1000))),
                   launcher);
    CInterrupts::Install();
    unsigned jobs = std::min<unsigned>(std::max(options.jobs, 1U), CInterrupts::kMaxChildren);
    auto probeOne = [&](size_t job) {
        try {
            ProbeOne(prober, job);
        } catch (const std::exception& e) {
            // Nothing of this plug-in was reported yet: the document's Add comes last.
            SProbeResult failed = FailedResult(plugins[toProbe[job]], std::string("the scanner failed: ") + e.what());
            summary.Add(failed);
            document.Add(toProbe[job], failed);
        }
    };
    CScanScheduler::Run(
        toProbe.size(), jobs, probeOne, [] { return CInterrupts::Interrupted(); }, [&] { reporter.Draw(); },
        kProgressEvery);
}

void CScanner::ProbeOne(const CProber& prober, size_t job)
{
    size_t index = toProbe[job];
    reporter.Started(plugins[index].path);
    bool keep = true;
    SProbeResult result = ProbeSafely(prober, index, job, &keep);
    // A probe cut short by the interruption says nothing about the plug-in.
    if (CInterrupts::Interrupted()) {
        return;
    }
    reporter.Finished(plugins[index].path);
    if (keep) {
        Keep(index, result);
    }
    summary.Add(result);
    document.Add(index, result);
}

// A failure of the scanner's own work on one plug-in (memory ran out, say)
// costs that plug-in only: it is reported as failed, and not kept in the
// cache, since it says nothing lasting about the plug-in.
SProbeResult CScanner::ProbeSafely(const CProber& prober, size_t index, size_t job, bool* keep)
{
    try {
        return prober.Probe(plugins[index], job);
    } catch (const std::bad_alloc&) {
        *keep = false;
        return FailedResult(plugins[index], "the scanner ran out of memory on this plug-in's results");
    } catch (const std::exception& e) {
        *keep = false;
        return FailedResult(plugins[index], std::string("the scanner failed on this plug-in: ") + e.what());
    }
}

void CScanner::Keep(size_t index, const SProbeResult& result)
{
    if (options.cache.empty() || !printable[index]) {
        return;
    }
    std::lock_guard guard(cacheLock);
    std::string why;
    try {
        cache.Store(result, prints[index]);
        if (cache.Save(options.cache, &why)) {
            return;
        }
    } catch (const std::exception& e) {
        why = std::string("cannot keep a result in the cache: ") + e.what();
    }
    if (!cacheWarned) {
        reporter.Warn(why);
        cacheWarned = true;
    }
}

void CScanner::EndInterrupted()
{
    // Ending by the signal runs no destructor: tidy up first.
    reporter.EndProgress();
    document.Discard();
    work.Remove();
    CInterrupts::EndIfInterrupted();
}

int CScanner::WriteAndReport()
{
    reporter.EndProgress();
    std::string error;
    if (!document.Finish(summary, &error)) {
        reporter.Warn(error);
        return 1;
    }
    reporter.Finish(summary);
    return 0;
}
