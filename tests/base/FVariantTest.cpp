/*
 * Checks who owns what an FVariant holds. The setters only borrow a text or an object, while
 * copying and assigning make the receiving variant an owner, with its own copy of the text or one
 * more reference on the object. Text cases compare addresses as well as contents; object cases
 * read the log of a counting object. Numbers own nothing and just keep their bytes.
 */
#include "base/FVariant.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/FUnknown.h"

using Orvanta::FVariant;

namespace {

// An object that only counts: every addRef and release is logged, and
// nothing is ever destroyed through release.
class CountingObject : public Orvanta::FUnknown {
public:
    Orvanta::ZoqResult queryInterface(const Orvanta::TUID, void** obj) override
    {
        *obj = nullptr;
        return Orvanta::kNoInterface;
    }
    uint32_t addRef() override
    {
        calls.push_back("addRef");
        return static_cast<uint32_t>(++references);
    }
    uint32_t release() override
    {
        calls.push_back("release");
        return static_cast<uint32_t>(--references);
    }

    // Starts at 1 for the test's own reference, so a case whose calls balance ends at 1 again.
    int references = 1;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(FVariant, CopyingABorrowedTextMakesAnOwnedCopy)
{
    char text[] = "borrowed";
    FVariant source;
    source.setString8(text);
    EXPECT_FALSE(source.isOwner());
    {
        FVariant copy(source);
        EXPECT_TRUE(copy.isOwner());
        // The ownership flag is part of the type, so an owning copy reports a different type than
        // the borrowed source it came from.
        EXPECT_EQ(copy.getType(), FVariant::kTextValue8 | FVariant::kOwnedValue);
        EXPECT_NE(copy.getString8(), text);
        EXPECT_STREQ(copy.getString8(), "borrowed");
        copy.empty();  // frees the copy only; freeing `text` would be caught
        EXPECT_EQ(copy.getType(), 0);
        EXPECT_EQ(copy.getRaw(), 0u);
    }
    EXPECT_STREQ(source.getString8(), "borrowed");
    // The copy is deep: changing the original does not reach it.
    FVariant copy = source;
    text[0] = 'B';
    EXPECT_STREQ(copy.getString8(), "borrowed");
}

TEST(FVariant, Utf16TextCopiesWithItsTerminator)
{
    const char16_t text[] = u"abc";
    FVariant source;
    source.setString16(text);
    FVariant copy(source);
    ASSERT_NE(copy.getString16(), nullptr);
    EXPECT_NE(copy.getString16(), text);
    EXPECT_TRUE(copy.isOwner());
    // Four units: reading the fourth is inside the new array.
    EXPECT_EQ(std::u16string(copy.getString16(), 4), std::u16string(u"abc\0", 4));
}

TEST(FVariant, NullTextsCopyTheTypeAndNothingElse)
{
    FVariant text8;
    text8.setString8(nullptr);
    FVariant text16;
    text16.setString16(nullptr);
    for (const FVariant* source : {&text8, &text16}) {
        FVariant copy(*source);
        // With no text to duplicate there is nothing to own, so the copy keeps the plain type
        // without the ownership flag.
        EXPECT_EQ(copy.getType(), source->getType());
        EXPECT_FALSE(copy.isOwner());
        EXPECT_EQ(copy.getRaw(), 0u);
    }
}

TEST(FVariant, ObjectOwnershipShowsEveryReference)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can't capture and get the object as their
        // argument.
        void (*run)(CountingObject& object);
        Calls calls;
    };
    const Case cases[] = {
        {"borrowed object, emptied",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
             borrowed.empty();
         },
         {}},
        {"borrowed object, ended",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
         },
         {}},
        {"copy adds one reference, emptying it releases one",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
             FVariant copy(borrowed);
             EXPECT_EQ(copy.getObject(), &object);
             EXPECT_TRUE(copy.isOwner());
             // Emptied before its scope ends: the destructor must then find nothing left, as the
             // log allows one release.
             copy.empty();
             EXPECT_EQ(copy.getObject(), nullptr);
         },
         {"addRef", "release"}},
        {"copy of a copy, both ended",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
             FVariant first(borrowed);
             FVariant second(first);  // NOLINT(performance-unnecessary-copy-initialization): the copy is the case
         },
         {"addRef", "addRef", "release", "release"}},
        {"assignment releases the old object before sharing the new",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
             FVariant target(borrowed);
             // The dashes split the log into construction, assignment and end of scope.
             object.calls.push_back("-");
             // Both sides name the same object, and its count goes 2, 1, 2. The test's own
             // reference keeps it above zero between the two calls.
             target = borrowed;
             object.calls.push_back("-");
         },
         {"addRef", "-", "release", "addRef", "-", "release"}},
        {"assigning a text over an owned object",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
             FVariant target(borrowed);
             FVariant text;
             text.setString8("x");
             target = text;
             EXPECT_STREQ(target.getString8(), "x");
         },
         {"addRef", "release"}},
        {"setting a number over an owned object",
         [](CountingObject& object) {
             FVariant borrowed;
             borrowed.setObject(&object);
             FVariant target(borrowed);
             // A setter must let go of the old value as well; overwriting the type first would
             // lose the mark that a reference is still owed.
             target.setInt(5);
         },
         {"addRef", "release"}},
    };
    for (const Case& c : cases) {
        CountingObject object;
        // The variants live inside `run`, so their destructors have logged the last releases by
        // the time it returns.
        c.run(object);
        EXPECT_EQ(object.calls, c.calls) << c.what;
        EXPECT_EQ(object.references, 1) << c.what;
    }
}

TEST(FVariant, NumbersCopyTheirBytesUnchanged)
{
    FVariant integer;
    // Too large for 32 bits, so a copy through a narrower type would lose its upper part.
    integer.setInt(-1234567890123LL);
    FVariant number;
    number.setFloat(-0.5);
    FVariant integerCopy(integer);
    FVariant numberCopy;
    numberCopy = number;
    EXPECT_EQ(integerCopy.getType(), FVariant::kInteger);
    EXPECT_EQ(integerCopy.getInt(), -1234567890123LL);
    EXPECT_EQ(integerCopy.getRaw(), integer.getRaw());
    EXPECT_EQ(numberCopy.getType(), FVariant::kFloat);
    EXPECT_EQ(numberCopy.getFloat(), -0.5);
    EXPECT_EQ(numberCopy.getRaw(), number.getRaw());
    // Asking for a kind the variant doesn't hold gives null, not the number's bits taken as a
    // pointer.
    EXPECT_EQ(numberCopy.getString8(), nullptr);
}

TEST(FVariant, SelfAssignmentEmptiesWithoutLeakOrDoubleFree)
{
    FVariant source;
    source.setString8("owned");
    FVariant owned(source);
    FVariant& alias = owned;
    // Assignment empties its target before it reads the source. Here both are one variant, so the
    // text is freed once and there is nothing left to copy.
    owned = alias;
    EXPECT_TRUE(owned.isEmpty());
    EXPECT_EQ(owned.getRaw(), 0u);
}
