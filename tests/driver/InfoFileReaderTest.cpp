// The reader accepts exactly what the info file writer produces and refuses
// anything else with a message that names the fault.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "driver/CInfoFile.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(InfoFileReader, ReadsLegacyAndComponentFiles)
{
    CInfoFile reader;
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
        CInfoFile reader;
        SZOQiInfoList instruments{SZOQiInfo{"left over", {}}};
        EXPECT_FALSE(reader.Parse(c.text, &instruments)) << c.text;
        EXPECT_TRUE(instruments.empty()) << c.text;
        EXPECT_NE(reader.Error().find(c.inMessage), std::string::npos) << c.text << " -> " << reader.Error();
    }
}

// Records every event as a line of text, and checks that each name is a view
// into the parsed text rather than a copy.
class EventLog final : public IInfoFileVisitor {
public:
    explicit EventLog(std::string_view text) : text(text) {}

    void OnInstrument(std::string_view name, int parameterCount) override
    {
        Expect(name);
        events.push_back("instrument " + std::string(name) + " " + std::to_string(parameterCount));
    }

    void OnParameter(int32_t id, std::string_view name, std::span<const std::string_view> unitNames) override
    {
        Expect(name);
        std::string event = "parameter " + std::to_string(id) + " " + std::string(name);
        for (std::string_view unit : unitNames) {
            Expect(unit);
            event += " /" + std::string(unit);
        }
        events.push_back(event);
    }

    std::vector<std::string> events;

private:
    void Expect(std::string_view name) const
    {
        EXPECT_TRUE(name.data() >= text.data() && name.data() + name.size() <= text.data() + text.size());
    }

    std::string_view text;
};

TEST(InfoFileReader, EventsFollowTheFileWithoutRecords)
{
    const std::string text = "2\nSynth\n2\n10004202\nBypass\n0\n4201\nCutoff\n2\nVoice\nFilter\n"
                             "Empty\n0\n";
    CInfoFile reader;
    EventLog log(text);
    ASSERT_TRUE(reader.Parse(std::string_view(text), log)) << reader.Error();
    EXPECT_EQ(log.events, (std::vector<std::string>{"instrument Synth 2", "parameter 10004202 Bypass",
                                                    "parameter 4201 Cutoff /Voice /Filter", "instrument Empty 0"}));
    EXPECT_TRUE(reader.Check(text));
    EXPECT_TRUE(reader.Error().empty());
}

// The events and the records come from one parser: the same refusal, with
// the same message, whichever way in is used.
TEST(InfoFileReader, EveryWayInRefusesAlike)
{
    for (const char* text : {"", "1\nSynth\n0", "1\nSynth\n1\n4201\nA\n1\n", "1\nSynth\n0\n\n"}) {
        SCOPED_TRACE(text);
        CInfoFile records;
        SZOQiInfoList instruments;
        EXPECT_FALSE(records.Parse(text, &instruments));
        CInfoFile events;
        EventLog log(text);
        EXPECT_FALSE(events.Parse(std::string_view(text), log));
        CInfoFile check;
        EXPECT_FALSE(check.Check(text));
        EXPECT_FALSE(records.Error().empty());
        EXPECT_EQ(events.Error(), records.Error());
        EXPECT_EQ(check.Error(), records.Error());
    }
}

TEST(InfoFileReader, NoRecordListIsARefusal)
{
    CInfoFile reader;
    EXPECT_FALSE(reader.Parse("1\nAurelia\n1\n10004202\nBypass\n0\n", nullptr));
    EXPECT_FALSE(reader.Error().empty());
}

}  // namespace
