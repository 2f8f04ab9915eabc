// Probes one plug-in: applies the name rules first, which decide a listed,
// ignored or fixed-record plug-in without a process; runs the describing
// form of the probe on any other in a child process with a fresh info file
// and description that no other process can reach, and turns how the child ended, and what it wrote, into a
// result. Used by several scan threads at once; holds no state that changes.
// Threads: [scan thread] the constructor; [probe threads] Probe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "scanner/contain/CChildProcess.h"
#include "scanner/document/SPluginDescription.h"
#include "scanner/document/SProbeResult.h"
#include "scanner/find/SPlugin.h"

class CProbeLauncher;

class CProber {
public:
    // The largest info file a scan reads; a larger one is reported as
    // unreadable-info rather than read into memory. The same bound holds for
    // the description, which a larger one costs (its error says so), not
    // the result.
    static constexpr uintmax_t kMaxInfoFileBytes = uintmax_t{256} << 20;

    // The step of the failure the scanner adds to a description for the
    // parameters the probe was reading when it ended.
    static constexpr const char* kUnfinishedStep = "reading";

    // `probe` is the probe program; `workFolder` an existing private folder
    // for the probes' scratch folders; `limit` the time one probe may take;
    // `launcher` (prepared, outliving this object) starts every probe.
    CProber(std::filesystem::path probe, std::filesystem::path workFolder, std::chrono::milliseconds limit,
            const CProbeLauncher& launcher);

    // Probes `plugin`; `slot` names its scratch folder (its working folder,
    // with isolation its home), which must differ between probes that run
    // at the same time. Its info file and description it writes to files
    // of its own (CInfoFileRead::Create), which it alone holds. The folder
    // is emptied afterwards, for the slot's next probe (CProbeScratch). A plug-in a name rule
    // decides gets, without a process and in no time, the result the probe
    // gives it: its exit code, and for a fixed record the text the probe
    // writes; it has no description. The status follows the probe's result
    // code: its exit status, or the result its description holds where it
    // ended otherwise after writing it (reading a class that is no
    // instrument). The parameters it was reading when it ended fail in the
    // description, and the result's error names them, or else the step it
    // was at; where the probe said why it failed, its line is the error.
    // Throws std::bad_alloc when memory runs out while the info file or the
    // description is read; the child has ended by then.
    SProbeResult Probe(const SPlugin& plugin, unsigned long slot) const;

private:
    static void CheckAgainstDescription(const SPluginDescription& outline, SProbeResult* result);
    void TakeEnd(const CChildProcess::SOutcome& outcome, int infoFile, SProbeResult* result) const;
    void TellEnd(const CChildProcess::SOutcome& outcome, const SPluginDescription& outline, bool endedAfterResult,
                 SProbeResult* result) const;
    std::string ReadDescription(int file, SPluginDescription* outline, SProbeResult* result) const;
    void TakeExit(int code, int infoFile, SProbeResult* result) const;
    void ReadInfoFile(int file, SProbeResult* result) const;

    std::filesystem::path probe;
    std::filesystem::path workFolder;
    std::chrono::milliseconds limit;
    const CProbeLauncher& launcher;
};
