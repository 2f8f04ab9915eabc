// The describing form on plug-ins that misbehave: a class that is no
// instrument and crashes or throws cannot cost the instruments their info
// file and result, and a plug-in that dies keeps every line written before.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "DescriptionLines.h"
#include "TestSupport.h"

using namespace zoqtest;
using json = nlohmann::json;

namespace {

// The effect class is listed first; its controller crashes when asked for
// its parameters. The two-argument form never touches it.
TEST(DescribeHostile, AnEffectWhoseControllerCrashesKeepsTheInstrumentsFileAndResult)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "two");
    std::filesystem::create_directories(dir / "described");
    CopyBundle("fixtures/describe/CrashingEffect.zoq3", dir / "two" / "Crash.zoq3");
    CopyBundle("fixtures/describe/CrashingEffect.zoq3", dir / "described" / "Crash.zoq3");
    const SProbeRun two = ProbePlugin(dir / "two" / "Crash.zoq3", dir / "two", false);
    ASSERT_EQ(two.run.exitCode, 0) << two.run.err;
    EXPECT_EQ(two.info, "1\nSynth\n2\n4201\nCutoff\n0\n4202\nVolume\n0\n");
    EXPECT_FALSE(ModuleLog(dir / "two" / "Crash.zoq3").has("instantiate Echo IComponent 0"));

    const SProbeRun described = ProbePlugin(dir / "described" / "Crash.zoq3", dir / "described", true);
    EXPECT_TRUE(DiedOf(described.run, SIGSEGV, "SEGV")) << described.run.exitCode << " " << described.run.err;
    EXPECT_TRUE(ModuleLog(dir / "described" / "Crash.zoq3").has("crash controller:EchoCtl#3 numberOfParameters"));
    EXPECT_TRUE(described.wrote);
    EXPECT_EQ(described.info, two.info);
    const SDescription& d = described.description;
    EXPECT_TRUE(d.wellFormed) << d.text;
    EXPECT_EQ(d.Result(), 0);
    EXPECT_FALSE(d.Ended());
    // The last complete line names the class it died in.
    ASSERT_FALSE(d.lines.empty());
    EXPECT_EQ(d.lines.back(), (json{{"reading", 0}}));
    EXPECT_EQ(d.With("parameters").size(), 1u);
    EXPECT_EQ(d.With("parameters")[0]["parameters"], 1);
}

// A throw ends the reading of its own class; the next class is read, the
// module ends as it should and the probe answers its result.
TEST(DescribeHostile, AnEffectThatThrowsIsToldAndTheNextClassRead)
{
    TempDir dir;
    CopyBundle("fixtures/describe/ThrowingEffect.zoq3", dir / "Throw.zoq3");
    const SProbeRun described = ProbePlugin(dir / "Throw.zoq3", dir.path(), true);
    EXPECT_EQ(described.run.exitCode, 0) << described.run.err;
    EXPECT_EQ(described.run.err, "");
    EXPECT_EQ(described.info, "1\nSynth\n1\n4201\nCutoff\n0\n");
    const SDescription& d = described.description;
    EXPECT_EQ(d.With("failed"), (std::vector<json>{{{"failed", 0},
                                                    {"step", "exception"},
                                                    {"error", "the class's code threw an exception: fixture throws "
                                                              "in parameterInfoAt"}}}));
    ASSERT_EQ(d.With("parameters").size(), 2u);
    EXPECT_EQ(d.With("parameters")[1],
              (json{{"parameters", 2}, {"list", {{{"id", 4201}, {"name", "Depth"}, {"units", json::array()}}}}}));
    EXPECT_LT(d.Position("result"), d.Position("failed"));
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(ModuleLog(dir / "Throw.zoq3").Leftovers(), "");
}

// What the plug-in writes before it aborts stays on the probe's standard
// error; the description shows the step it died in.
TEST(DescribeHostile, APluginThatComplainsAndAbortsKeepsItsMessage)
{
    TempDir dir;
    CopyBundle("fixtures/hostile/HostileAssert.bundle", dir / "HostileAssert.bundle");
    const std::string message = "HostileAssert: ZOQPluginMain: Assertion `voices > 0' failed.\n";
    for (bool describe : {false, true}) {
        SCOPED_TRACE(describe);
        const SProbeRun probe = ProbePlugin(dir / "HostileAssert.bundle", dir.path(), describe);
        EXPECT_TRUE(DiedOf(probe.run, SIGABRT, "ABRT")) << probe.run.exitCode << " " << probe.run.err;
        EXPECT_EQ(probe.run.err.rfind(message, 0), 0u) << probe.run.err;
        EXPECT_FALSE(probe.wrote);
        if (describe) {
            EXPECT_EQ(probe.description.lines,
                      (std::vector<json>{
                          {{"description", 1}, {"kind", "legacy"}}, {{"step", "load"}}, {{"step", "instance"}}}));
            EXPECT_FALSE(probe.description.cut);
        }
    }
}

// A list far larger than the pieces it is written in arrives whole, on one
// line, before the result.
TEST(DescribeHostile, AListOfMillionsArrivesWholeOnOneLine)
{
    TempDir dir;
    CopyBundle("fixtures/hostile/HostileMany.bundle", dir / "HostileMany.bundle");
    const SProbeRun probe = ProbePlugin(dir / "HostileMany.bundle", dir.path(), true);
    ASSERT_EQ(probe.run.exitCode, 0) << probe.run.err;
    const SDescription& d = probe.description;
    EXPECT_TRUE(d.wellFormed);
    const int large = d.Position("large");
    ASSERT_GE(large, 0);
    EXPECT_EQ(d.lines[static_cast<size_t>(large) - 1], (json{{"reading", 0}}));
    EXPECT_LT(large, d.Position("result"));
    const std::string& text = d.text;
    const size_t begin = text.find("{\"parameters\":0,\"list\":[");
    ASSERT_NE(begin, std::string::npos);
    size_t count = 0;
    for (size_t at = text.find("{\"id\":", begin); at != std::string::npos; at = text.find("{\"id\":", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2000001u);
    EXPECT_NE(text.find("{\"id\":2004200,\"name\":\"P1999999\",\"units\":[]}]}\n"), std::string::npos);
}

}  // namespace
