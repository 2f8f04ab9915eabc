// Names as the description holds them: UTF-16 converted exactly, 8-bit text
// kept where it is UTF-8 and each byte that is not replaced, and the one
// line of a failure fit for a terminal.
#include <gtest/gtest.h>

#include <string>

#include "CFixedUnitPaths.h"
#include "DescriptionLines.h"
#include "base/UString.h"
#include "driver/CDescribingSink.h"
#include "driver/CProbeListener.h"
#include "platform/Utf8.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Covers each UTF-8 length and each way a surrogate can lack its partner. The pair D834 DD1E gives
// 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, four bytes in UTF-8. After two high surrogates only
// the first is replaced, since the second still pairs with the low one. Some expected strings are
// split in two because a following letter such as "e" would be read as part of the hex escape.
TEST(DescriptionText, Utf16IsConvertedExactly)
{
    const struct {
        const char* label;
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {"ASCII", u"Cutoff", "Cutoff"},
        {"two bytes", u"Gr\u00FC\u00DFe",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"three bytes", u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF"},
        {"a surrogate pair", u"\U0001D11E", "\xF0\x9D\x84\x9E"},
        {"the last character", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"a high surrogate alone", std::u16string{u'A', 0xD800, u'B'}, "A" + kReplacement + "B"},
        {"a high surrogate last", std::u16string{u'A', 0xDBFF}, "A" + kReplacement},
        {"a low surrogate alone", std::u16string{0xDC00, u'1'}, kReplacement + "1"},
        {"two high surrogates, then a low", std::u16string{0xD834, 0xD834, 0xDD1E}, kReplacement + "\xF0\x9D\x84\x9E"},
        {"a pair the wrong way round", std::u16string{0xDD1E, 0xD834}, kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string converted;
        Orvanta::UString::appendUtf8(c.units.data(), static_cast<int32_t>(c.units.size()), converted);
        EXPECT_EQ(converted, c.utf8);
        EXPECT_TRUE(IsUtf8(converted));
    }
}

TEST(DescriptionText, AViewConvertsUpToItsTerminatorWithinItsCapacity)
{
    // Holds no terminator, so the capacity of 4 alone ends the first conversion.
    char16_t field[4] = {u'A', 0xD834, 0xDD1E, u'B'};
    EXPECT_EQ(Orvanta::UString(field, 4).toUtf8(), "A\xF0\x9D\x84\x9E"
                                                   "B");
    // A pair cut by the capacity is a lone surrogate.
    EXPECT_EQ(Orvanta::UString(field, 2).toUtf8(), "A" + kReplacement);
    // A zero now stands before the rest of the old pair and the B, which must no longer appear.
    field[1] = 0;
    EXPECT_EQ(Orvanta::UString(field, 4).toUtf8(), "A");
}

// Replacement goes by byte, not by sequence: the cut sequence E2 82 yields two replacement
// characters, and F0 9D 84 before "Z" yields three and keeps the "Z". The zero byte case passes
// its length, as a plain literal would end at the zero.
TEST(DescriptionText, EightBitTextKeepsItsUtf8AndReplacesEachOtherByte)
{
    const struct {
        const char* label;
        std::string text;
        std::string valid;
    } cases[] = {
        {"ASCII with controls", "Tab\tEnd\x7F", "Tab\tEnd\x7F"},
        {"UTF-8", "Caf\xC3\xA9 \xF0\x9D\x84\x9E", "Caf\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"Latin-1", "Caf\xE9", "Caf" + kReplacement},
        {"a cut sequence, each byte", "\xE2\x82", kReplacement + kReplacement},
        {"a cut sequence before ASCII", "\xF0\x9D\x84Z", kReplacement + kReplacement + kReplacement + "Z"},
        {"an overlong form", "\xC0\xAF", kReplacement + kReplacement},
        {"an encoded surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a" + kReplacement + "b"},
        {"a zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string valid;
        AppendValidUtf8(c.text, valid);
        EXPECT_EQ(valid, c.valid);
        EXPECT_TRUE(IsUtf8(valid));
        // Ties the two functions together: text counts as UTF-8 exactly when the conversion leaves
        // it unchanged.
        EXPECT_EQ(IsUtf8(c.text), c.text == c.valid);
    }
}

// The sink copies ASCII titles itself and hands every other to the
// converter: on both sides of that line, a title comes out as the converter
// makes it, escaped by the writer.
TEST(DescriptionText, ParameterTitlesAreConvertedOnEitherSideOfAscii)
{
    // 0x7F is the last ASCII unit and 0x80 the first beyond it. 0x0141 has the low byte 0x41, so a
    // test of low bytes alone would take that title for "Ax".
    const std::u16string titles[] = {
        u"Cutoff",
        u"",
        u"Quote \" back\\slash \t tab \x7F",
        std::u16string{u'A', 0x80},
        std::u16string{0x0141, u'x'},  // its low byte alone is ASCII
        u"Gr\u00FC\u00DFe and a long tail of ASCII after it",
        std::u16string{u'A', 0xD800, u'B'},
        u"\U0001D11E",
    };
    zoqtest::TempDir temp;
    {
        // Writer and sink live in this inner block, so both are destroyed before the file is read
        // back.
        CDescriptionWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open((temp / "description.jsonl").string(), &error)) << error;
        writer.Reading(0);
        CDescribingSink sink(writer, nullptr);
        zoqtest::CFixedUnitPaths noUnits;
        sink.OnClassBegin("Class");
        int32_t id = 0;
        for (const std::u16string& title : titles) {
            // The titles go in by array order, which the comparison by index below relies on.
            sink.OnParameter(id++, title, 0, noUnits);
        }
        sink.OnClassEnd();
    }
    const auto lines = zoqtest::ReadDescription(temp / "description.jsonl").With("parameters");
    // All the titles of the class are expected in a single parameters line, one list entry for
    // each.
    ASSERT_EQ(lines.size(), 1U);
    const auto& list = lines[0]["list"];
    // Stops the test on a wrong count, so that the loop never indexes past the list.
    ASSERT_EQ(list.size(), std::size(titles));
    for (size_t i = 0; i < std::size(titles); ++i) {
        std::string expected;
        Orvanta::UString::appendUtf8(titles[i].data(), static_cast<int32_t>(titles[i].size()), expected);
        // Parsing has already undone the escaping of quotes, backslashes and controls, so the name
        // is compared with the converter's plain output.
        EXPECT_EQ(list[i]["name"], expected) << i;
        EXPECT_EQ(list[i]["units"], nlohmann::json::array()) << i;
    }
}

// Each control character becomes one space, with no merging: the tab and 0x7F at the end of the
// second text leave two. Valid UTF-8 passes through, while the lone byte E9 is replaced as in
// AppendValidUtf8.
TEST(DescriptionText, AFailureLineHoldsOneLineOfUtf8)
{
    EXPECT_EQ(CProbeListener::OneLine("no bundle at /p/A\nB\r\xE9.bundle"),
              "no bundle at /p/A B " + kReplacement + ".bundle");
    EXPECT_EQ(CProbeListener::OneLine("Caf\xC3\xA9\t\x7F"), "Caf\xC3\xA9  ");
}

}  // namespace
