#include "scanner/CScanner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "scanner/CProber.h"
#include "scanner/CScanScheduler.h"
#include "scanner/CTerminal.h"
#include "scanner/contain/CInterrupts.h"
#include "scanner/contain/CWatchdog.h"
#include "scanner/document/ScannerVersion.h"
#include "scanner/find/CPluginFinder.h"
#include "scanner/report/CHtmlReport.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(200);
// The least the end of a scan waits for another program's hold on the
// cache; a longer --timeout waits as long as one more probe may take.
constexpr auto kLeastCacheEndWait = std::chrono::milliseconds(10000);

// The result reported for a plug-in whose probe the scanner itself could not
// finish.
SProbeResult FailedResult(const SPlugin& plugin, const std::string& why)
{
    SProbeResult result;
    result.path = plugin.path;
    result.kind = plugin.kind;
    result.status = EProbeStatus::Failed;
    result.error = why;
    return result;
}

// Whether the scan goes on. Asked before each open that may wait for a
// FIFO's reader: an interrupt that came before the wait would not end it.
bool NotInterrupted(std::string* error)
{
    if (CInterrupts::Interrupted()) {
        *error = "interrupted";
        return false;
    }
    return true;
}

}  // namespace

CScanner::CScanner(SScanOptions options)
    : options(std::move(options)), reporter(!this->options.quiet, !this->options.quiet),
      cache([] { return CInterrupts::Interrupted(); })
{}

// An interrupt is honoured from the start: one that comes while the scan
// prepares (waiting for a FIFO's reader, say) or searches ends it as one
// that comes while it probes does, before anything is written.
int CScanner::Run()
{
    CInterrupts::Install(false);
    std::string error;
    const bool prepared = Prepare(&error);
    CInterrupts::Install(true);
    if (CInterrupts::Interrupted()) {
        EndInterrupted();
        return 1;  // not reached: the signal has ended the process
    }
    if (!prepared) {
        reporter.Warn(error);
        return 1;
    }
    FindPlugins();
    if (CInterrupts::Interrupted()) {
        EndInterrupted();
        return 1;  // not reached
    }
    TakeFromCache();
    ProbeTheRest();
    KeepWaitingResults();
    if (CInterrupts::Interrupted()) {
        EndInterrupted();
        return 1;  // not reached: the signal has ended the process
    }
    return WriteAndReport();
}

// What can fail before the search, so that it fails before any work is done:
// the arguments, the probe, the output, the work folder, the probes'
// containment. The cache comes last: the watchdog is forked before it opens,
// and a scan without it still runs.
bool CScanner::Prepare(std::string* error)
{
    if (!ResolveTargets(error) || !FindProbe(error) || !NotInterrupted(error) ||
        !document.Open(options.output, error) || !NotInterrupted(error) ||
        (!options.report.empty() && !report.Open(options.report, CScanDocument::kOutputRules, error)) ||
        !NotInterrupted(error) || !OpenEvents(error) || !work.Create(error, options.isolate)) {
        return false;
    }
    std::vector<fs::path> leftovers{work.Path()};
    if (!options.cache.empty()) {
        leftovers.push_back(CCacheDatabase::ImportPath(options.cache));  // a take-over's file, should it be killed
    }
    for (const fs::path& temporary : {document.TemporaryPath(), report.TemporaryPath()}) {
        if (!temporary.empty()) {
            leftovers.push_back(temporary);
        }
    }
    CWatchdog::Start(leftovers);
    if (!PrepareLauncher(error)) {
        return false;
    }
    OpenCache();
    return true;
}

// Every warning is an event too; a failed write of the events is a warning
// of its own, and ends them.
bool CScanner::OpenEvents(std::string* error)
{
    if (options.events.empty()) {
        return true;
    }
    reporter.OnWarn([this](const std::string& message) { events.Warning(message); });
    return events.Open(
        options.events, [this](const std::string& message) { reporter.Warn(message); }, error);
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
    // What isolated probes must still see where their private /tmp covers it.
    launch.visible = options.folders;
    launch.visible.push_back(probe.string());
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

std::chrono::milliseconds CScanner::TimeLimit() const
{
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(options.timeoutSeconds * 1000)));
}

