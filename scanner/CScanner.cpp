#include "scanner/CScanner.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

#include <fmt/core.h>

#include "scanner/CAtomicFile.h"
#include "scanner/CPluginFinder.h"
#include "scanner/CProbeResultJson.h"
#include "scanner/CProber.h"
#include "scanner/CProcessRunner.h"
#include "scanner/CScanCache.h"
#include "scanner/CScanReporter.h"
#include "scanner/CScanScheduler.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// A private folder for the probes' info files, removed when the scan ends.
class CWorkFolder {
public:
    bool Create(std::string* error)
    {
        std::error_code failure;
        fs::path base = fs::temp_directory_path(failure);
        if (failure) {
            base = "/tmp";
        }
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = base / fmt::format("zoqiscan-{:08x}", random());
            if (fs::create_directory(candidate, failure)) {
                fs::permissions(candidate, fs::perms::owner_all, failure);
                path = candidate;
                return true;
            }
        }
        *error = "cannot make a work folder in " + base.string();
        return false;
    }
    ~CWorkFolder() { Remove(); }
    void Remove()
    {
        if (!path.empty()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
            path.clear();
        }
    }
    fs::path path;
};

}  // namespace

CScanner::CScanner(SScanOptions options) : options(std::move(options)) {}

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

std::vector<SPlugin> CScanner::FindPlugins(CScanReporter* reporter) const
{
    CPluginFinder finder;
    bool usual = options.folders.empty();
    for (const auto& folder : folders) {
        std::error_code failure;
        if (!fs::is_directory(folder, failure)) {
            if (!usual) {
                reporter->Warn("no folder " + folder + ", passed over");
            }
            continue;
        }
        std::string warning;
        finder.Search(folder, &warning);
        if (!warning.empty()) {
            reporter->Warn(warning);
        }
    }
    return finder.Plugins();
}

int CScanner::Run()
{
    std::string error;
    CScanReporter quietReporter(false, false, 0);
    if (!FindProbe(&error)) {
        quietReporter.Warn(error);
        return 1;
    }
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
    std::vector<SPlugin> plugins = FindPlugins(&quietReporter);

    CScanCache cache;
    if (!options.cache.empty() && !cache.Load(options.cache, &error)) {
        quietReporter.Warn(error + "; starting a new cache");
    }

    // Results come from the cache where the plug-in is unchanged; the rest
    // are probed, in the same order.
    std::vector<SProbeResult> results(plugins.size());
    std::vector<CScanCache::SFingerprint> prints(plugins.size());
    std::vector<bool> printable(plugins.size());
    std::vector<size_t> toProbe;
    for (size_t i = 0; i < plugins.size(); ++i) {
        printable[i] = CScanCache::Fingerprint(plugins[i].path, &prints[i]);
        const SProbeResult* known = nullptr;
        if (!options.rescan && !options.cache.empty() && printable[i]) {
            known = cache.Find(plugins[i].path, prints[i]);
        }
        if (known != nullptr) {
            results[i] = *known;
            results[i].cached = true;
        } else {
            toProbe.push_back(i);
        }
    }

    CWorkFolder work;
    if (!work.Create(&error)) {
        quietReporter.Warn(error);
        return 1;
    }
    CScanReporter reporter(!options.quiet, !options.quiet, plugins.size());
    CProber prober(probe, work.path,
                   std::chrono::milliseconds(static_cast<long long>(std::ceil(options.timeoutSeconds * 1000))));
    std::mutex resultLock;
    bool cacheWarned = false;
    for (size_t i = 0; i < plugins.size(); ++i) {
        if (results[i].cached) {
            reporter.Finished("");
        }
    }

    CProcessRunner::StartWatchdog(work.path);
    CProcessRunner::InstallInterruptHandler();
    auto probeOne = [&](size_t job) {
        size_t i = toProbe[job];
        reporter.Started(plugins[i].path);
        SProbeResult result = prober.Probe(plugins[i], job);
        // A probe cut short by the interruption says nothing about the plug-in.
        if (CProcessRunner::Interrupted()) {
            return;
        }
        reporter.Finished(plugins[i].path);
        std::lock_guard guard(resultLock);
        results[i] = std::move(result);
        if (!options.cache.empty() && printable[i]) {
            cache.Store(results[i], prints[i]);
            std::string why;
            if (!cache.Save(options.cache, &why) && !cacheWarned) {
                reporter.Warn(why);
                cacheWarned = true;
            }
        }
    };
    unsigned jobs = std::min<unsigned>(std::max(options.jobs, 1U), CProcessRunner::kMaxChildren);
    CScanScheduler::Run(
        toProbe.size(), jobs, probeOne, [] { return CProcessRunner::Interrupted(); }, [&] { reporter.Draw(); },
        kProgressEvery);

    if (CProcessRunner::Interrupted()) {
        // Ending by the signal runs no destructor: tidy up first.
        reporter.EndProgress();
        work.Remove();
        CProcessRunner::EndIfInterrupted();
    }
    reporter.EndProgress();
    if (!WriteDocument(Document(results), &error)) {
        reporter.Warn(error);
        return 1;
    }
    reporter.Finish(results);
    return 0;
}

nlohmann::ordered_json CScanner::Document(const std::vector<SProbeResult>& results) const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    nlohmann::ordered_json byStatus = nlohmann::ordered_json::object();
    for (ProbeStatus status : kAllProbeStatuses) {
        byStatus[std::string(ProbeStatusName(status))] = 0;
    }
    size_t cached = 0;
    for (const auto& result : results) {
        list.push_back(CProbeResultJson::ToJson(result));
        byStatus[std::string(ProbeStatusName(result.status))] =
            byStatus[std::string(ProbeStatusName(result.status))].get<int>() + 1;
        cached += result.cached ? 1 : 0;
    }
    return {
        {"probe", probe.string()},
        {"folders", folders},
        {"plugins", std::move(list)},
        {"summary", {{"total", results.size()}, {"cached", cached}, {"byStatus", std::move(byStatus)}}},
    };
}

bool CScanner::WriteDocument(const nlohmann::ordered_json& document, std::string* error) const
{
    // A path need not be UTF-8; its stray bytes are shown as U+FFFD.
    std::string text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    if (!options.output.empty()) {
        return CAtomicFile::Write(options.output, text, error);
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        *error = "cannot write the results to standard output";
        return false;
    }
    return true;
}
