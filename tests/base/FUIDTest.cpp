/*
 * Checks how a 16-byte identifier is built, compared, turned into numbers and text, read back and
 * generated. The helpers turn an FUID into plain bytes or strings, so the cases can hold it
 * against literal values and don't depend on a round trip alone. Byte order is what ties the forms
 * together: numbers, plain hex, registry text and printed text all follow the stored bytes from
 * first to last.
 */
#include "base/FUID.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Orvanta::FUID;

namespace {

// Bytes 01 to 10 in order: the four numbers 0x01020304 ... 0x0D0E0F10.
const unsigned char kCounting[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                     0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};

// Taking a reference to an array of 16 makes the compiler refuse any other size; the constructor
// itself gets a bare pointer and no length.
FUID FromBytes(const unsigned char (&bytes)[16])
{
    return FUID(reinterpret_cast<const char*>(bytes));
}

// The elements become unsigned, so a stored 0xFF compares as 255 and not as -1.
std::vector<unsigned char> BytesOf(const FUID& id)
{
    return std::vector<unsigned char>(id.data, id.data + 16);
}

std::string Plain(const FUID& id)
{
    // 32 digits and the terminator.
    char out[33];
    id.toString(out);
    return out;
}

std::string Registry(const FUID& id)
{
    // 32 digits, four dashes, two braces and the terminator make 39.
    char out[39];
    id.toRegistryString(out);
    return out;
}

// print is given no length, so the buffer here must already fit the longest style.
std::string Printed(const FUID& id, int32_t style)
{
    char out[78];
    id.print(out, style);
    return out;
}

}  // namespace

TEST(FUID, ValidityAndConstruction)
{
    // Only the last byte is set, so a validity check that stopped early would call this identifier
    // empty.
    unsigned char onlyLast[16] = {};
    onlyLast[15] = 0x01;
    EXPECT_FALSE(FUID().isValid());
    EXPECT_FALSE(FUID(static_cast<const char*>(nullptr)).isValid());
    EXPECT_TRUE(FromBytes(onlyLast).isValid());
    // A null source gives sixteen zero bytes, the same state as a default FUID, and that state
    // counts as not valid.
    EXPECT_EQ(BytesOf(FUID(nullptr)), std::vector<unsigned char>(16, 0));

    FUID copy(FromBytes(kCounting));
    EXPECT_EQ(BytesOf(copy), BytesOf(FromBytes(kCounting)));
    FUID assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    // Only a pointer is passed on, without a length, so the array must be a whole identifier even
    // though one byte is looked at.
    char raw[16] = {};
    raw[0] = 'x';
    assigned = raw;
    EXPECT_EQ(assigned.data[0], 'x');
    EXPECT_NE(assigned, copy);
}

TEST(FUID, FourNumberFormIsMostSignificantByteFirst)
{
    // The same identifier in both forms: l[0] covers bytes 0 to 3 with its highest byte first,
    // l[1] bytes 4 to 7, and so on.
    struct Case {
        uint32_t l[4];
        unsigned char bytes[16];
    };
    const Case cases[] = {
        {{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10},
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}},
        // High bytes must not sign-extend into the neighbours.
        {{0xFFFEFDFC, 0x80000000, 0x0000007F, 0x000000FF},
         {0xFF, 0xFE, 0xFD, 0xFC, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0xFF}},
    };
    // Writing and reading are each held against the table on their own. A round trip alone would
    // pass if both swapped the bytes in the same way.
    for (const Case& c : cases) {
        FUID made(c.l[0], c.l[1], c.l[2], c.l[3]);
        FUID stored;
        stored.from4Int(c.l[0], c.l[1], c.l[2], c.l[3]);
        EXPECT_EQ(BytesOf(made), std::vector<unsigned char>(c.bytes, c.bytes + 16));
        EXPECT_EQ(stored, made);

        FUID read = FromBytes(c.bytes);
        EXPECT_EQ(read.getLong1(), c.l[0]);
        EXPECT_EQ(read.getLong2(), c.l[1]);
        EXPECT_EQ(read.getLong3(), c.l[2]);
        EXPECT_EQ(read.getLong4(), c.l[3]);
        uint32_t l1 = 0, l2 = 0, l3 = 0, l4 = 0;
        read.to4Int(l1, l2, l3, l4);
        EXPECT_EQ((std::vector<uint32_t>{l1, l2, l3, l4}), std::vector<uint32_t>(c.l, c.l + 4));
    }
}

TEST(FUID, TextFormsWriteBytesInStoredOrder)
{
    // The last row mixes bytes of 0x80 and above with 0x00 and 0x01, so a sign extension or a
    // dropped leading zero would change the text.
    struct Case {
        unsigned char bytes[16];
        const char* plain;
        const char* registry;
    };
    const Case cases[] = {
        {{}, "00000000000000000000000000000000", "{00000000-0000-0000-0000-000000000000}"},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10},
         "0102030405060708090A0B0C0D0E0F10",
         "{01020304-0506-0708-090A-0B0C0D0E0F10}"},
        {{0xAB, 0xCD, 0xEF, 0xFF, 0x80, 0x7F, 0x00, 0x01, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
         "ABCDEFFF807F0001FEDCBA9876543210",
         "{ABCDEFFF-807F-0001-FEDC-BA9876543210}"},
    };
    for (const Case& c : cases) {
        FUID id = FromBytes(c.bytes);
        EXPECT_EQ(Plain(id), c.plain);
        EXPECT_EQ(Registry(id), c.registry);

        FUID fromPlain, fromRegistry;
        EXPECT_TRUE(fromPlain.fromString(c.plain));
        EXPECT_TRUE(fromRegistry.fromRegistryString(c.registry));
        EXPECT_EQ(fromPlain, id);
        EXPECT_EQ(fromRegistry, id);
    }
}

