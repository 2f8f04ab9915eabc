// The reader accepts exactly what the info file writer produces and refuses
// anything else with a message that names the fault.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/CInfoFileReader.h"

namespace {

TEST(InfoFileReader, ReadsLegacyAndComponentFiles)
{
    CInfoFileReader reader;
    SZOQiInfoList instruments;
    ASSERT_TRUE(reader.Parse("1\nSynth\n2\n10004202\nBypass\n0\n4201\nCutoff\n0\n", &instruments)) << reader.Error();
    ASSERT_EQ(instruments.size(), 1u);
    EXPECT_EQ(instruments[0].name, "Synth");
    ASSERT_EQ(instruments[0].parameters.size(), 2u);
    EXPECT_EQ(instruments[0].parameters[0].id, 10004202);
    EXPECT_EQ(instruments[0].parameters[1].name, "Cutoff");
    EXPECT_TRUE(reader.Error().empty());

    // Two instruments: one without parameters, one with a negative id, an
    // empty name and a unit path, outermost unit first.
    ASSERT_TRUE(reader.Parse("2\nEmpty\n0\n\n1\n-2147483648\n\n2\nVoice\nFilter\n", &instruments)) << reader.Error();
    ASSERT_EQ(instruments.size(), 2u);
    EXPECT_TRUE(instruments[0].parameters.empty());
    EXPECT_EQ(instruments[1].name, "");
    ASSERT_EQ(instruments[1].parameters.size(), 1u);
    EXPECT_EQ(instruments[1].parameters[0].id, INT32_MIN);
    EXPECT_EQ(instruments[1].parameters[0].unitNames, (std::vector<std::string>{"Voice", "Filter"}));
}

TEST(InfoFileReader, RefusesMalformedFilesWithAMessage)
{
    struct Case {
        const char* text;
        const char* inMessage;
    };
    const Case cases[] = {
        {"", "empty"},
        {"1\nSynth\n0", "cut short"},                   // no final line feed
        {"1\nSynth\n", "parameter count"},              // ends early
        {"1\nSynth\n2\n4201\nA\n0\n", "parameter id"},  // fewer parameters than counted
        {"0\n", "instrument count"},                    // the writer never writes an empty list
        {"01\nSynth\n0\n", "line 1"},                   // leading zero
        {"-0\nSynth\n0\n", "line 1"},
        {"+1\nSynth\n0\n", "line 1"},
        {" 1\nSynth\n0\n", "line 1"},
        {"1\nSynth\nx\n", "line 3"},
        {"1\nSynth\n-1\n", "out of range"},
        {"99999999999999999999\nSynth\n0\n", "out of range"},
        {"1\nSynth\n1\n100000000\nA\n0\n", "out of range"},  // above the largest id
        {"1\nSynth\n1\n4201\nA\n2147483648\n", "out of range"},
        {"1\nSyn\tth\n0\n", "printable"},
        {"1\nSynth\r\n0\n", "printable"},
        {"1\nSynth\n1\n4201\nCut\x80off\n0\n", "printable"},
        {"1\nSynth\n0\n\n", "after the last instrument"},
        {"1\nSynth\n0\n1\nMore\n0\n", "after the last instrument"},
    };
    for (const auto& c : cases) {
        CInfoFileReader reader;
        SZOQiInfoList instruments{SZOQiInfo{"left over", {}}};
        EXPECT_FALSE(reader.Parse(c.text, &instruments)) << c.text;
        EXPECT_TRUE(instruments.empty()) << c.text;
        EXPECT_NE(reader.Error().find(c.inMessage), std::string::npos) << c.text << " -> " << reader.Error();
    }
}

TEST(InfoFileReader, ReadsFilesAndReportsMissingOnes)
{
    zoqtest::TempDir dir;
    zoqtest::WriteFile(dir / "x.info", "1\nAurelia\n1\n10004202\nBypass\n0\n");
    CInfoFileReader reader;
    SZOQiInfoList instruments;
    ASSERT_TRUE(reader.ReadFile(dir / "x.info", &instruments)) << reader.Error();
    EXPECT_EQ(instruments.at(0).name, "Aurelia");
    EXPECT_FALSE(reader.ReadFile(dir / "missing.info", &instruments));
    EXPECT_NE(reader.Error().find("missing.info"), std::string::npos);
    EXPECT_FALSE(reader.ReadFile(dir / "x.info", nullptr));
}

}  // namespace
