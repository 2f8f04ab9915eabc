/*
 * Checks that the table widens 8-bit text to 16-bit units and gives the same copy whenever the
 * same address is asked for.
 */
#include "base/ConstStringTable.h"

#include <string>

#include <gtest/gtest.h>

using Orvanta::ConstStringTable;

TEST(ConstStringTable, OneCopyPerAddress)
{
    // Two arrays with equal text are still two objects, so a table that goes by address must make
    // two copies.
    static const char first[] = "same text";
    static const char second[] = "same text";
    ConstStringTable* table = ConstStringTable::instance();
    const char16_t* a = table->getString(first);
    EXPECT_EQ(table->getString(first), a);
    const char16_t* b = table->getString(second);
    EXPECT_NE(b, a);
    EXPECT_EQ(std::u16string(a), u"same text");
    EXPECT_EQ(std::u16string(b), u"same text");
    EXPECT_EQ(ConstStringTable::instance(), table);
}

TEST(ConstStringTable, BytesBecomeTheirUnsignedValue)
{
    // 0xE9 is negative where char is signed; widened as it stands it would become 0xFFE9 and not
    // 0x00E9.
    static const char accented[] = "caf\xE9!";
    const char16_t* copy = ConstStringTable::instance()->getString(accented);
    EXPECT_EQ(std::u16string(copy), std::u16string(u"caf\u00E9!"));

    struct Case {
        char character;
        char16_t unit;
    };
    for (Case c : {Case{'A', 0x0041}, Case{'\xE9', 0x00E9}, Case{'\0', 0x0000}, Case{'\xFF', 0x00FF}}) {
        EXPECT_EQ(ConstStringTable::instance()->getString(c.character), c.unit);
        EXPECT_EQ(ConstStringTable::instance()->getString(c.character), c.unit) << "second call";
    }
}

TEST(ConstStringTable, EmptyTextConstants)
{
    ASSERT_NE(Orvanta::kEmptyString, nullptr);
    ASSERT_NE(Orvanta::kEmptyString16, nullptr);
    EXPECT_EQ(Orvanta::kEmptyString[0], 0);
    EXPECT_EQ(Orvanta::kEmptyString16[0], 0);
    static const char empty[] = "";
    EXPECT_EQ(ConstStringTable::instance()->getString(empty)[0], 0);
    // Null text reads as empty text, so the result can be read up to its terminator.
    EXPECT_EQ(ConstStringTable::instance()->getString(static_cast<const char*>(nullptr))[0], 0);
}