TEST(FUID, ReadersAcceptByLengthAndReadHexPairs)
{
    const std::string counting = "0102030405060708090A0B0C0D0E0F10";
    // Gives the counting bytes with one replaced, for texts in which a single pair is damaged.
    auto withByte = [](int index, unsigned char value) {
        std::vector<unsigned char> bytes(kCounting, kCounting + 16);
        bytes[index] = value;
        return bytes;
    };
    struct Case {
        const char* what;
        bool registry;
        const char* text;  // null: no text at all
        bool accepted;
        std::vector<unsigned char> bytes;  // after the read; unchanged when refused
    };
    // Each destination is filled with 0xEE before the read. A refused text must leave that filling
    // alone, and a reader that cleared the bytes first would show.
    const std::vector<unsigned char> unchanged(16, 0xEE);
    const std::string lower = "0102030405060708090a0b0c0d0e0f10";
    // Characters 2 and 3 are the pair for byte 1. "zz" has no digit and gives 0x00; "5z" stops
    // after the 5 and gives 0x05.
    const std::string badPair = "01zz030405060708090A0B0C0D0E0F10";
    const std::string halfPair = "015z030405060708090A0B0C0D0E0F10";
    // Still 38 characters with the digits in their registry places; only the brackets and
    // separators differ.
    const std::string oddSeparators = "[01020304x0506x0708x090Ax0B0C0D0E0F10]";
    const Case cases[] = {
        {"lower-case digits", false, lower.c_str(), true, std::vector<unsigned char>(kCounting, kCounting + 16)},
        {"31 characters", false, "0102030405060708090A0B0C0D0E0F1", false, unchanged},
        {"33 characters", false, "0102030405060708090A0B0C0D0E0F100", false, unchanged},
        {"empty", false, "", false, unchanged},
        {"null", false, nullptr, false, unchanged},
        {"non-hex pair gives zero", false, badPair.c_str(), true, withByte(1, 0x00)},
        {"digit then non-digit gives the digit", false, halfPair.c_str(), true, withByte(1, 0x05)},
        {"separators not examined", true, oddSeparators.c_str(), true,
         std::vector<unsigned char>(kCounting, kCounting + 16)},
        {"registry 37 characters", true, "{01020304-0506-0708-090A-0B0C0D0E0F1}", false, unchanged},
        {"registry 39 characters", true, "{01020304-0506-0708-090A-0B0C0D0E0F100}", false, unchanged},
        {"registry null", true, nullptr, false, unchanged},
        {"plain text given to the registry reader", true, counting.c_str(), false, unchanged},
    };
    for (const Case& c : cases) {
        FUID id;
        std::memset(id.data, 0xEE, 16);
        bool accepted = c.registry ? id.fromRegistryString(c.text) : id.fromString(c.text);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        EXPECT_EQ(BytesOf(id), c.bytes) << c.what;
    }
}

TEST(FUID, PrintedFormsByStyle)
{
    FUID counting = FromBytes(kCounting);
    struct Case {
        const FUID* id;
        int32_t style;
        const char* text;
    };
    const FUID empty;
    // Styles 0, 1 and 2 have a form each, while 7 and -1 show values outside that range falling to
    // the longer class form.
    const Case cases[] = {
        {&empty, 2, "FUID (0x00000000, 0x00000000, 0x00000000, 0x00000000)"},
        {&counting, 0, "INLINE_UID (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)"},
        {&counting, 1, "DECLARE_UID (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)"},
        {&counting, 2, "FUID (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)"},
        {&counting, 7, "DECLARE_CLASS_IID (Interface, 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)"},
        {&counting, -1, "DECLARE_CLASS_IID (Interface, 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printed(*c.id, c.style), c.text) << c.style;
    }
    // The longest form with its terminator fills the 78-byte destination.
    EXPECT_EQ(std::strlen(cases[4].text), 77u);
}

TEST(FUID, NullDestinations)
{
    FUID id = FromBytes(kCounting);
    // With no destination there is nothing to compare; getting past these three calls is the
    // check.
    id.toString(nullptr);
    id.toRegistryString(nullptr);
    id.toTUID(nullptr);

    // Without a destination print writes to standard output and ends with a line break, which the
    // buffer form does not have.
    testing::internal::CaptureStdout();
    id.print(nullptr, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FUID (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)\n");

    char raw[16];
    id.toTUID(raw);
    EXPECT_EQ(std::memcmp(raw, kCounting, 16), 0);
}

TEST(FUID, GenerateStoresNewRandomIdentifiers)
{
    FUID a, b;
    // A failed generate would make the checks below meaningless, so the test stops here.
    ASSERT_TRUE(a.generate());
    ASSERT_TRUE(b.generate());
    EXPECT_TRUE(a.isValid());
    EXPECT_NE(a, b);
    // The upper half of byte 6 holds the version of a UUID, and 4 means a random one. The cast
    // keeps a sign from being shifted in.
    EXPECT_EQ(static_cast<unsigned char>(a.data[6]) >> 4, 0x4);
}
