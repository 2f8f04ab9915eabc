/*
 * Checks that a UString over a caller's char16_t array stays within the capacity it was given. The
 * tests fill an array, wrap it in a view, call its methods and compare the array or the
 * destination afterwards, so units that should have stayed untouched are checked together with the
 * new text. A capacity of -1 lets a read run to the terminator, and a size of -1 does the same for
 * a writer's source.
 */
#include "base/UString.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Orvanta::UString;

namespace {

// Widens without sign, so byte 0xE9 becomes 0x00E9, while the fromAscii case further down expects
// 0xFFE9 for the same byte. Stops at the first zero byte, so text with inner zeros is spelled as a
// u16string with a length.
std::u16string U(const char* text)
{
    std::u16string out;
    for (; *text != '\0'; ++text) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    return out;
}

// A buffer of `size` units, filled from `units` and then with `fill`.
std::vector<char16_t> Buffer(int size, const std::u16string& units, char16_t fill = u'#')
{
    // The copy below is not bounded by the buffer, so `units` must not be longer than `size`. The
    // default fill is non-zero so that a missing terminator is not hidden by zeros.
    std::vector<char16_t> buffer(static_cast<size_t>(size), fill);
    std::copy(units.begin(), units.end(), buffer.begin());
    return buffer;
}

std::u16string Units(const std::vector<char16_t>& buffer)
{
    return std::u16string(buffer.begin(), buffer.end());
}

}  // namespace

TEST(UString, Platform)
{
    EXPECT_STREQ(Orvanta::kPlatformStringMac, "MAC");
    EXPECT_EQ(Orvanta::kPlatformString, Orvanta::kPlatformStringMac);
}

TEST(UString, LengthStopsAtTerminatorOrCapacity)
{
    std::vector<char16_t> full(128, u'x');
    std::vector<char16_t> abc = Buffer(8, std::u16string(u"abc\0", 4));
    std::vector<char16_t> unbounded = Buffer(300, U("hello"));
    // The zero at index 6 comes first, so the view of capacity -1 must report 6: the five units of
    // hello and the '!'.
    unbounded[299] = 0;
    unbounded[5] = u'!';
    unbounded[6] = 0;
    struct Case {
        char16_t* buffer;
        int32_t capacity;
        int32_t length;
    };
    const Case cases[] = {
        {full.data(), 128, 128}, {full.data(), 5, 5}, {full.data(), 0, 0},
        {abc.data(), 8, 3},      {abc.data(), 2, 2},  {unbounded.data(), -1, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UString(c.buffer, c.capacity).getLength(), c.length) << c.capacity;
    }
}