unsigned CScanner::Jobs() const
{
    return std::min<unsigned>(std::max(options.jobs, 1U), CInterrupts::kMaxChildren);
}

// A cache that cannot be opened costs the run its cache, never its results:
// one warning, and every plug-in is probed.
void CScanner::OpenCache()
{
    if (options.cache.empty()) {
        return;
    }
    conditions.probePath = probe.string();
    conditions.scannerVersion = kScannerVersion;
    conditions.timeLimitMs = TimeLimit().count();
    conditions.memoryLimitMib = options.memoryLimitMiB;
    conditions.isolation = options.isolate ? "isolate" : "";
    conditions.retryFailed = options.retryFailed;
    std::string error;
    if (!SFileFingerprint::Take(probe, &conditions.probe)) {
        error = "cannot read the probe " + probe.string();
    } else if (cache.Open(options.cache, conditions, &error) || CInterrupts::Interrupted()) {
        return;
    }
    WarnAboutCache(error + "; scanning without a cache");
}

// What each argument stands for. One that is neither a folder nor a plug-in
// is a mistake of the command line: the scan stops before it touches
// anything, naming every such argument, rather than leave out what was
// meant.
bool CScanner::ResolveTargets(std::string* error)
{
    if (options.folders.empty()) {
        for (const std::string& folder : CPluginFinder::DefaultFolders()) {
            targets.push_back({SSearchTarget::EKind::Folder, folder});
        }
        return true;
    }
    std::string refused;
    for (const std::string& argument : options.folders) {
        targets.push_back(CPluginFinder::TargetOf(argument));
        if (argument.empty()) {
            refused += (refused.empty() ? "" : "\n") + std::string("an empty argument names no folder or plug-in");
        } else if (targets.back().kind == SSearchTarget::EKind::Neither) {
            refused += (refused.empty() ? "" : "\n") + argument +
                       ": neither a folder nor a plug-in (a .bundle, .so or .zoq3, a bundle of package type "
                       "BNDL, or a file inside one)";
        }
    }
    *error = refused;
    return refused.empty();
}

// An interrupt ends the search where it is; what it found by then is of no
// use.
void CScanner::FindPlugins()
{
    CPluginFinder finder;
    finder.Exclude(options.exclude);
    finder.StopWhen([] { return CInterrupts::Interrupted(); });
    header.folders.clear();
    for (size_t i = 0; i < targets.size() && !CInterrupts::Interrupted(); ++i) {
        header.folders.push_back(targets[i].path);
        Search(targets[i], &finder);
    }
    plugins = finder.Plugins();
    header.probe = probe.string();
    header.skippedFolders = finder.Skipped();
    header.excluded = finder.Exclusions();
    header.containment = launcher.Containment();
    reporter.SetTotal(plugins.size());
}

// A usual folder that does not exist is no news; any other folder that
// cannot be searched is warned of and listed as skipped. A plug-in given by
// its path is taken as it is, and no folder of it counts as searched.
void CScanner::Search(const SSearchTarget& target, CPluginFinder* finder)
{
    if (target.kind == SSearchTarget::EKind::Plugin) {
        finder->Add(target.path);
        return;
    }
    std::error_code failure;
    if (options.folders.empty() && fs::status(target.path, failure).type() == fs::file_type::not_found) {
        return;
    }
    std::string warning;
    if (finder->Search(target.path, &warning)) {
        searched.push_back(target.path);
    }
    if (!warning.empty()) {
        reporter.Warn(warning);
    }
}

// Results come from the cache where the plug-in is unchanged; the rest are
// probed, in the same order. Each plug-in's fingerprint is taken, and its
// entry written, by several threads at once: on a warm rescan that is most
// of the work.
void CScanner::TakeFromCache()
{
    document.Begin(header, plugins.size());
    events.Start(header, plugins.size());
    if (cache.IsOpen()) {
        ForgetMissing();
        known.resize(plugins.size());
        std::string error;
        if (!options.rescan && !cache.BeginLookups(&error)) {
            WarnAboutCache(error);
        }
        auto lookUp = [this](size_t index) { LookUp(index); };
        CScanScheduler::Run(
            plugins.size(), Jobs(), lookUp, [] { return false; }, [&] { reporter.Draw(); }, kProgressEvery);
        cache.EndLookups();
    }
    for (size_t i = 0; i < plugins.size(); ++i) {
        if (known.empty() || !known[i].cached) {
            toProbe.push_back(i);
        }
    }
}

