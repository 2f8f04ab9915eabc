// The scan's events: one JSON object a line whatever the threads do, an
// entry as the document writes it (a large one too, handed over in pieces),
// a reader that goes away costs the scan nothing, and the targets a host may
// name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "scanner/document/CJsonWriter.h"
#include "scanner/document/CProbeResultJson.h"
#include "scanner/document/CScanEvents.h"
#include "scanner/document/CScanTally.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The standard error holds line breaks on purpose: written unescaped, they would split an event
// over several lines. The number of parameters sets the size of the entry.
SProbeResult ResultFor(const std::string& path, int parameters)
{
    SProbeResult result;
    result.path = path;
    result.status = EProbeStatus::Probed;
    result.exitCode = 0;
    result.standardError = "line one\nline two\n";
    result.info = "1\nSynth\n" + std::to_string(parameters) + "\n";
    for (int i = 0; i < parameters; ++i) {
        result.info += std::to_string(i) + "\nParam " + std::to_string(i) + "\n1\nBank\n";
    }
    return result;
}

std::vector<json> ReadLines(const fs::path& file)
{
    std::vector<json> events;
    std::string text = zoqtest::ReadFile(file);
    // Text that does not end in a line break means a last line cut short; the loop below would
    // pass over it in silence.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    size_t start = 0;
    // Each round takes the text up to the next line break: in "{}\n[]\n" the breaks are at 2 and
    // 5, giving "{}" and "[]", and the search from 6 ends the loop.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        events.push_back(json::parse(text.substr(start, end - start)));  // throws on a broken line
        start = end + 1;
    }
    return events;
}

TEST(ScanEvents, EachEventIsOneLineWhateverTheThreadsDo)
{
    zoqtest::TempDir dir;
    std::string error;
    CScanEvents events;
    ASSERT_TRUE(events.Open((dir / "events").string(), {}, &error)) << error;
    CScanDocument::SHeader header;
    header.probe = "/bin/probe";
    header.folders = {"/plugins"};
    constexpr int kThreads = 8;
    constexpr int kEach = 20;
    events.Start(header, size_t{kThreads} * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes t while the threads run;
        // by reference, paths could repeat.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string path = "/plugins/" + std::to_string(t) + "-" + std::to_string(i) + ".bundle";
                events.Probing(path);
                // Every tenth one beyond a piece of the writer, so handed over in pieces.
                events.Result(ResultFor(path, i % 10 == 0 ? 3000 : 2));
                // The line break in the message has to be escaped to keep this event on one line.
                events.Warning("a warning\nof two lines");
            }
        });
    }
    for (auto& thread : threads) {
        // All threads have to be done before End, or a result could follow the event that must be
        // last.
        thread.join();
    }
    CScanTally tally(0, CScanTally::ESlowest::Any);
    events.End(CScanEvents::EOutcome::Complete, "", tally);

    auto lines = ReadLines(dir / "events");
    // A start, an end, and three events for each of 8 * 20 plug-ins: 2 + 480 = 482 lines.
    ASSERT_EQ(lines.size(), 2u + 3u * kThreads * kEach);
    EXPECT_EQ(lines.front()["event"], "start");
    EXPECT_EQ(lines.front()["total"], kThreads * kEach);
    EXPECT_EQ(lines.back()["event"], "end");
    EXPECT_EQ(lines.back()["outcome"], "complete");
    std::set<size_t> done;
    for (const auto& event : lines) {
        if (event["event"] == "result") {
            done.insert(event["done"].get<size_t>());
            // The entry is the document's, laid out on one line.
            CJsonWriter indented;
            // The path and the number of parameters, 3000 or 2, are all it takes to make the same
            // result again. Both sides are compared parsed, so layout does not count.
            SProbeResult again = ResultFor(event["plugin"]["path"],
                                           static_cast<int>(event["plugin"]["instruments"][0]["parameters"].size()));
            CProbeResultJson::Write(again, &indented);
            EXPECT_EQ(event["plugin"], json::parse(indented.Take()));
        }
    }
    // 160 different numbers, the greatest of them 160: no two results were given the same count,
    // though 8 threads reported them.
    EXPECT_EQ(done.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*done.rbegin(), static_cast<size_t>(kThreads * kEach));
}