TEST(UString, ToAsciiClamping)
{
    std::vector<char16_t> full(128, u'x');
    std::vector<char16_t> long300(301, u'y');
    long300[300] = 0;
    std::vector<char16_t> wide = Buffer(8, std::u16string(u"\u00E9\u0141\u0100z\0", 5));
    struct Case {
        const char* what;
        char16_t* buffer;
        int32_t capacity;
        int32_t size;
        std::string expected;  // the whole destination afterwards; '.' marks untouched bytes
    };
    // The last destination byte becomes zero even when the text ends far earlier: 128 units into
    // 256 bytes leave 127 bytes untouched before it. In the wide case 0x0141 gives 0x41 and 0x0100
    // gives a zero byte, yet 'z' still follows, because the 16-bit unit decides where the text
    // ends, not its low byte.
    const Case cases[] = {
        {"full 128 into 256", full.data(), 128, 256, std::string(128, 'x') + std::string(127, '.') + '\0'},
        {"300 units bounded", long300.data(), 300, 256, std::string(255, 'y') + '\0'},
        {"300 units unbounded", long300.data(), -1, 256, std::string(255, 'y') + '\0'},
        {"destination of one", full.data(), 128, 1, std::string(1, '\0')},
        {"low bytes, 0x0100 goes on", wide.data(), 8, 8, std::string("\xE9\x41\0z\0...", 7) + '\0'},
        {"capacity 0 copies nothing", full.data(), 0, 4, std::string("...\0", 4)},
    };
    for (const Case& c : cases) {
        std::string out(static_cast<size_t>(c.size), '.');
        UString(c.buffer, c.capacity).toAscii(out.data(), c.size);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(UString, CopyToKeepsUnitsAndClampsLikeToAscii)
{
    // There is no terminator here: the first copy is cut by the destination, the second by the
    // view's capacity of 3, which leaves two units untouched before the final zero.
    std::vector<char16_t> wide = Buffer(8, std::u16string(u"\u00E9\u0141ab", 4), u'q');
    std::vector<char16_t> out(6, u'.');
    UString(wide.data(), 8).copyTo(out.data(), 6);
    EXPECT_EQ(Units(out), std::u16string(u"\u00E9\u0141abq\0", 6));

    std::vector<char16_t> shortOut(6, u'.');
    UString(wide.data(), 3).copyTo(shortOut.data(), 6);
    EXPECT_EQ(Units(shortOut), std::u16string(u"\u00E9\u0141a..\0", 6));
}

TEST(UString, WritingClamping)
{
    enum Op {
        FromAscii,
        Assign,
        Append
    };
    struct Case {
        const char* what;
        Op op;
        std::u16string before;  // the 8 units of the view
        const char* source;
        int32_t size;
        std::u16string after;
    };
    const std::u16string empty8(8, u'\0');
    // The eighth unit is kept for a zero, so ten digits are cut to seven. A copy bounded by its
    // size gets no terminator of its own: 3 units of abcdef over wxyz12 give abcz12. Append starts
    // at the current length, so "de" on abc, zero, wxy replaces the zero and the w and gives
    // abcdexy.
    const Case cases[] = {
        {"assign bounded by source size", Assign, std::u16string(u"wxyz12\0\0", 8), "abcdef", 3,
         std::u16string(u"abcz12\0\0", 8)},
        {"assign cut at capacity", Assign, empty8, "0123456789", -1, std::u16string(u"0123456\0", 8)},
        {"assign stops after the terminator", Assign, std::u16string(u"wxyz12\0\0", 8), "ab", -1,
         std::u16string(u"ab\0z12\0\0", 8)},
        {"append cut at capacity", Append, std::u16string(u"abc\0\0\0\0\0", 8), "defghij", -1,
         std::u16string(u"abcdefg\0", 8)},
        {"append bounded by source size", Append, std::u16string(u"abc\0wxy\0", 8), "de", 2,
         std::u16string(u"abcdexy\0", 8)},
        {"append to a full view drops the last unit", Append, std::u16string(u"abcdefgh", 8), "z", -1,
         std::u16string(u"abcdefg\0", 8)},
        {"fromAscii cut at capacity", FromAscii, empty8, "ABCDEFGHIJ", -1, std::u16string(u"ABCDEFG\0", 8)},
        {"fromAscii widens as signed", FromAscii, empty8, "\xE9", -1, std::u16string(u"\uFFE9\0\0\0\0\0\0\0", 8)},
        {"fromAscii bounded by source size", FromAscii, std::u16string(u"wxyz12\0\0", 8), "abcdef", 2,
         std::u16string(u"abyz12\0\0", 8)},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> buffer(c.before.begin(), c.before.end());
        UString view(buffer.data(), 8);
        // Only assign and append take 16-bit text; fromAscii gets the raw bytes, so that its own
        // widening is tested.
        std::u16string source = U(c.source);
        switch (c.op) {
        case FromAscii:
            view.fromAscii(c.source, c.size);
            break;
        case Assign:
            view.assign(source.c_str(), c.size);
            break;
        case Append:
            view.append(source.c_str(), c.size);
            break;
        }
        EXPECT_EQ(Units(buffer), c.after) << c.what;
    }
}

TEST(UString, WritersLeaveNothingOutsideTheView)
{
    // One guard unit on each side of an 8-unit view.
    std::vector<char16_t> area(10, u'G');
    // The view covers indices 1 to 8. Each write is longer than the room left, append starting on
    // the view that assign has just filled, and the number printers still answer true when their
    // digits are cut.
    UString view(area.data() + 1, 8);
    view.assign(U("0123456789").c_str());
    view.append(U("more").c_str());
    view.fromAscii("0123456789");
    EXPECT_TRUE(view.printInt(-1234567890123LL));
    EXPECT_TRUE(view.printFloat(1e300, 10));
    EXPECT_EQ(area.front(), u'G');
    EXPECT_EQ(area.back(), u'G');
}

TEST(UString, PrintNumbers)
{
    struct Case {
        bool isFloat;
        int64_t integer;
        double number;
        int32_t precision;
        int32_t capacity;
        std::u16string after;
    };
    // Unlike assign, the printers clear the rest of the view, so no '#' survives behind the
    // digits. -0.125 lies exactly halfway and is expected to round to the even digit, -0.12.
    const Case cases[] = {
        {false, -42, 0, 0, 8, std::u16string(u"-42\0\0\0\0\0", 8)},
        {false, 0, 0, 0, 4, std::u16string(u"0\0\0\0", 4)},
        {false, INT64_MIN, 0, 0, 32, U("-9223372036854775808") + std::u16string(12, u'\0')},
        {false, 123456789, 0, 0, 4, std::u16string(u"1234", 4)},  // no room for the terminator
        {true, 0, 2.5, 3, 8, std::u16string(u"2.500\0\0\0", 8)},
        {true, 0, -0.125, 2, 8, std::u16string(u"-0.12\0\0\0", 8)},
        {true, 0, 3.75, 0, 4, std::u16string(u"4\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> buffer(static_cast<size_t>(c.capacity), u'#');
        UString view(buffer.data(), c.capacity);
        EXPECT_TRUE(c.isFloat ? view.printFloat(c.number, c.precision) : view.printInt(c.integer));
        EXPECT_EQ(Units(buffer), c.after);
    }
}

TEST(UString, ScanNumbers)
{
    struct Case {
        std::u16string text;
        int64_t integer;
        double number;
    };
    const Case cases[] = {
        {u"-7", -7, -7.0},
        {u"", 0, 0.0},
        {u"42", 42, 42.0},
        {u"2.500", 2, 2.5},
        {u"  19", 19, 19.0},
        {u"abc", 0, 0.0},
        {u"12\u00E934", 12, 12.0},  // a unit outside ASCII ends the number
        {u"-2147483649", -2147483649LL, -2147483649.0},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> buffer = Buffer(32, c.text, u'\0');
        UString view(buffer.data(), 32);
        // Starts at a value that no case expects, so empty or non-numeric text passes only if 0 is
        // really stored.
        int64_t integer = 99;
        double number = 99;
        EXPECT_TRUE(view.scanInt(integer));
        EXPECT_TRUE(view.scanFloat(number));
        EXPECT_EQ(integer, c.integer);
        EXPECT_DOUBLE_EQ(number, c.number);
    }
    // The text is bounded by the capacity even without a terminator.
    std::vector<char16_t> digits = Buffer(4, u"1234");
    int64_t value = 0;
    EXPECT_TRUE(UString(digits.data(), 2).scanInt(value));
    EXPECT_EQ(value, 12);
}

TEST(UString, OutOfContractSizesTouchNothing)
{
    std::vector<char16_t> buffer = Buffer(4, u"ab");
    const std::vector<char16_t> before = buffer;
    UString(buffer.data(), 0).assign(u"zz");
    // A capacity of -1 lets getLength and toAscii read up to the terminator, but it gives a writer
    // no room at all.
    UString(buffer.data(), -1).fromAscii("zz");
    UString(buffer.data(), 0).append(u"zz");
    EXPECT_FALSE(UString(buffer.data(), 0).printInt(5));
    EXPECT_FALSE(UString(nullptr, 4).printFloat(5, 1));
    EXPECT_EQ(buffer, before);

    char out = 'k';
    // With size 0 there is no last byte to take the closing zero, so even that must not be
    // written.
    UString(buffer.data(), 4).toAscii(&out, 0);
    EXPECT_EQ(out, 'k');
    EXPECT_EQ(UString(nullptr, 4).getLength(), 0);
}
