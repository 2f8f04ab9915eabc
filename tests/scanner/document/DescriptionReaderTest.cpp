// The probe's description of a plug-in, read as the scanner reads it: every
// complete line and nothing of a line the probe did not finish, fields and
// lines of a later probe passed over, members in any order, names as the
// plug-in wrote them, and a line that is no line of a description cutting
// the description there, named in the error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/document/CDescriptionReader.h"

namespace {

// One parameter as the reader hands it to its callback, held in strings of its own. The defaulted
// comparison lets a test check a whole list at once, so the order of the parameters and of their
// units counts too.
struct SReadParameter {
    long long id;
    std::string name;
    std::vector<std::string> units;
    bool operator==(const SReadParameter&) const = default;
};

// Second half of the two-step read: Outline only records where a class's parameter line begins,
// and this reads the list from there. The offset must therefore come from an outline of the same
// text. A failed read is reported as a test failure but does not stop the test; the caller then
// gets whatever was read before it.
std::vector<SReadParameter> ParametersAt(std::string_view text, size_t offset)
{
    std::vector<SReadParameter> read;
    std::string error;
    EXPECT_TRUE(CDescriptionReader::ReadParameters(
        text, offset,
        [&](long long id, std::string_view name, const std::vector<std::string>& units) {
            // The name arrives as a view, so it is copied here and the result does not depend on
            // how long the viewed characters last.
            read.push_back({id, std::string(name), units});
        },
        &error))
        << error;
    return read;
}

const std::string kHeader = "{\"description\":1,\"kind\":\"component\"}\n";
// A module of an instrument, an effect and a class of another category, its
// names holding non-ASCII letters and the replacement of an unpaired
// surrogate, as the probe writes them.
const std::string kSynthClass = "{\"class\":0,\"id\":\"5A4F51C0FFEE0001\",\"category\":\"Audio Module Class\","
                                "\"subCategories\":\"Instrument|Synth\",\"name\":\"Synthé \xE2\x99\xAA\","
                                "\"instrument\":true}\n";
// The literal is broken after \xBD on purpose: a hex escape takes every hex digit that follows, so
// the "c" of "cho" would otherwise become part of the escape.
const std::string kEffectClass = "{\"class\":1,\"id\":\"5A4F51C0FFEE0002\",\"category\":\"Audio Module Class\","
                                 "\"subCategories\":\"Fx|Delay\",\"name\":\"\xEF\xBF\xBD"
                                 "cho\",\"instrument\":false}\n";
const std::string kOtherClass = "{\"class\":2,\"id\":\"5A4F51C0FFEE0003\",\"category\":\"Component Controller Class\","
                                "\"subCategories\":\"\",\"name\":\"Editor\",\"instrument\":false}\n";
// Belongs to class 0. The second parameter has a negative id and no units, so both must come
// through as valid values rather than as signs of something missing.
const std::string kSynthParameters =
    "{\"parameters\":0,\"list\":[{\"id\":4201,\"name\":\"Cutoff\",\"units\":[\"Voice\",\"Filter\"]},"
    "{\"id\":-5,\"name\":\"Wärme\",\"units\":[]}]}\n";

// Follows a complete description from outline to parameter lists. The three classes cover the
// three states their parameters can be in: begun before the result, begun after it, and not begun
// at all.
TEST(DescriptionReader, OutlinesAComponentModuleAndListsEachClassParameters)
{
    const std::string effectParameters = "{\"parameters\":1,\"list\":[{\"id\":7,\"name\":\"Time\",\"units\":[]}]}\n";
    // The order of the lines matters: the result stands after class 0's list and before the
    // reading of class 1, and that alone makes begunBeforeResult true for the first and false for
    // the second.
    const std::string text = kHeader + kSynthClass + kEffectClass + kOtherClass + "{\"reading\":0}\n" +
                             kSynthParameters + "{\"result\":0}\n{\"reading\":1}\n" + effectParameters +
                             "{\"end\":true}\n";
    SPluginDescription outline;
    // Filled beforehand so that the check below proves a successful outline clears the error,
    // instead of leaving an old message in it.
    std::string error = "stale";
    // The return value is the number of bytes taken in whole lines; equal to the size of the text,
    // it means that nothing was cut off.
    EXPECT_EQ(CDescriptionReader::Outline(text, &outline, &error), text.size());
    EXPECT_EQ(error, "");
    EXPECT_TRUE(outline.begun);
    EXPECT_EQ(outline.kind, "component");
    EXPECT_EQ(outline.result, 0);
    EXPECT_TRUE(outline.ended);
    EXPECT_FALSE(outline.legacy);
    ASSERT_EQ(outline.classes.size(), 3U);

    const auto& synth = outline.classes[0];
    EXPECT_EQ(synth.index, 0);
    EXPECT_EQ(synth.id, "5A4F51C0FFEE0001");
    EXPECT_EQ(synth.category, "Audio Module Class");
    EXPECT_EQ(synth.subCategories, "Instrument|Synth");
    EXPECT_EQ(synth.name, "Synthé \xE2\x99\xAA");
    EXPECT_TRUE(synth.instrument);
    EXPECT_TRUE(synth.parameters.begunBeforeResult);
    ASSERT_TRUE(synth.parameters.line);
    // The line is an optional offset into the text, so the assertion above has to come before it
    // is dereferenced.
    EXPECT_EQ(ParametersAt(text, *synth.parameters.line),
              (std::vector<SReadParameter>{{4201, "Cutoff", {"Voice", "Filter"}}, {-5, "Wärme", {}}}));

    const auto& effect = outline.classes[1];
    EXPECT_EQ(effect.name, "\xEF\xBF\xBD"
                           "cho");
    EXPECT_FALSE(effect.instrument);
    EXPECT_TRUE(effect.parameters.begun);
    EXPECT_FALSE(effect.parameters.begunBeforeResult);
    ASSERT_TRUE(effect.parameters.line);
    EXPECT_EQ(ParametersAt(text, *effect.parameters.line), (std::vector<SReadParameter>{{7, "Time", {}}}));

    const auto& other = outline.classes[2];
    EXPECT_EQ(other.category, "Component Controller Class");
    EXPECT_EQ(other.subCategories, "");
    EXPECT_FALSE(other.parameters.begun);
    EXPECT_FALSE(other.parameters.line);
    // A class counts as unfinished only once its reading has begun. The third class never began
    // and so does not count, and the other two have their lists.
    EXPECT_EQ(outline.Unfinished(), nullptr);
}

// A probe that dies leaves every line it finished: the one it was writing
// is not read, and the class it was reading is left unfinished.
TEST(DescriptionReader, TakesOnlyCompleteLines)
{
    const std::string finished = kHeader + kSynthClass + kEffectClass + "{\"reading\":0}\n";
    // Forty characters end inside the first parameter, just after "name without its closing quote,
    // and there is no line feed. The returned offset must thus be the end of the "reading" line,
    // not the end of the text.
    const std::string text = finished + kSynthParameters.substr(0, 40);
    SPluginDescription outline;
    std::string error;
    EXPECT_EQ(CDescriptionReader::Outline(text, &outline, &error), finished.size());
    EXPECT_EQ(error, "");
    ASSERT_EQ(outline.classes.size(), 2U);
    EXPECT_FALSE(outline.result);
    EXPECT_FALSE(outline.ended);
    const SPluginDescription::SParameters* unfinished = outline.Unfinished();
    ASSERT_NE(unfinished, nullptr);
    // Compares addresses, not contents: the pointer refers into the outline itself, so it must not
    // be used after the outline is gone.
    EXPECT_EQ(unfinished, &outline.classes[0].parameters);
    EXPECT_EQ(outline.lastBegun, 0);

    // Nothing but a header without its line feed: nothing at all.
    SPluginDescription nothing;
    // Drops just the line feed. The JSON is whole, yet the line does not count as finished,
    // because its end is what shows that the probe wrote all of it.
    EXPECT_EQ(CDescriptionReader::Outline(kHeader.substr(0, kHeader.size() - 1), &nothing, &error), 0U);
    EXPECT_FALSE(nothing.begun);
}

// Members come in any order (a library may sort them), and what a later
// probe adds, fields and whole lines, is passed over.
TEST(DescriptionReader, PassesOverWhatItDoesNotKnowInAnyOrder)
{
    // Besides the unknown members, this holds a line with no known member, an empty line, and a
    // failure for class 9, which no line lists; none of them may stop the outline or set an error.
    // The parameter line also comes without a "reading" line before it and must still reach its
    // class.
    const std::string text =
        "{\"kind\":\"component\",\"description\":1,\"writer\":{\"name\":\"zoqiinfo\",\"v\":[1,2]}}\n"
        "{\"name\":\"Synth\",\"instrument\":true,\"id\":\"A\",\"category\":\"Audio Module Class\",\"class\":4,"
        "\"vendor\":\"Someone\",\"flags\":[1,{\"x\":null}]}\n"
        "{\"progress\":0.5,\"note\":[\"later\"]}\n"
        "\n"
        "{\"list\":[{\"units\":[\"Voice\"],\"name\":\"Cutoff\",\"default\":0.5,\"id\":1,\"range\":{\"min\":0}}],"
        "\"parameters\":4,\"count\":1}\n"
        "{\"failed\":9,\"step\":\"controller\",\"error\":\"not listed\"}\n"
        "{\"result\":0,\"time\":12}\n";
    SPluginDescription outline;
    std::string error;
    EXPECT_EQ(CDescriptionReader::Outline(text, &outline, &error), text.size());
    EXPECT_EQ(error, "");
    ASSERT_EQ(outline.classes.size(), 1U);
    // The index is the number the probe wrote, not the position in the vector: class 4 is stored
    // at position 0, and "parameters":4 finds it by that number.
    EXPECT_EQ(outline.classes[0].index, 4);
    EXPECT_EQ(outline.classes[0].subCategories, "");  // a factory that gives none
    ASSERT_TRUE(outline.classes[0].parameters.line);
    EXPECT_EQ(ParametersAt(text, *outline.classes[0].parameters.line),
              (std::vector<SReadParameter>{{1, "Cutoff", {"Voice"}}}));
    EXPECT_EQ(outline.result, 0);
}

// For a legacy plug-in the instrument question is answered by order alone, through
// begunBeforeResult, as no line of its description carries an "instrument" member.
TEST(DescriptionReader, TellsAFailedClassAndWhetherALegacyPluginWasReadAsAnInstrument)
{
    const std::string failed = kHeader + kSynthClass + kEffectClass + "{\"reading\":0}\n" + kSynthParameters +
                               "{\"result\":0}\n{\"reading\":1}\n"
                               "{\"failed\":1,\"step\":\"controller\",\"error\":\"the controller threw\"}\n";
    SPluginDescription outline;
    std::string error;
    EXPECT_EQ(CDescriptionReader::Outline(failed, &outline, &error), failed.size());
    ASSERT_EQ(outline.classes.size(), 2U);
    ASSERT_TRUE(outline.classes[1].parameters.failure);
    EXPECT_EQ(outline.classes[1].parameters.failure->step, "controller");
    EXPECT_EQ(outline.classes[1].parameters.failure->error, "the controller threw");
    // Class 1 was begun and has no list, but its failure line settles it, so it is not taken for
    // the class a probe died in.
    EXPECT_EQ(outline.Unfinished(), nullptr);

    const std::string legacyHeader = "{\"description\":1,\"kind\":\"legacy\"}\n{\"category\":1,\"name\":\"Écho\"}\n";
    const std::string legacyList = "{\"parameters\":0,\"list\":[{\"id\":0,\"name\":\"Mix\",\"units\":[]}]}\n";
    struct SLegacyCase {
        const char* name;
        std::string text;
        bool instrument;
    };
    // Both cases hold the same list and differ in where the result stands: before the reading for
    // the effect, after it for the instrument. The lines use index 0 for the plug-in itself, which
    // is kept in the legacy member while the classes stay empty.
    const SLegacyCase cases[] = {
        {"effect", legacyHeader + "{\"result\":8}\n{\"reading\":0}\n" + legacyList + "{\"end\":true}\n", false},
        {"instrument", legacyHeader + "{\"reading\":0}\n" + legacyList + "{\"result\":0}\n{\"end\":true}\n", true},
    };
    for (const SLegacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPluginDescription legacy;
        EXPECT_EQ(CDescriptionReader::Outline(c.text, &legacy, &error), c.text.size());
        EXPECT_EQ(legacy.kind, "legacy");
        ASSERT_TRUE(legacy.legacy);
        EXPECT_EQ(legacy.legacy->category, 1);
        EXPECT_EQ(legacy.legacy->name, "Écho");
        EXPECT_EQ(legacy.legacy->parameters.begunBeforeResult, c.instrument);
        ASSERT_TRUE(legacy.legacy->parameters.line);
        EXPECT_EQ(ParametersAt(c.text, *legacy.legacy->parameters.line), (std::vector<SReadParameter>{{0, "Mix", {}}}));
        EXPECT_TRUE(legacy.classes.empty());
    }
}

// The step lines say where a probe that died died, unless it read a class
// after; the failure line why the plug-in as a whole could not be read.
TEST(DescriptionReader, KeepsTheLastStepAndWhyThePluginFailed)
{
    // Each step line replaces the one before, so of "load" and "open" only "open" remains.
    const std::string legacy = "{\"description\":1,\"kind\":\"legacy\"}\n{\"step\":\"load\"}\n{\"step\":\"open\"}\n";
    SPluginDescription outline;
    std::string error;
    EXPECT_EQ(CDescriptionReader::Outline(legacy, &outline, &error), legacy.size());
    EXPECT_EQ(outline.lastStep, "open");
    EXPECT_FALSE(outline.failure);

    // The "reading" line clears the step "classes". The error line carries a "step" too, but that
    // one goes into the failure and not into lastStep. Having no "failed" number, it concerns the
    // whole plug-in and leaves class 0 without a failure.
    const std::string read = kHeader + kSynthClass + "{\"step\":\"classes\"}\n{\"reading\":0}\n" + kSynthParameters +
                             "{\"error\":\"no instrument\",\"step\":\"write\"}\n{\"result\":8}\n";
    SPluginDescription after;
    EXPECT_EQ(CDescriptionReader::Outline(read, &after, &error), read.size());
    EXPECT_EQ(after.lastStep, "");
    ASSERT_TRUE(after.failure);
    EXPECT_EQ(after.failure->step, "write");
    EXPECT_EQ(after.failure->error, "no instrument");
    EXPECT_FALSE(after.classes[0].parameters.failure);
}

// A line of a later probe whose member "later" holds `depth` arrays, each
// within the one before.
std::string Nested(size_t depth)
{
    // A depth of 2 gives {"later":[[]],"reading":0}. The known member stands after the nested one,
    // so a test can tell whether the reader got past the nesting to the rest of the line.
    return "{\"later\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"reading\":0}";
}

TEST(DescriptionReader, ReadsALineNestedAsDeepAsTheBound)
{
    // The line's own object is one level, so one array less than the bound reaches it exactly: 63
    // arrays and the object make 64.
    const std::string text = kHeader + kSynthClass + Nested(CDescriptionReader::kMaxNesting - 1) + "\n";
    SPluginDescription outline;
    std::string error;
    EXPECT_EQ(CDescriptionReader::Outline(text, &outline, &error), text.size());
    EXPECT_EQ(error, "");
    // Class 0 being begun shows that the line was read to its end and not merely passed over.
    EXPECT_EQ(outline.lastBegun, 0);
}

// A line that is no line of a description cuts it there: what comes before
// stands, the error names the line.
TEST(DescriptionReader, CutsTheDescriptionAtALineItCannotRead)
{
    struct SBadLine {
        const char* name;
        std::string line;
        const char* error;
    };
    // Each error is a piece of the expected message, not all of it. The NUL case needs its
    // explicit length, since a plain literal would end at the NUL: 13 characters of object, the
    // NUL and the "x" make 15. The index too large is 2^64 - 1, which a signed 64-bit integer
    // cannot hold. In the UTF-8 case \xC3 opens a two-byte sequence that \x28 does not continue. A
    // result of 256 is one more than the 255 an exit status can carry.
    const SBadLine cases[] = {
        {"not JSON", "{\"reading\":", "not JSON"},
        {"two values", "{\"reading\":0}{\"reading\":1}", "not JSON"},
        {"an array", "[1,2]", "not a JSON object"},
        {"a string", "\"reading\"", "not a JSON object"},
        {"bytes that are not UTF-8",
         "{\"class\":1,\"id\":\"B\",\"category\":\"c\",\"name\":\"\xC3\x28\","
         "\"instrument\":false}",
         "not JSON"},
        {"a NUL byte after the object", std::string("{\"reading\":0}\0x", 15), "NUL"},
        {"an index that is text", "{\"reading\":\"0\"}", "\"reading\" is not an integer"},
        {"a negative index", "{\"reading\":-1}", "negative"},
        {"an index too large", "{\"reading\":18446744073709551615}", "not an integer"},
        {"a flag that is text", "{\"class\":1,\"id\":\"B\",\"category\":\"c\",\"name\":\"n\",\"instrument\":\"yes\"}",
         "\"instrument\" is not true or false"},
        {"a class without a name", "{\"class\":1,\"id\":\"B\",\"category\":\"c\",\"instrument\":false}",
         "\"name\" is missing"},
        {"a list that is no array", "{\"parameters\":0,\"list\":{}}", "\"list\" is not an array"},
        {"parameters without a list", "{\"parameters\":0}", "without its \"list\""},
        {"a parameter without an id", "{\"parameters\":0,\"list\":[{\"name\":\"x\",\"units\":[]}]}", "without its id"},
        {"an id that is a fraction", "{\"parameters\":0,\"list\":[{\"id\":1.5,\"name\":\"x\"}]}", "not an integer"},
        {"a parameter that is no object", "{\"parameters\":0,\"list\":[4201]}", "not an object"},
        {"a unit that is no string", "{\"parameters\":0,\"list\":[{\"id\":1,\"name\":\"x\",\"units\":[2]}]}",
         "a unit is not a string"},
        {"a result no exit carries", "{\"result\":256}", "no exit status"},
        {"a second header", "{\"description\":1,\"kind\":\"component\"}", "a second header"},
        {"a step that is no text", "{\"step\":1}", "\"step\" is not a string"},
        {"a failure without its reason", "{\"error\":null,\"step\":\"load\"}", "\"error\" is not a string"},
        // The parser would recurse on the nesting; the reader ends it at the
        // bound, the line's object counting one.
        {"nested one past the bound", Nested(CDescriptionReader::kMaxNesting), "nested deeper than 64 levels"},
        {"nested a million deep", Nested(1000000), "nested deeper than 64 levels"},
    };
    const std::string before = kHeader + kSynthClass + "{\"reading\":0}\n";
    for (const SBadLine& c : cases) {
        SCOPED_TRACE(c.name);
        // The valid result after the bad line is there to show that reading does not resume behind
        // the cut.
        const std::string text = before + c.line + "\n{\"result\":0}\n";
        SPluginDescription outline;
        std::string error;
        // The offset returned is where the refused line begins, so everything before it still
        // counts as read.
        EXPECT_EQ(CDescriptionReader::Outline(text, &outline, &error), before.size());
        EXPECT_NE(error.find("line 4: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Some of the bad lines describe a class 1; a refused line must not leave a half-filled
        // class behind.
        EXPECT_EQ(outline.classes.size(), 1U);
        EXPECT_FALSE(outline.result);  // nothing after the cut is read
    }
}

TEST(DescriptionReader, ReadsNothingWithoutItsHeaderFirst)
{
    // In the first case the header is present but on the second line, which is too late. In the
    // others the first line is a header that is refused for its version or its kind.
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"no header", kSynthClass + kHeader, "does not begin with its header"},
        {"a later version", "{\"description\":2,\"kind\":\"component\"}\n" + kSynthClass, "version 2"},
        {"an unknown kind", "{\"description\":1,\"kind\":\"plain\"}\n", "unknown kind \"plain\""},
        {"no kind", "{\"description\":1}\n", "\"kind\" is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SPluginDescription outline;
        std::string error;
        EXPECT_EQ(CDescriptionReader::Outline(c.text, &outline, &error), 0U);
        EXPECT_NE(error.find("line 1: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A refused header must leave the outline as if nothing had begun, even where its
        // "description" member was readable.
        EXPECT_FALSE(outline.begun);
        EXPECT_TRUE(outline.classes.empty());
    }
}

TEST(DescriptionReader, ReadsParametersOnlyFromALineThatListsThem)
{
    // Two lines, which give the three offsets tried below: 0 is the header, a readable line but
    // without a list; the size of the text has no line after it; the size of the header is where
    // the parameter line begins.
    const std::string text = kHeader + kSynthParameters;
    std::string error;
    auto ignore = [](long long, std::string_view, const std::vector<std::string>&) {};
    EXPECT_FALSE(CDescriptionReader::ReadParameters(text, 0, ignore, &error));
    EXPECT_NE(error.find("lists no parameters"), std::string::npos) << error;
    EXPECT_FALSE(CDescriptionReader::ReadParameters(text, text.size(), ignore, &error));
    EXPECT_EQ(ParametersAt(text, kHeader.size()).size(), 2U);
}

}  // namespace
