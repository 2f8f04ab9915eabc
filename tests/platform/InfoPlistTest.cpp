/*
 * Checks how InfoPlist reads property lists in XML and binary form, from a file path through Load
 * or from a bundle folder through LoadFromBundle. The helpers build lists of a chosen nesting
 * depth, and the tests write them into a temporary folder and load them. Strings come back through
 * GetString, while a list turned down for its size, markup or depth gives a reason.
 * IsRefusedInBundle, asked without an object, and Refusal, asked after the load, must give the
 * same one.
 */
#include "platform/InfoPlist.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/CPlistScreen.h"

#include "BundleTestSupport.h"
#include "TestSupport.h"

namespace {

TEST(InfoPlist, ReadsTopLevelStringsOfBothForms)
{
    for (auto form : {zoqtest::PlistForm::Xml, zoqtest::PlistForm::Binary}) {
        zoqtest::TempDir temp;
        // The name is five bytes of UTF-8 for three characters. A binary list stores text outside
        // ASCII as UTF-16, so the same bytes must come back from a conversion there, not from a
        // plain copy.
        zoqtest::WriteInfoPlist(temp.path(), {{"CFBundlePackageType", "BNDL"}, {"CFBundleName", "\xC3\xA9t\xC3\xA9"}},
                                form);
        InfoPlist info;
        ASSERT_TRUE(info.LoadFromBundle(temp.path().string()));
        EXPECT_EQ(info.GetString("CFBundlePackageType"), "BNDL");
        EXPECT_EQ(info.GetString("CFBundleName"), "\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(info.GetString("CFBundleExecutable"), std::nullopt);
    }
}

TEST(InfoPlist, SkipsValuesThatAreNotStringsAndRefusesOtherFiles)
{
    zoqtest::TempDir temp;
    std::filesystem::path file = temp / "Info.plist";
    zoqtest::WriteFile(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>Count</key><integer>3</integer><key>Kind</key><string>BNDL</string>"
                             "<key>Nested</key><dict><key>Inner</key><string>x</string></dict></dict></plist>");
    InfoPlist info;
    ASSERT_TRUE(info.Load(file.string()));
    EXPECT_EQ(info.GetString("Count"), std::nullopt);
    // Inner exists, but one dictionary down: GetString answers for the top level alone.
    EXPECT_EQ(info.GetString("Inner"), std::nullopt);
    EXPECT_EQ(info.GetString("Kind"), "BNDL");

    zoqtest::WriteFile(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>");
    // The list is well formed, but its root is a string and not a dictionary, so there are no keys
    // to read.
    EXPECT_FALSE(info.Load(file.string()));
    // The same object held Kind from the load before. A failed load must drop those strings, or a
    // caller would read the old file's values as the new one's.
    EXPECT_EQ(info.GetString("Kind"), std::nullopt);
    EXPECT_FALSE(info.Load((temp / "missing").string()));
    EXPECT_FALSE(info.Load(temp.path().string()));
}

}  // namespace

namespace {

// The dictionary around `inner` is itself one level, so a test that wants n levels passes n - 1
// arrays. Kind stands beside the nesting to show that a list which is accepted is also read.
std::string NestedXml(const std::string& inner)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Kind</key><string>BNDL</string>"
           "<key>Nested</key>" +
           inner + "</dict></plist>";
}

// Opens `depth` arrays, puts `inside` in the innermost and closes them all: a depth of 2 around x
// gives <array><array>x</array></array>.
std::string Arrays(size_t depth, const std::string& inside = "")
{
    std::string text;
    for (size_t level = 0; level < depth; ++level) {
        text += "<array>";
    }
    text += inside;
    for (size_t level = 0; level < depth; ++level) {
        text += "</array>";
    }
    return text;
}

// A binary list as the library writes it: counts of 15 and more take the
// longer form, and equal strings are one object referred to many times.
std::string LibraryBinaryPlist()
{
    plist_t root = plist_new_dict();
    // The dictionary takes over each node set in it, so the one plist_free of the root releases
    // the whole tree.
    plist_dict_set_item(root, "CFBundleName", plist_new_string("Deep"));
    plist_t outer = plist_new_array();
    for (int i = 0; i < 20; ++i) {
        plist_t inner = plist_new_dict();
        for (int j = 0; j < 16; ++j) {
            plist_dict_set_item(inner, ("k" + std::to_string(j)).c_str(), plist_new_string("same"));
        }
        plist_array_append_item(outer, inner);
    }
    plist_dict_set_item(root, "Nested", outer);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    // The length is passed because binary content holds zero bytes, at which a plain C string
    // would end.
    std::string content(bytes, length);
    std::free(bytes);
    return content;
}

// The parser recurses on the nesting, so the deepest lists would end the
// reader's process; they are refused before the parser sees them, and the
// lists as deep as the bound, however they are written, still read.
TEST(InfoPlist, RefusesListsNestedTooDeepOrTooManyValuesBeforeParsing)
{
    const size_t bound = CPlistScreen::kMaxDepth;
    struct Case {
        const char* label;
        std::string content;
        const char* refusal;  // empty: read
    };
    // With a bound of 32, the outer dictionary and 31 arrays just fit; the empty <array/> and
    // <dict/> inside them add no level. In "closes in a comment" the levels are 1 + 30 + 2 = 33,
    // which a scan that counted the two commented closing tags would take for fewer. substr(21)
    // cuts off the 21 characters of the XML declaration, so that the DOCTYPE can stand between it
    // and the list. A binary list ends in a trailer of 32 bytes, which 30 bytes cannot hold.
    const Case cases[] = {
        {"xml at the bound", NestedXml(Arrays(bound - 1, "<string>x</string><array/><dict/>")), ""},
        {"xml past the bound", NestedXml(Arrays(bound, "<string>x</string>")), "nested deeper than 32 levels"},
        {"xml very deep", zoqtest::DeepXmlPlist(200000), "nested deeper than 32 levels"},
        // What is passed over hides no nesting, and closes none.
        {"xml comments and sections",
         NestedXml("<!-- " + Arrays(100) + " --><?pi " + Arrays(100) +
                   " ?><array><string><![CDATA[</array>]]></string>" + Arrays(bound - 2) + "</array>"),
         ""},
        {"xml closes in a comment",
         NestedXml(Arrays(bound - 2, "<array><!-- </array></array> --><array><string>x</string></array></array>")),
         "nested deeper than 32 levels"},
        // Markup a parser might split otherwise could hide tags from the
        // scan: refused, whatever its depth.
        {"xml a tag in quotes", NestedXml("<array a=\"</array>\"></array>"), "markup a parser may read otherwise"},
        {"xml single quotes", NestedXml("<array a='x'></array>"), "markup a parser may read otherwise"},
        {"xml an instruction without its target", NestedXml("<array><?>" + Arrays(2) + "?></array>"),
         "markup a parser may read otherwise"},
        {"xml an internal subset",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [ <!ENTITY e \"x\"> ]>" + NestedXml("<array/>").substr(21),
         "markup a parser may read otherwise"},
        {"xml a declaration in an element", NestedXml("<array><!DOCTYPE x></array>"),
         "markup a parser may read otherwise"},
        {"xml a comment that never ends", NestedXml("<array><!-- </array>"), "markup a parser may read otherwise"},
        {"binary of the library", LibraryBinaryPlist(), ""},
        {"binary at the bound", zoqtest::DeepBinaryPlist(bound - 1), ""},
        {"binary past the bound", zoqtest::DeepBinaryPlist(bound), "nested deeper than 32 levels"},
        {"binary very deep", zoqtest::DeepBinaryPlist(200000), "nested deeper than 32 levels"},
        {"binary doubling", zoqtest::DoublingBinaryPlist(30), "a binary list of more than 1048576 values"},
        {"binary cut short", zoqtest::DeepBinaryPlist(3).substr(0, 30), "a binary list too short to hold its trailer"},
    };
    zoqtest::TempDir temp;
    for (const Case& c : cases) {
        zoqtest::WriteFile(temp / "Contents" / "Info.plist", c.content);
        // A new object for each case, so no string or reason from the case before can pass for
        // this one's.
        InfoPlist info;
        std::string why;
        const bool refused = InfoPlist::IsRefusedInBundle(temp.path().string(), &why);
        if (*c.refusal == '\0') {
            EXPECT_FALSE(refused) << c.label << ": " << why;
            EXPECT_TRUE(info.LoadFromBundle(temp.path().string())) << c.label;
            // Binary lists start with the bytes "bplist". The two families carry their known
            // string under different keys, so the content decides which one to ask for.
            EXPECT_EQ(info.GetString(c.content.starts_with("bplist") ? "CFBundleName" : "Kind"),
                      c.content.starts_with("bplist") ? "Deep" : "BNDL")
                << c.label;
        } else {
            EXPECT_TRUE(refused) << c.label;
            // rfind from position 0 matches only at the start: the reason must begin with the
            // expected words and may go on with details.
            EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << c.label << ": " << why;
            EXPECT_FALSE(info.LoadFromBundle(temp.path().string())) << c.label;
            EXPECT_EQ(info.Refusal(), why) << c.label;
        }
    }
}

// Too large is refused with its reason; what is no file to read (missing, a
// FIFO that would block its reader, a folder) is absent, never refused.
TEST(InfoPlist, ReadsOnlyARegularFileWithinItsSize)
{
    zoqtest::TempDir temp;
    const std::filesystem::path file = temp / "Contents" / "Info.plist";
    std::string why;
    // Nothing has been written yet, so this is the missing file.
    EXPECT_FALSE(InfoPlist::IsRefusedInBundle(temp.path().string(), &why));
    // 16 << 20 is 16777216 spaces, exactly 16 MiB; the XML around them takes the file past the
    // limit.
    zoqtest::WriteFile(file, NestedXml(std::string(16 << 20, ' ')));
    EXPECT_TRUE(InfoPlist::IsRefusedInBundle(temp.path().string(), &why));
    EXPECT_EQ(why, "larger than 16 MiB");
    std::filesystem::remove(file);
    // Nobody opens the other end, so a reader that opened this FIFO in the ordinary blocking way
    // would hang the test here.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    InfoPlist info;
    EXPECT_FALSE(info.LoadFromBundle(temp.path().string()));
    EXPECT_FALSE(InfoPlist::IsRefusedInBundle(temp.path().string(), &why));
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_FALSE(info.LoadFromBundle(temp.path().string()));
    // The load failed, yet there is no reason: callers tell an absent list from a refused one by
    // this empty text.
    EXPECT_EQ(info.Refusal(), "");
}

}  // namespace