TEST(ScanEvents, AReaderThatGoesAwayStopsTheEventsWithOneWarning)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // With the reading end closed before anything is written, the very first write fails with
    // EPIPE and raises SIGPIPE.
    close(ends[0]);
    std::string error;
    std::vector<std::string> warnings;
    CScanEvents events;
    ASSERT_TRUE(events.Open(
        "fd:" + std::to_string(ends[1]), [&](const std::string& w) { warnings.push_back(w); }, &error))
        << error;
    // The descriptor was taken over: closed here, only its copy kept.
    EXPECT_EQ(fcntl(ends[1], F_GETFD), -1);
    events.Start({}, 2);  // this process would die of SIGPIPE here
    // Events after the failed one have to pass quietly: no crash and no second warning.
    events.Result(ResultFor("/p/a.bundle", 1));
    events.End(CScanEvents::EOutcome::Complete, "", CScanTally(0, CScanTally::ESlowest::Any));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Broken pipe"), std::string::npos) << warnings[0];
    // A SIGPIPE that was only blocked during the write would still be pending, and would strike
    // once unblocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ScanEvents, TargetsThatCannotTakeEventsAreRefused)
{
    zoqtest::TempDir dir;
    zoqtest::WriteFile(dir / "read-only", "");
    // This descriptor is open and its number valid, but it cannot be written to.
    int readOnly = open((dir / "read-only").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    // In order: no number, no digits, something after the digits, a negative number, a descriptor
    // that is not open, one open for reading only, a file in a missing folder, and a folder.
    const std::vector<std::string> refused = {
        "fd:",
        "fd:x",
        "fd:3x",
        "fd:-1",
        "fd:100000",
        "fd:" + std::to_string(readOnly),
        (dir / "no/folder/events").string(),
        dir.path().string(),
    };
    for (const auto& target : refused) {
        // A new string for each target, so that an earlier message cannot pass for this one's.
        std::string error;
        CScanEvents events;
        EXPECT_FALSE(events.Open(target, {}, &error)) << target;
        EXPECT_FALSE(error.empty()) << target;
    }
    close(readOnly);
}

TEST(ScanEvents, AFifoGetsEachLineAsItIsWritten)
{
    zoqtest::TempDir dir;
    fs::path fifo = dir / "events";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader;
    int in = -1;
    // Opening a FIFO for reading waits for a writer, and the other way round, so the two ends are
    // opened on different threads.
    reader = std::thread([&] { in = open(fifo.c_str(), O_RDONLY | O_CLOEXEC); });
    std::string error;
    CScanEvents events;
    ASSERT_TRUE(events.Open(fifo.string(), {}, &error)) << error;
    // After the join, the descriptor stored by the other thread can be read here.
    reader.join();
    ASSERT_GE(in, 0);
    events.Probing("/p/Pi\xE9"
                   "ce.bundle");
    // The line is there before the next event, and before the end.
    char text[4096];
    // The writer is still open, so this returns only because the line has already been sent; were
    // it held back, the read would wait forever.
    ssize_t n = read(in, text, sizeof text);
    ASSERT_GT(n, 0);
    json line = json::parse(std::string(text, static_cast<size_t>(n)));
    EXPECT_EQ(line["event"], "probing");
    EXPECT_EQ(line["path"], "/p/Pi\uFFFD"
                            "ce.bundle");
    // The bytes of the path in hexadecimal keep what the replacement character loses: the e9 is
    // still there.
    EXPECT_EQ(line["pathBytes"], "2f702f5069e963652e62756e646c65");
    events.End(CScanEvents::EOutcome::Interrupted, "", CScanTally(0, CScanTally::ESlowest::Any));
    std::string rest;
    // The read answers 0 once no writer is left. The events object is still alive here, so the
    // loop ends only because End closes its side.
    while ((n = read(in, text, sizeof text)) > 0) {
        rest.append(text, static_cast<size_t>(n));
    }
    EXPECT_EQ(json::parse(rest)["outcome"], "interrupted");  // and then the end of the stream
    close(in);
}

}  // namespace
