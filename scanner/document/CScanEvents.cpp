/*
 * Reports the scan's progress as one JSON object per line on a file, standard output or a
 * descriptor handed over by the host. `Open` sets `fd`, `Start` stores the total, the calls during
 * the scan add lines through `Emit`, and `End` writes the last line and closes. `Emit` holds the
 * lock for a whole line, and the counters change under it too. A failed write closes the
 * descriptor and warns; a negative `fd` makes later calls do nothing, so the scan goes on without
 * events.
 */
#include "scanner/document/CScanEvents.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "scanner/document/CJsonWriter.h"
#include "scanner/document/CProbeResultJson.h"
#include "scanner/document/CScanJson.h"
#include "scanner/document/ScanDocumentKeys.h"
#include "scanner/document/ScannerVersion.h"

namespace {

// Writes all of `piece` to `fd` with SIGPIPE held off in this thread, so a
// reader that went away answers EPIPE instead of ending the scan; a SIGPIPE
// raised here is taken off again. False, with errno set, when it fails.
bool WriteWithoutSigpipe(int fd, std::string_view piece)
{
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t previous;
    // Blocked before the pending check and the write, so that a SIGPIPE raised by the write stays
    // pending where it can be taken off.
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A signal already pending came from elsewhere and is left for its owner.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    bool written = true;
    while (!piece.empty()) {
        const ssize_t n = write(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        // A pipe may accept less than was asked: 4 of 10 bytes written leaves 6 for the next
        // round.
        piece.remove_prefix(static_cast<size_t>(n));
    }
    const int saved = errno;
    if (!written && saved == EPIPE && !wasPending) {
        // A zero timeout polls without waiting. This has to precede restoring the mask, or the
        // pending signal would be delivered then.
        const timespec now{};
        sigtimedwait(&pipeOnly, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return written;
}

}  // namespace

CScanEvents::~CScanEvents()
{
    if (fd >= 0) {
        close(fd);
    }
}

bool CScanEvents::Open(const std::string& target, Warn warned, std::string* error)
{
    warn = std::move(warned);
    label = target;
    if (target == kStandardOutput) {
        label = "standard output";
        // A copy numbered 3 or higher and closed on exec, so that closing the events later leaves
        // the process's standard output open.
        fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    } else if (target.rfind(kDescriptorPrefix, 0) == 0) {
        return OpenDescriptor(std::string_view(target).substr(kDescriptorPrefix.size()), error);
    } else {
        // An existing file is emptied; a FIFO blocks here until a reader opens it.
        fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (fd < 0) {
        *error = "cannot open " + label + " for the events: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The host's descriptor is taken over: kept only as a copy that no probe
// inherits.
bool CScanEvents::OpenDescriptor(std::string_view number, std::string* error)
{
    int given = -1;
    auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), given);
    // `7` passes; `7x` stops before the end, empty text does not parse, and `-1` parses but is
    // negative.
    if (failed != std::errc() || end != number.data() + number.size() || given < 0) {
        *error = "--events " + label + ": not a descriptor number";
        return false;
    }
    const int flags = fcntl(given, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        *error = "--events " + label + ": descriptor " + std::to_string(given) + " is not open for writing";
        return false;
    }
    fd = fcntl(given, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        *error = "--events " + label + ": " + std::strerror(errno);
        return false;
    }
    // Numbers 0 to 2 stay open, since a later open could otherwise take a standard stream's
    // number.
    if (given > STDERR_FILENO) {
        close(given);
    }
    return true;
}

void CScanEvents::Start(const CScanDocument::SHeader& header, size_t plugins)
{
    Emit(ScanKey::Event::kStart, [&](CJsonWriter* out) {
        total = plugins;
        out->Key(ScanKey::Document::kFormatVersion);
        out->Int(CScanDocument::kFormatVersion);
        out->Key(ScanKey::Document::kScannerVersion);
        out->String(kScannerVersion);
        CScanJson::WriteHeaderMembers(header, out);
        out->Key(ScanKey::Event::kTotal);
        out->Uint(plugins);
    });
}

void CScanEvents::Probing(const std::string& path)
{
    Emit(ScanKey::Event::kProbing, [&](CJsonWriter* out) { CProbeResultJson::WritePath(path, out); });
}

void CScanEvents::Result(const SProbeResult& result)
{
    Emit(ScanKey::Event::kResult, [&](CJsonWriter* out) {
        out->Key(ScanKey::Event::kDone);
        // Raised under the lock, so the numbers grow in the order of the lines.
        out->Uint(++done);
        out->Key(ScanKey::Event::kTotal);
        out->Uint(total);
        out->Key(ScanKey::Event::kPlugin);
        CProbeResultJson::Write(result, out);
    });
}

void CScanEvents::Warning(const std::string& message)
{
    Emit(ScanKey::Event::kWarning, [&](CJsonWriter* out) {
        out->Key(ScanKey::Event::kMessage);
        out->String(message);
    });
}

void CScanEvents::Writing()
{
    Emit(ScanKey::Event::kWriting, [](CJsonWriter*) {});
}

void CScanEvents::End(EOutcome outcome, const std::string& error, const CScanTally& summary)
{
    // Indexed by the value of `EOutcome`, so the order here has to match the enum's.
    static constexpr std::string_view kOutcomes[] = {"complete", "failed", "interrupted"};
    Emit(ScanKey::Event::kEnd, [&](CJsonWriter* out) {
        out->Key(ScanKey::Event::kOutcome);
        out->String(kOutcomes[static_cast<int>(outcome)]);
        if (outcome == EOutcome::Failed) {
            out->Key(ScanKey::Event::kError);
            out->String(error);
        }
        out->Key(ScanKey::Event::kSummary);
        CScanJson::WriteSummary(summary, out);
    });
    std::lock_guard guard(lock);
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// One line, written in pieces as the writer hands them over, so that an
// entry of any size is never held whole; the lock keeps it in one piece.
void CScanEvents::Emit(std::string_view kind, const std::function<void(CJsonWriter*)>& members)
{
    std::unique_lock guard(lock);
    if (fd < 0) {
        return;
    }
    bool begun = false;
    bool written = true;
    try {
        auto sink = [&](std::string_view piece) {
            begun = true;
            // After a failed piece the rest of the line is still produced but no longer written.
            written = written && Put(piece);
        };
        CJsonWriter out(0, sink, CJsonWriter::ELayout::OneLine);
        out.StartObject();
        out.Key(ScanKey::Event::kEvent);
        out.String(kind);
        members(&out);
        out.EndObject();
        written = written && Put(out.Take() + "\n");
    } catch (const std::exception& e) {
        // Nothing of the line went out: only this event is lost.
        if (!begun) {
            return;
        }
        failure = std::string("cannot write an event: ") + e.what();
        written = false;
    }
    if (written) {
        return;
    }
    // Part of a line may be out already, and another event would run on from it, so the stream
    // ends here.
    close(fd);
    fd = -1;
    std::string why = failure;
    // Released first, so that a callback that takes long or reports an event itself does not run
    // under the lock.
    guard.unlock();
    Stop(why);
}

bool CScanEvents::Put(std::string_view piece)
{
    if (WriteWithoutSigpipe(fd, piece)) {
        return true;
    }
    // `errno` is still that of the write, because the helper puts it back after restoring the
    // mask.
    if (failure.empty()) {
        failure = "cannot write to " + label + ": " + std::strerror(errno);
    }
    return false;
}

void CScanEvents::Stop(const std::string& why)
{
    if (warn) {
        warn(why + "; no more events are written");
    }
}
