// The info file's text as the writers build it in blocks: the same bytes
// wherever a line falls against a block's end, and UTF-16 names in the form
// the file has always given them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/UString.h"
#include "driver/CInfoFile.h"
#include "driver/CInfoFileText.h"
#include "platform/COutputFile.h"

namespace {

// The form the probe wrote before the text was built in blocks: the title
// or unit name converted with UString::toAscii into a zeroed 256-byte
// buffer, taken up to its first zero byte, then cleaned.
std::string AsWrittenBefore(const std::u16string& name)
{
    std::u16string field = name;
    field.resize(128, u'\0');
    char text[256] = {};
    Orvanta::UString(field.data(), 128).toAscii(text, 256);
    std::string line = text;
    CInfoFile::ReplaceUnusableLetters(&line);
    return line + "\n";
}

TEST(InfoFileText, Utf16NamesTakeTheFormTheFileAlwaysHeld)
{
    std::vector<std::u16string> names = {u"",
                                         u"Cutoff",
                                         u"\u0100",
                                         u"a\u0100b",
                                         u"\u00FF\u007F\u0009\u000A\u000D",
                                         u"Gr\u00FCn \u20AC \U0001F3B9",
                                         std::u16string(128, u'x'),
                                         std::u16string(200, u'y')};
    // Every low byte under several high bytes, as far as the first zero.
    for (const char16_t high : {0x0000, 0x0100, 0x2000, 0xD800, 0xFF00}) {
        for (int start = 1; start < 256; start += 128) {
            std::u16string name;
            for (int low = start; low < start + 128 && low < 256; ++low) {
                name.push_back(static_cast<char16_t>(high | low));
            }
            names.push_back(name);
        }
    }
    for (const std::u16string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        std::string appended;
        CInfoFileText::AppendNameLine(&appended, name);
        // The readers hand over at most 128 units; longer views are cut there.
        const std::u16string first128 = name.substr(0, 128);
        EXPECT_EQ(appended, AsWrittenBefore(first128));
        CInfoFileText text;
        text.BeginInstrument("I");
        text.NameLine(std::u16string_view(name));
        EXPECT_EQ(text.Text(), "1\nI\n0\n" + AsWrittenBefore(first128));
    }
}

// Builds the same content into a CInfoFileText and, plainly, into strings.
class BothWays {
public:
    void Instrument(const std::string& name)
    {
        text.BeginInstrument(name);
        std::string line = name;
        CInfoFile::ReplaceUnusableLetters(&line);
        parts.push_back({line + "\n", 0, ""});
    }
    void Parameter(int32_t id)
    {
        text.BeginParameter(id);
        ++parts.back().count;
        parts.back().body += std::to_string(id) + "\n";
    }
    void Number(long long number)
    {
        text.NumberLine(number);
        parts.back().body += std::to_string(number) + "\n";
    }
    void Name(const std::string& name)
    {
        text.NameLine(name);
        std::string line = name;
        CInfoFile::ReplaceUnusableLetters(&line);
        parts.back().body += line + "\n";
    }
    void Name16(const std::u16string& name)
    {
        text.NameLine(std::u16string_view(name));
        parts.back().body += AsWrittenBefore(name);
    }
    void Lines(const std::string& lines)
    {
        text.Lines(lines);
        parts.back().body += lines;
    }

    std::string Expected() const
    {
        std::string all = std::to_string(parts.size()) + "\n";
        for (const SPart& part : parts) {
            all += part.nameLine + std::to_string(part.count) + "\n" + part.body;
        }
        return all;
    }
    size_t Size() const
    {
        size_t size = 0;
        for (const SPart& part : parts) {
            size += part.body.size();
        }
        return size;
    }

    CInfoFileText text;

private:
    struct SPart {
        std::string nameLine;
        int count;
        std::string body;
    };
    std::vector<SPart> parts;
};

// Where the text's block `n` ends: the first blocks are smaller.
size_t BlockEnd(size_t n)
{
    size_t end = 0;
    for (size_t i = 0; i <= n; ++i) {
        end += CInfoFileText::BlockSize(i);
    }
    return end;
}

// The ends of the first block, which is smaller, and of the next two.
const size_t kBlockEnds[] = {BlockEnd(0), BlockEnd(1), BlockEnd(2)};

// Every kind of line, and instruments that begin there, placed to start at
// each byte of the last 140 before a block's end.
TEST(InfoFileText, LinesAcrossBlockEndsComeOutWhole)
{
    ASSERT_LT(CInfoFileText::BlockSize(0), CInfoFileText::BlockSize(1));
    const std::string dirty = std::string("a\tb\x7f\xC3\xA9") + std::string(300, 'n');
    const std::u16string full(128, u'\u0154');
    for (const size_t blockEnd : kBlockEnds) {
        for (size_t before = 0; before <= 140; ++before) {
            SCOPED_TRACE(testing::Message() << blockEnd << " less " << before);
            BothWays both;
            both.Instrument("First");
            both.Parameter(4201);
            // A name line that leaves `before` bytes to the block's end.
            both.Name(std::string(blockEnd - before - 5 - 1, 'p'));
            ASSERT_EQ(both.Size(), blockEnd - before);
            both.Number(-2147483648LL);
            both.Name16(full);
            both.Name(dirty);
            both.Lines("3\nVoice\nFilter\nEnv\n");
            both.Instrument("Empty\x01");
            both.Instrument("Third");
            both.Parameter(-2147479447);
            both.Name16(u"x\u00E9y");
            both.Number(0);
            EXPECT_EQ(both.text.Text(), both.Expected());

            zoqtest::TempDir dir;
            const auto path = dir / "info.txt";
            COutputFile file;
            ASSERT_TRUE(file.Open(path));
            EXPECT_TRUE(both.text.WriteTo(file));
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(zoqtest::ReadFile(path), both.Expected());
        }
    }
}

// An instrument that begins where a block has just filled up, and text of
// several blocks in one piece.
TEST(InfoFileText, InstrumentsStartingOnABlockEndAndTextLongerThanABlock)
{
    for (const size_t blockEnd : kBlockEnds) {
        SCOPED_TRACE(blockEnd);
        BothWays both;
        both.Instrument("First");
        both.Parameter(1);
        both.Name(std::string(blockEnd - 2 - 1, 'p'));
        ASSERT_EQ(both.Size(), blockEnd);
        both.Instrument("Second");
        both.Parameter(2);
        both.Lines(std::string(3 * CInfoFileText::kBlockSize + 17, 'l') + "\n");
        both.Instrument("Last");
        EXPECT_EQ(both.text.Text(), both.Expected());
    }
    EXPECT_TRUE(CInfoFileText().Empty());
    EXPECT_EQ(CInfoFileText().Text(), "");
}

}  // namespace
