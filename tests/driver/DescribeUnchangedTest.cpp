// Every example and test plug-in probed in both forms: the describing form
// answers the two-argument form's code, writes the same info file byte for
// byte, says the same on standard error, makes the same requests to an
// instrument, and describes the run as it went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DescriptionLines.h"
#include "TestSupport.h"

using namespace zoqtest;

namespace {

// The plug-ins' own logs, where they keep one.
std::string LogOf(const std::filesystem::path& bundle)
{
    for (const char* name : {"Contents/Resources/log", "Contents/Resources/fixture.log"}) {
        if (std::filesystem::exists(bundle / name)) {
            return ReadFile(bundle / name);
        }
    }
    return "";
}

// Built plug-ins under the plug-in folder. Left out: those that hang, and
// those that attack what runs them (the containment fixtures), which only
// the scanner's contained runs may start; CrashingEffect.zoq3, which crashes
// only in the describing form, has its own test.
const char* const kPlugins[] = {
    "examples/DuoSynth.zoq3",
    "examples/PocketSynth.bundle",
    "fixtures/LegacyMain.bundle",
    "fixtures/LegacyMacho.bundle",
    "fixtures/LegacyBoth.bundle",
    "fixtures/LegacyNone.bundle",
    "fixtures/LegacyUnresolved.bundle",
    "fixtures/component/Fixture.zoq3",
    "fixtures/component/FixtureModuleEntry.zoq3",
    "fixtures/component/FixtureBothEntries.zoq3",
    "fixtures/component/FixtureFactoryOnly.zoq3",
    "fixtures/component/FixtureNoFactory.zoq3",
    "fixtures/describe/MixedClasses.zoq3",
    "fixtures/describe/ThrowingEffect.zoq3",
    "fixtures/describe/LegacyEffect.bundle",
    "fixtures/describe/LegacyNeedsLibrary.bundle",
    "fixtures/scanner/ScanGood.bundle",
    "fixtures/scanner/ScanSlow.bundle",
    "fixtures/scanner/ScanBusy.bundle",
    "fixtures/scanner/ScanNotSynth.bundle",
    "fixtures/scanner/ScanCrash.bundle",
    "fixtures/scanner/ScanAbort.bundle",
    "fixtures/hostile/HostileCrash.bundle",
    "fixtures/hostile/HostileAbort.bundle",
    "fixtures/hostile/HostileAssert.bundle",
    "fixtures/hostile/HostileExit0.bundle",
    "fixtures/hostile/HostileExit1.bundle",
    "fixtures/hostile/HostileExit3.bundle",
    "fixtures/hostile/HostileMany.bundle",
};

TEST(DescribeUnchanged, EveryPluginGivesTheSameCodeFileAndRequests)
{
    for (const char* plugin : kPlugins) {
        SCOPED_TRACE(plugin);
        const std::string name = std::filesystem::path(plugin).filename().string();
        TempDir dir;
        std::filesystem::create_directories(dir / "two");
        std::filesystem::create_directories(dir / "described");
        CopyBundle(plugin, dir / "two" / name);
        CopyBundle(plugin, dir / "described" / name);
        const SProbeRun two = ProbePlugin(dir / "two" / name, dir / "two", false);
        const SProbeRun described = ProbePlugin(dir / "described" / name, dir / "described", true);

        EXPECT_EQ(described.run.exitCode, two.run.exitCode);
        EXPECT_EQ(described.run.signal, two.run.signal);
        EXPECT_EQ(described.wrote, two.wrote);
        EXPECT_EQ(described.info, two.info);
        const SDescription& d = described.description;
        EXPECT_TRUE(d.wellFormed) << d.text;
        EXPECT_FALSE(d.cut);
        ASSERT_FALSE(d.lines.empty());
        EXPECT_TRUE(d.lines.front().contains("description"));
        // Ended by the plug-in (a sanitizer's handler reports a crash and
        // exits): the streams hold its own words and the report's.
        if (two.run.signal != 0 || two.run.exitCode == 11 || two.run.err.find("Sanitizer") != std::string::npos) {
            continue;
        }
        // The same words, about a copy in another folder.
        std::string err = described.run.err;
        for (size_t at = err.find("/described/"); at != std::string::npos; at = err.find("/described/", at)) {
            err.replace(at, 11, "/two/");
        }
        EXPECT_EQ(err, two.run.err);
        EXPECT_TRUE(d.Ended()) << d.text;
        EXPECT_EQ(d.Result(), two.run.exitCode);
        // Classes that are no instruments are asked for more, after the
        // result; a plug-in without them is asked exactly the same.
        const int lastReading = static_cast<int>(d.lines.size()) - 1 - [&] {
            int back = 0;
            while (back < static_cast<int>(d.lines.size()) && !d.lines[d.lines.size() - 1 - back].contains("reading")) {
                ++back;
            }
            return back;
        }();
        if (lastReading < d.Position("result")) {
            EXPECT_EQ(LogOf(dir / "described" / name), LogOf(dir / "two" / name));
        }
    }
}

}  // namespace
