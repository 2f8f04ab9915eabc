// The built-in name lists decide before anything is loaded; a wrong entry or a
// loose comparison would skip or misreport real plug-ins.
#include "driver/CZOQiInfoFinder.h"
#include "driver/ResultCode.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <string>

namespace {

const char* const kIgnored[] = {
    "grainverb",
    "tapecho",
    "flanjet",
    "chorale",
    "pitchlet",
    "limitron",
    "Tessera Pro Plug-in Set",
    "Tessera Artist Plug-in Set",
    "Tessera Elements Plug-in Set",
    "Meridian Plug-in Set",
    "Tessera LE Plug-in Set",
    "Tessera AI Plug-in Set",
    "Quadrant Tools 32",
    "Quadrant Tools 64",
};
const char* const kFixed[] = {"Aurelia", "Boreal"};
const char* const kListed[] = {
    "Cadenza", "Solenne", "Solenne Player", "Solenne Player Free Edition", "Grand Hall Piano", "Nimbus", "Nimbus_x64",
};

std::string PathOf(const std::string& fileName)
{
    return "/Library/Plug-ins/" + fileName;
}

TEST(NameRules, EveryIgnoredNameIsIgnoredWithAnyExtension)
{
    const CZOQiInfoFinder finder("/unused");
    for (const char* name : kIgnored) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(finder.ShouldIgnore(PathOf(std::string(name) + ".zoq3")));
        EXPECT_TRUE(finder.ShouldIgnore(PathOf(std::string(name) + ".bundle")));
        EXPECT_TRUE(finder.ShouldIgnore(PathOf(name)));
        EXPECT_TRUE(finder.ShouldIgnore(PathOf(std::string(name) + ".")));  // a final dot is not in the base name
    }
}

TEST(NameRules, PathsWithoutBaseNameAreIgnored)
{
    const CZOQiInfoFinder finder("/unused");
    for (const char* path : {"Plug.zoq3", "dir/Plug.zoq3", "/dir/Plug.zoq3/", "/", "", ":Plug.zoq3"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(finder.ShouldIgnore(path));
    }
}

TEST(NameRules, ListedInstrumentsAnswerOneAndAppendNothing)
{
    for (const char* name : kListed) {
        SCOPED_TRACE(name);
        CZOQiInfoFinder finder("/unused");
        EXPECT_FALSE(finder.ShouldIgnore(PathOf(std::string(name) + ".bundle")));
        EXPECT_EQ(finder.IsSpecial(PathOf(std::string(name) + ".bundle")), kResultListed);
        EXPECT_EQ(finder.IsSpecial(PathOf(std::string(name) + ".zoq3")), kResultListed);
        EXPECT_TRUE(finder.Instruments().empty());
    }
}

TEST(NameRules, FixedRecordInstrumentsWriteTheBypassRecord)
{
    for (const char* name : kFixed) {
        SCOPED_TRACE(name);
        zoqtest::TempDir dir;
        CZOQiInfoFinder finder((dir / "info.txt").string());
        EXPECT_FALSE(finder.ShouldIgnore(PathOf(std::string(name) + ".bundle")));
        // The final dot is dropped, so the record carries the bare name.
        EXPECT_EQ(finder.IsSpecial(PathOf(std::string(name) + ".")), kResultFixedRecord);
        EXPECT_EQ(zoqtest::ReadFile(dir / "info.txt"), "1\n" + std::string(name) + "\n1\n10004202\nBypass\n0\n");
        ASSERT_EQ(finder.Instruments().size(), 1u);
        EXPECT_EQ(finder.Instruments()[0].name, name);
    }
}

TEST(NameRules, FixedRecordThatCannotBeWrittenAnswersTen)
{
    zoqtest::TempDir dir;
    CZOQiInfoFinder finder((dir / "missing" / "info.txt").string());
    EXPECT_EQ(finder.IsSpecial(PathOf("Boreal.bundle")), kResultWriteFailed);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Names that come close to an entry must fall through to the readers.
TEST(NameRules, NearMissesMatchNoList)
{
    const char* const nearMisses[] = {
        "Grainverb",
        "GRAINVERB",
        "grainverb ",
        " grainverb",
        "grainver",
        "grainverbs",
        "grainverb.zoq3",  // two extensions: the first stays in the base name
        "Tessera Pro Plug-In Set",
        "Tessera Pro  Plug-in Set",
        "Quadrant Tools 16",
        "aurelia",
        "Aurelia ",
        "Boreal.x",
        "Aurelias",
        "cadenza",
        "Solenne Player Free",
        "Nimbus_x86",
        "Nimbus x64",
        "Grand Hall  Piano",
        "Vireo",
    };
    for (const char* name : nearMisses) {
        SCOPED_TRACE(name);
        CZOQiInfoFinder finder("/unused");
        const std::string path = PathOf(std::string(name) + ".bundle");
        EXPECT_FALSE(finder.ShouldIgnore(path));
        EXPECT_EQ(finder.IsSpecial(path), kResultNoRule);
        EXPECT_TRUE(finder.Instruments().empty());
    }
}

TEST(NameRules, IsSpecialWithoutBaseNameAnswersFour)
{
    CZOQiInfoFinder finder("/unused");
    EXPECT_EQ(finder.IsSpecial("Aurelia.bundle"), kResultBadArguments);
    EXPECT_EQ(finder.IsSpecial("/dir/Aurelia.bundle/"), kResultBadArguments);
    EXPECT_TRUE(finder.Instruments().empty());
}

TEST(NameRules, ExtensionLowerCasingIsAllOrNothing)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {".ZOQ3", ".zoq3"},
        {".zoq3", ".zoq3"},
        {".DLL", ".dll"},
        {".Zoq3-_9", ".zoq3-_9"},
        {"", ""},
        {".ZOQ3\xC3\xA9", ".ZOQ3\xC3\xA9"},  // capitals before the high byte stay too
        {"\xFF.ZOQ3", "\xFF.ZOQ3"},
    };
    const CZOQiInfoFinder finder("/unused");
    for (const auto& c : cases) {
        std::string text = c.in;
        finder.MakeStringAllLower(&text);
        EXPECT_EQ(text, c.out) << "for \"" << c.in << "\"";
    }
    finder.MakeStringAllLower(nullptr);
}

}  // namespace