// Only the folders whose search ran: a plug-in under a folder that was passed
// over (or left out by an exclusion) may well be there still, and a plug-in
// given by its path says nothing of the others in its folder.
void CScanner::ForgetMissing()
{
    std::vector<std::string> found;
    found.reserve(plugins.size());
    for (const SPlugin& plugin : plugins) {
        found.push_back(plugin.path);
    }
    std::string error;
    if (!searched.empty() && !cache.ForgetMissing(searched, found, &error)) {
        WarnAboutCache(error);
    }
}

// On a lookup thread. A plug-in whose row cannot be had, for whatever
// reason, is probed.
void CScanner::LookUp(size_t index)
{
    SKnown& entry = known[index];
    std::string error;
    try {
        entry.printable = SFileFingerprint::Take(plugins[index].path, &entry.print);
        if (!entry.printable || options.rescan) {
            return;
        }
        std::optional<SProbeResult> result = cache.Lookup(plugins[index].path, entry.print, conditions, &error);
        if (result) {
            events.Result(*result);
            document.Add(index, *result);
            entry.cached = true;
            summary.Add(*result);
            reporter.Finished("");
        }
    } catch (const std::exception& e) {
        error = "cannot take the cached result of " + plugins[index].path + ": " + e.what();
    }
    if (!error.empty()) {
        WarnAboutCache(error);
    }
}

void CScanner::ProbeTheRest()
{
    CProber prober(probe, work.Path(), TimeLimit(), launcher);
    // Each worker's probes take turns in one scratch folder (CProbeScratch),
    // named by the worker's number.
    std::atomic<size_t> workers{0};
    auto probeOne = [&](size_t job) {
        thread_local size_t tWorker = SIZE_MAX;
        thread_local const std::atomic<size_t>* tScan = nullptr;
        if (tScan != &workers) {
            tScan = &workers;
            tWorker = workers++;
        }
        try {
            ProbeOne(prober, job, tWorker);
        } catch (const std::exception& e) {
            // Nothing of this plug-in was reported yet: the document's Add comes last.
            SProbeResult failed = FailedResult(plugins[toProbe[job]], std::string("the scanner failed: ") + e.what());
            summary.Add(failed);
            events.Result(failed);
            document.Add(toProbe[job], failed);
        }
    };
    CScanScheduler::Run(
        toProbe.size(), Jobs(), probeOne, [] { return CInterrupts::Interrupted(); }, [&] { reporter.Draw(); },
        kProgressEvery);
}

void CScanner::ProbeOne(const CProber& prober, size_t job, size_t worker)
{
    size_t index = toProbe[job];
    reporter.Started(plugins[index].path);
    events.Probing(plugins[index].path);
    // A result that says something about this run, not about the plug-in:
    // the probe could not write its info file (a full temporary folder, say).
    bool ofTheRun = false;
    SProbeResult result = ProbeSafely(prober, index, worker, &ofTheRun);
    // A probe cut short by the interruption says nothing about the plug-in.
    if (CInterrupts::Interrupted()) {
        return;
    }
    reporter.Finished(plugins[index].path);
    Keep(index, result, ofTheRun || result.status == EProbeStatus::InfoNotWritten);
    summary.Add(result);
    events.Result(result);
    document.Add(index, std::move(result));
}

// A failure of the scanner's own work on one plug-in (memory ran out, say)
// costs that plug-in only: it is reported as failed, and marked as a result
// of the run, since it says nothing lasting about the plug-in.
SProbeResult CScanner::ProbeSafely(const CProber& prober, size_t index, size_t worker, bool* ofTheRun)
{
    try {
        return prober.Probe(plugins[index], worker);
    } catch (const std::bad_alloc&) {
        *ofTheRun = true;
        return FailedResult(plugins[index], "the scanner ran out of memory on this plug-in's results");
    } catch (const std::exception& e) {
        *ofTheRun = true;
        return FailedResult(plugins[index], std::string("the scanner failed on this plug-in: ") + e.what());
    }
}

