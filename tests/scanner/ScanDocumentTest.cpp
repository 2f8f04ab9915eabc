// The scan's document: entries come out in their order whatever order they
// are added in, cached ones are fetched only when their turn comes, and the
// output appears whole or not at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "scanner/CScanDocument.h"
#include "scanner/CScanSummary.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Only the path depends on the index alone; the flag decides the rest. ResultFor(1, false) is
// probed with exit code 0 and one instrument, while ResultFor(0, true) is listed with exit code 1
// and no instruments, so an entry from the wrong source shows in the document.
SProbeResult ResultFor(size_t index, bool cached)
{
    SProbeResult result;
    result.path = "/plugins/" + std::to_string(index) + ".bundle";
    result.status = cached ? ProbeStatus::Listed : ProbeStatus::Probed;
    result.exitCode = cached ? 1 : 0;
    result.cached = cached;
    if (!cached) {
        result.instruments.push_back({"Synth", {{4201, "Cutoff", {"Voice", "Filter"}}}});
    }
    return result;
}

TEST(ScanDocument, EntriesComeOutInOrderAndCachedOnesAreFetchedInTurn)
{
    zoqtest::TempDir dir;
    fs::path output = dir / "results.json";
    zoqtest::WriteFile(output, "old results");
    // Slots 0, 2, 3 and 6 are filled through the callback given to Begin, and slots 1, 4 and 5
    // through Add.
    const std::vector<bool> cached = {true, false, true, true, false, false, true};
    std::vector<size_t> fetched;

    CScanDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(output.string(), &error)) << error;
    EXPECT_EQ(document.TemporaryPath().parent_path(), output.parent_path());
    document.Begin({"/bin/probe", {"/plugins"}, {}}, cached, [&](size_t index) {
        fetched.push_back(index);
        return ResultFor(index, true);
    });
    // Slot 0 is cached and first in order, so Begin fetches it at once and then stops at slot 1,
    // which has to be added.
    EXPECT_EQ(fetched, std::vector<size_t>{0});

    // Added backwards: nothing after a gap is fetched before the gap closes.
    CScanSummary summary;
    // Entries 5 and 4 are held back while slot 1 is open, so the count stays 1. Adding 1 closes
    // the gap: 2 and 3 are fetched, 4 and 5 follow, and 6 is fetched last, which makes 4.
    for (size_t index : {5, 4, 1}) {
        document.Add(index, ResultFor(index, false));
        summary.Add(ResultFor(index, false));
        EXPECT_EQ(fetched.size(), index == 1 ? 4u : 1u) << index;
    }
    // The summary is an object of its own that the document does not fill, so the cached results
    // are counted here by hand to reach the total of 7.
    for (size_t index : {0, 2, 3, 6}) {
        summary.Add(ResultFor(index, true));
    }
    // Every entry is in by now, yet the old content stands until Finish.
    EXPECT_EQ(zoqtest::ReadFile(output), "old results");
    ASSERT_TRUE(document.Finish(summary, &error)) << error;
    EXPECT_EQ(fetched, (std::vector<size_t>{0, 2, 3, 6}));

    json read = json::parse(zoqtest::ReadFile(output));
    EXPECT_EQ(read["formatVersion"], CScanDocument::kFormatVersion);
    EXPECT_EQ(read["probe"], "/bin/probe");
    ASSERT_EQ(read["plugins"].size(), cached.size());
    for (size_t index = 0; index < cached.size(); ++index) {
        EXPECT_EQ(read["plugins"][index]["path"], ResultFor(index, false).path);
        EXPECT_EQ(read["plugins"][index]["cached"], cached[index]);
    }
    EXPECT_EQ(read["plugins"][1]["instruments"][0]["parameters"][0]["unitPath"], json({"Voice", "Filter"}));
    EXPECT_EQ(read["summary"]["total"], 7);
    EXPECT_EQ(read["summary"]["cached"], 4);
    EXPECT_EQ(read["summary"]["byStatus"]["listed"], 4);
    EXPECT_FALSE(fs::exists(document.TemporaryPath()));
}

TEST(ScanDocument, AnIncompleteOrUnwritableDocumentLeavesTheOutputAsItWas)
{
    zoqtest::TempDir dir;
    fs::path output = dir / "results.json";
    zoqtest::WriteFile(output, "old results");
    CScanDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(output.string(), &error));
    fs::path temporary = document.TemporaryPath();
    document.Begin({"/bin/probe", {}, {}}, {false, false}, [](size_t index) { return ResultFor(index, true); });
    // Slot 0 is not marked cached, so the callback does not fill it, and it is not added either:
    // Finish has to report it.
    document.Add(1, ResultFor(1, false));
    CScanSummary summary;
    EXPECT_FALSE(document.Finish(summary, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(zoqtest::ReadFile(output), "old results");
    EXPECT_FALSE(fs::exists(temporary));

    CScanDocument nowhere;
    EXPECT_FALSE(nowhere.Open((dir / "no/such/folder/results.json").string(), &error));
    EXPECT_NE(error.find((dir / "no/such/folder").string()), std::string::npos) << error;
}

TEST(ScanDocument, StrayBytesOfAPathAreWrittenAsReplacementCharacters)
{
    zoqtest::TempDir dir;
    fs::path output = dir / "results.json";
    CScanDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(output.string(), &error));
    // No slot is marked cached, so there is nothing to fetch and the callback may be null.
    document.Begin({"/bin/pr\xFFobe", {"/plug\xE9ins"}, {}}, {false}, nullptr);
    SProbeResult result = ResultFor(0, false);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the c
    // and e of "ces" would become part of the escape.
    result.path = "/plug\xE9ins/Pi\xE9"
                  "ces.bundle";
    document.Add(0, result);
    CScanSummary summary;
    ASSERT_TRUE(document.Finish(summary, &error)) << error;
    json read = json::parse(zoqtest::ReadFile(output));
    EXPECT_EQ(read["probe"], "/bin/pr\uFFFDobe");
    EXPECT_EQ(read["folders"][0], "/plug\uFFFDins");
    EXPECT_EQ(read["plugins"][0]["path"], "/plug\uFFFDins/Pi\uFFFD"
                                          "ces.bundle");
}

}  // namespace
