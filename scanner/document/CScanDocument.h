// The scan's JSON document, written as a stream while the scan runs, in the
// layout that ScanDocumentKeys.h sets out: the scan's own fields, then one
// entry per plug-in as CProbeResultJson writes it, sorted by path, then the
// summary.
//
// An entry is written into the file as soon as its result is known and every
// entry before it is written, and the result is dropped then; until its
// turn it waits in its compact form (SProbeResult, whose instruments are the
// info file's text). The entry's text is streamed into the file in pieces
// (CJsonWriter's sink), so that a plug-in with millions of parameters costs
// the document no more than a piece. The text goes through COutputFile under
// kOutputRules: it takes its place (renamed over the output file, or copied
// to a device, a FIFO or standard output) only once the document is whole,
// so no reader ever sees half of it.
// Threads: [scan thread] Open, Begin, Finish, Complete, Commit, Discard; [probe threads] Add,
// under the document's own lock.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/COutputFile.h"
#include "scanner/contain/SContainment.h"
#include "scanner/document/SProbeResult.h"
#include "scanner/find/SExclusion.h"
#include "scanner/find/SSkippedFolder.h"

class CJsonWriter;
class CScanTally;

class CScanDocument {
public:
    CScanDocument();
    ~CScanDocument();
    CScanDocument(const CScanDocument&) = delete;
    CScanDocument& operator=(const CScanDocument&) = delete;

    // The version of the document's layout; raised whenever a reader would
    // have to tell the layouts apart.
    static constexpr int kFormatVersion = 3;

    // How the scan's outputs, this document and the report beside it, are
    // written: whole or not at all, never in place.
    static constexpr COutputFile::SRules kOutputRules{.inPlaceFallback = false, .wholeOnCommit = true};

    // What the document says before its entries.
    struct SHeader {
        std::string probe;                           // the probe program's path
        std::vector<std::string> folders;            // what the scan was asked to cover: folders and plug-ins
        std::vector<SSkippedFolder> skippedFolders;  // those the search could not find, enter or list
        SContainment containment;                    // what held the probes
        std::vector<SExclusion> excluded{};          // the --exclude patterns and what each left out
    };

    // Opens the output: the file `output`, or standard output when `output`
    // is empty. Called first, by the scan's own thread, before any probe, so
    // that an output that cannot be written stops the scan at once. False,
    // with `error` set, when it cannot be opened.
    bool Open(const std::string& output, std::string* error);

    // The path of the new file beside the output while it is open; empty
    // where the output gathers in an unnamed file (standard output, a
    // device, a FIFO).
    const std::filesystem::path& TemporaryPath() const { return file.TemporaryPath(); }

    // Writes `header` and opens the list of entries, of which there are
    // `entries`. Called once, by the scan's own thread, after Open and
    // before Add.
    void Begin(const SHeader& header, size_t entries);

    // Entry `index` is known, probed now or taken from the cache. Writes it now, with every entry after it
    // that is ready, when every entry before it is written; keeps it until
    // then otherwise. Called by the scan's threads, each index at most once;
    // the writing is done under the document's lock, by the thread whose
    // entry completes the run of entries due. A result that cannot be
    // written (memory ran out before any of its text went out) is written as
    // failed, saying so; one that fails after a piece of it went out fails
    // the document (see Finish).
    void Add(size_t index, SProbeResult result);

    // Reads the complete document before it is put in place: its path, and
    // where to say why it failed. Answers false when it failed.
    using Reader = std::function<bool(const std::filesystem::path& document, std::string* error)>;

    // Writes `summary`, ends the document, hands it whole to `beforeCommit`
    // (when given) and puts it in place. Called by the scan's own thread
    // once every entry was added. False, with `error` set, when anything
    // could not be written or an entry is missing (the temporary file is
    // removed then and an output file is left as it was), or when
    // `beforeCommit` failed (the document is in place all the same).
    bool Finish(const CScanTally& summary, std::string* error, const Reader& beforeCommit = {});

    // Finish in two steps, for a caller that decides between them whether
    // the document is put in place. Complete writes `summary`, ends the
    // document and hands it whole to `reader` (when given), whose failure
    // goes to `readerError` and costs the document nothing; false, with
    // `error` set, as Finish. Commit then puts it in place; false, with
    // `error` set, when it cannot (the output is then as it was). Both on the
    // scan's own thread, once every entry was added.
    bool Complete(const CScanTally& summary, std::string* error, const Reader& reader, std::string* readerError);
    bool Commit(std::string* error);

    // Drops the document: the temporary file is removed, an output file is
    // left as it was. For a scan that is interrupted.
    void Discard();

private:
    void WriteEntry(const SProbeResult& result);
    bool TryWriteEntry(const SProbeResult& result, bool* begun, std::string* why);
    void WriteHeader(const SHeader& header);
    void WriteSummary(const CScanTally& summary);
    void WriteDue();
    void Append(std::string_view text);

    std::mutex lock;
    COutputFile file;
    std::unique_ptr<CJsonWriter> writer;  // the document's own levels; an entry's first piece goes in through it
    size_t entries = 0;
    std::map<size_t, SProbeResult> waiting;  // entries whose turn has not come
    size_t next = 0;                         // the first entry not yet written
    std::string failure;                     // the first write error
};
