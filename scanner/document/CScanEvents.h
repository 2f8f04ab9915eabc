// The events of a scan, for a host that follows it: one JSON object a line
// (layout in ScanDocumentKeys.h, schema/events.schema.json), each written
// whole and flushed as soon as it happens: the scan's start (its folders,
// what holds the probes, how many plug-ins were found), each probe's start,
// each result as the document's entry for it (CProbeResultJson), warnings,
// the start of the writing of the results, and the end with the summary.
//
// Lines are written under the object's lock, so the events of several
// threads never mix within a line. A write that fails (the reader has gone:
// EPIPE, which never raises SIGPIPE here; a full disk) costs the scan
// nothing: the events stop, and the warning given to Open says so once.
// Owns its descriptor. Without Open, every call does nothing.
// Threads: [scan thread] Open, Start, Writing, End; [probe threads] Probing, Result; [any thread] Warning.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "scanner/document/CScanDocument.h"
#include "scanner/document/SProbeResult.h"

class CJsonWriter;
class CScanTally;

class CScanEvents {
public:
    // How a scan ended, as the last event says.
    enum class EOutcome {
        Complete,
        Failed,
        Interrupted
    };

    // Says why the events stopped; called once, on the thread whose write
    // failed, with no lock of this object held.
    using Warn = std::function<void(const std::string& message)>;

    // Where `--events` may send the events besides a file: standard output,
    // and a descriptor the host opened ("fd:3").
    static constexpr std::string_view kStandardOutput = "-";
    static constexpr std::string_view kDescriptorPrefix = "fd:";

    CScanEvents() = default;
    ~CScanEvents();
    CScanEvents(const CScanEvents&) = delete;
    CScanEvents& operator=(const CScanEvents&) = delete;

    // Opens `target`: kStandardOutput, kDescriptorPrefix and a descriptor
    // number (taken over: closed here unless it is 0, 1 or 2), or a file
    // (made or emptied; a FIFO's open waits for its reader). Before any
    // probe, so a target that cannot be written stops the scan. False, with
    // `error` set, when it cannot be opened.
    bool Open(const std::string& target, Warn warn, std::string* error);

    void Start(const CScanDocument::SHeader& header, size_t total);
    void Probing(const std::string& path);
    void Result(const SProbeResult& result);
    void Warning(const std::string& message);
    void Writing();
    // The last event; `error` only for EOutcome::Failed. Closes the target.
    void End(EOutcome outcome, const std::string& error, const CScanTally& summary);

private:
    bool OpenDescriptor(std::string_view number, std::string* error);
    void Emit(std::string_view kind, const std::function<void(CJsonWriter*)>& members);
    bool Put(std::string_view piece);
    void Stop(const std::string& why);

    std::mutex lock;
    int fd = -1;
    std::string label;  // what the warning calls the target
    Warn warn;
    size_t total = 0;
    size_t done = 0;
    std::string failure;  // why the last write failed
};