// On the probe's thread, in a transaction of its own: a scan that is killed
// afterwards keeps this result. While another program holds the cache's
// write lock it waits in memory instead (KeepWaitingResults).
void CScanner::Keep(size_t index, const SProbeResult& result, bool ofTheRun)
{
    if (!cache.IsOpen() || !known[index].printable) {
        return;
    }
    std::string why;
    try {
        if (cache.Store(result, known[index].print, conditions, ofTheRun, &why)) {
            return;
        }
    } catch (const std::exception& e) {
        why = "cannot keep the result of " + result.path + " in the cache: " + e.what();
    }
    // Waiting for another scanner ends at an interruption; that is no fault.
    if (!CInterrupts::Interrupted()) {
        WarnAboutCache(why);
    }
}

// Results that waited for another program's hold on the cache are stored
// now: a host may hold it longer than a short scan runs, so the wait is as
// long as a probe may take, 10 s at least, and ends at an interrupt. What
// they cost is told once.
void CScanner::KeepWaitingResults()
{
    if (!cache.IsOpen() || CInterrupts::Interrupted()) {
        return;
    }
    std::string error;
    const CCacheDatabase::SWaited waited = cache.StoreWaiting(std::max(kLeastCacheEndWait, TimeLimit()), &error);
    if (waited.rows == 0) {
        return;
    }
    std::string told = options.cache + " was held by another program: " + std::to_string(waited.rows) +
                       (waited.rows == 1 ? " result" : " results") + " waited for it, " +
                       std::to_string(waited.rows - waited.lost) + " kept";
    if (waited.lost > 0) {
        told += ", " + std::to_string(waited.lost) + " lost (" + error + ")";
    }
    reporter.Warn(told);
}

// One warning about the cache per scan: whatever went wrong once tends to
// go wrong for every plug-in after. Any thread.
void CScanner::WarnAboutCache(const std::string& warning)
{
    if (!cacheWarned.exchange(true)) {
        reporter.Warn(warning);
    }
}

void CScanner::EndInterrupted()
{
    // Ending by the signal runs no destructor: tidy up first.
    reporter.EndProgress();
    document.Discard();
    report.Abandon();
    events.End(CScanEvents::EOutcome::Interrupted, "", summary);
    work.Remove();
    launcher.RemoveGroups();
    cache.Close();
    CInterrupts::EndIfInterrupted();
}

// An interrupt stops the writing between its steps (the report is made row
// by row) and leaves every output as it was. Once both are whole, the
// interrupting signals wait while they are put in place, the document first:
// from there on the scan has its results, and an interrupt comes too late.
int CScanner::WriteAndReport()
{
    reporter.EndProgress();
    events.Writing();
    std::string error;
    std::string reportError;
    CScanDocument::Reader makeReport;
    if (!options.report.empty()) {
        makeReport = [this](const fs::path& complete, std::string* why) {
            return CHtmlReport::Make(
                complete, &report, [] { return CInterrupts::Interrupted(); }, why);
        };
    }
    if (!document.Complete(summary, &error, makeReport, &reportError)) {
        return Failed(error);
    }
    const sigset_t previous = CInterrupts::BlockAll();
    if (CInterrupts::Interrupted()) {
        CInterrupts::RestoreMask(previous);
        EndInterrupted();
        return 1;  // not reached: the signal has ended the process
    }
    const bool committed = document.Commit(&error);
    if (committed && reportError.empty() && !options.report.empty()) {
        report.Commit(&reportError);
    }
    CInterrupts::RestoreMask(previous);
    if (!committed) {
        return Failed(error);
    }
    if (!reportError.empty()) {
        return Failed(reportError);
    }
    // The document scrolled past on the terminal: say where it went.
    const bool onTerminal = options.output.empty() && CTerminal::StandardOutputIsTerminal();
    reporter.Finish(summary,
                    onTerminal ? "the document went to standard output, above (--output FILE keeps it in a file)" : "");
    events.End(CScanEvents::EOutcome::Complete, "", summary);
    return 0;
}

int CScanner::Failed(const std::string& error)
{
    reporter.Warn(error);
    events.End(CScanEvents::EOutcome::Failed, error, summary);
    return 1;
}
