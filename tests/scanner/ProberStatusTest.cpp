// The status the scanner gives a plug-in follows from how its probe ended and
// what the probe left in the info file: every result code, codes the probe
// never gives, codes of the name rules for a name without a rule, a crash, a
// time-out, and each way an info file can be missing or unreadable; and the
// result code a probe's description holds where the probe ended otherwise
// after writing it, which the class it was reading then pays for alone. A
// stand-in probe (FakeProbe.sh) ends as each case says. A plug-in that a name
// rule decides gets the probe's answer without a process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LauncherTestSupport.h"
#include "TestSupport.h"
#include "scanner/CProber.h"
#include "scanner/document/CDescriptionReader.h"

namespace {

// The work folder holds nothing but the slots' scratch folders, kept empty
// for their next probes.
void ExpectOnlyEmptyScratchFolders(const std::filesystem::path& work)
{
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        EXPECT_TRUE(entry.is_directory() && std::filesystem::is_empty(entry.path())) << entry.path();
    }
}

using std::chrono::milliseconds;
namespace fs = std::filesystem;

struct StatusCase {
    const char* name;
    const char* end;     // the exit code, "crash" or "hang"
    const char* output;  // what the probe leaves: "none", "directory" or "file"
    std::string info;    // with "file": the info file's content
    EProbeStatus status;
    std::optional<int> exitCode;
    const char* error = nullptr;  // a part of the reason; "" any reason; null none
    bool keepsInfo = false;       // the result holds `info` as it stands
    milliseconds limit{10000};
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kValid = "1\nSynth\n1\n4201\nCutoff\n1\nOsc\n";

// The probes' start, as a scan prepares it.
const CProbeLauncher& Launcher()
{
    static CProbeLauncher launcher;
    static bool prepared = [] {
        SContainment held;
        std::string error;
        bool ready = launcher.Prepare(launchtest::Options(launchtest::EContainment::Auto), &held, &error);
        EXPECT_TRUE(ready) << error;
        return ready;
    }();
    (void)prepared;
    return launcher;
}

SProbeResult ProbeWithFake(const StatusCase& c, const fs::path& workFolder, const fs::path& plugin)
{
    zoqtest::WriteFile(plugin, std::string(c.end) + "\n" + c.output + "\n" + c.info);
    const CProber prober(zoqtest::SourceDir() / "tests/scanner/FakeProbe.sh", workFolder, c.limit, Launcher());
    return prober.Probe({plugin.string(), EPluginKind::Component}, 7);
}

// The description of a module of an instrument and an effect, up to the
// probe's result line, as FakeProbe.sh leaves it.
const std::string kHeader = "{\"description\":1,\"kind\":\"component\"}\n";
const std::string kClasses =
    "{\"class\":0,\"id\":\"5A4F51C0FFEE0001\",\"category\":\"Audio Module Class\",\"subCategories\":\"Instrument\","
    "\"name\":\"Synth\",\"instrument\":true}\n"
    "{\"class\":1,\"id\":\"5A4F51C0FFEE0002\",\"category\":\"Audio Module Class\",\"subCategories\":\"Fx\","
    "\"name\":\"Chorus \u00e9\",\"instrument\":false}\n";
const std::string kInstrumentRead =
    "{\"reading\":0}\n{\"parameters\":0,\"list\":[{\"id\":4201,\"name\":\"Cutoff\",\"units\":[\"Osc\"]}]}\n";

class ProberStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ProberStatus, FollowsTheExitAndTheInfoFile)
{
    const StatusCase& c = GetParam();
    zoqtest::TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directory(work);
    const fs::path plugin = dir / "Synth.zoq3";
    const SProbeResult result = ProbeWithFake(c, work, plugin);

    EXPECT_EQ(NameOf(result.status), NameOf(c.status));
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.error == nullptr) {
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_FALSE(result.error.empty());
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    EXPECT_EQ(result.info, c.keepsInfo ? c.info : "");
    EXPECT_EQ(result.signal, std::string(c.end) == "crash" ? "SIGSEGV" : "");
    EXPECT_EQ(result.path, plugin.string());
    EXPECT_EQ(result.kind, EPluginKind::Component);
    // Whatever the probe left is gone.
    ExpectOnlyEmptyScratchFolders(work);
}

// What the scanner says of a name-rule code for a plug-in without the rule.
const char kNoReason[] = "gives no reason for";

const StatusCase kCases[] = {
    // Codes that need no info file, with none written.
    {"Success", "0", "none", "", EProbeStatus::Probed, 0},
    // The name rules were applied before the probe: their codes are no
    // answer for a name without a rule, whatever comes with them.
    {"Listed", "1", "none", "", EProbeStatus::Exited, 1, kNoReason},
    {"Ignored", "3", "none", "", EProbeStatus::Exited, 3, kNoReason},
    {"ListedWithAFile", "1", "file", kValid, EProbeStatus::Exited, 1, kNoReason},
    {"FixedRecord", "2", "file", "1\nSynth\n1\n10004202\nBypass\n0\n", EProbeStatus::Exited, 2, kNoReason},
    {"FixedRecordWithoutAFile", "2", "none", "", EProbeStatus::Exited, 2, kNoReason},
    {"EmptyFixedRecord", "2", "file", "", EProbeStatus::Exited, 2, kNoReason},
    {"BadArguments", "4", "none", "", EProbeStatus::Failed, 4, "answered 4"},
    {"CannotLoad", "5", "none", "", EProbeStatus::CannotLoad, 5},
    {"NoEntry", "6", "none", "", EProbeStatus::CannotLoad, 6},
    {"NoInstance", "7", "none", "", EProbeStatus::CannotLoad, 7},
    {"NotInstrument", "8", "none", "", EProbeStatus::NotInstrument, 8},
    {"NoRuleIsNeverAnExit", "9", "none", "", EProbeStatus::Failed, 9, "answered 9"},
    {"WriteFailed", "10", "none", "", EProbeStatus::InfoNotWritten, 10},
    {"UnknownCode", "42", "none", "", EProbeStatus::Failed, 42, "answered 42"},
    {"HighestCode", "255", "none", "", EProbeStatus::Failed, 255, "answered 255"},
    // A file next to a code that writes none is not read.
    {"NotInstrumentWithAFile", "8", "file", kValid, EProbeStatus::NotInstrument, 8},
    {"WriteFailedWithAFile", "10", "file", kValid, EProbeStatus::InfoNotWritten, 10},
    // The code that comes with a file: the file's text is kept as it is.
    {"SuccessWithAFile", "0", "file", kValid, EProbeStatus::Probed, 0, nullptr, true},
    {"SuccessWithTwoInstruments", "0", "file", "2\nSynth\n0\nPads\n1\n-5\nWarmth\n2\nVoice\n\n", EProbeStatus::Probed,
     0, nullptr, true},
    // Files that cannot be read back.
    {"EmptyFile", "0", "file", "", EProbeStatus::UnreadableInfo, 0, ""},
    {"CutShort", "0", "file", "1\nSynth\n1\n4201\nCut", EProbeStatus::UnreadableInfo, 0, ""},
    {"FewerParametersThanCounted", "0", "file", "1\nSynth\n2\n4201\nCutoff\n0\n", EProbeStatus::UnreadableInfo, 0, ""},
    {"CountNotANumber", "0", "file", "one\nSynth\n0\n", EProbeStatus::UnreadableInfo, 0, ""},
    {"NoInstruments", "0", "file", "0\n", EProbeStatus::UnreadableInfo, 0, ""},
    {"TextAfterTheLastInstrument", "0", "file", kValid + "more\n", EProbeStatus::UnreadableInfo, 0, ""},
    {"NameWithAControlByte", "0", "file", "1\nSy\tnth\n0\n", EProbeStatus::UnreadableInfo, 0, ""},
    // The probe writes to a file only it holds: one that puts a folder, a
    // FIFO or a device behind its descriptor instead has written nothing,
    // and the scanner reads its own file, never what the probe put there.
    {"FolderBehindTheDescriptor", "0", "directory", "", EProbeStatus::Probed, 0},
    {"FifoBehindTheDescriptor", "0", "fifo", "", EProbeStatus::Probed, 0},
    {"DeviceBehindTheDescriptor", "0", "zero", "", EProbeStatus::Probed, 0},
    // The plug-in ended the process (exit() while its code ran).
    {"PluginExited", "11", "none", "", EProbeStatus::Exited, 11},
    // Ends without an exit code.
    {"Crash", "crash", "file", kValid, EProbeStatus::Crashed, std::nullopt},
    {"Hang", "hang", "none", "", EProbeStatus::TimedOut, std::nullopt, "killed after 300 ms", false, milliseconds(300)},
};

INSTANTIATE_TEST_SUITE_P(Ends, ProberStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DescribedCase {
    StatusCase end;              // how the probe ends, and the result expected
    std::string description;     // what it leaves as its description
    std::string kept;            // the description the result keeps, before any failure the scanner adds
    long long failedClass = -1;  // the class the scanner fails, if any
    std::string errors{};        // what the probe writes to its standard error
    std::string output{};        // ... and to its standard output
};

void PrintTo(const DescribedCase& c, std::ostream* os)
{
    *os << c.end.name;
}

class ProberDescription : public ::testing::TestWithParam<DescribedCase> {};

TEST_P(ProberDescription, TakesTheResultItHoldsAndFailsTheClassLeftUnread)
{
    const DescribedCase& c = GetParam();
    zoqtest::TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directory(work);
    const fs::path plugin = dir / "Module.zoq3";
    zoqtest::WriteFile(plugin.string() + ".description", c.description);
    zoqtest::WriteFile(plugin.string() + ".stderr", c.errors);
    zoqtest::WriteFile(plugin.string() + ".stdout", c.output);
    const SProbeResult result = ProbeWithFake(c.end, work, plugin);
    EXPECT_EQ(result.standardError, c.errors);
    EXPECT_EQ(result.standardOutput, c.output);

    EXPECT_EQ(NameOf(result.status), NameOf(c.end.status));
    EXPECT_EQ(result.exitCode, c.end.exitCode);
    EXPECT_EQ(result.info, c.end.keepsInfo ? c.end.info : "");
    EXPECT_EQ(result.signal, c.end.status == EProbeStatus::Crashed ? "SIGSEGV" : "");
    if (c.end.error == nullptr) {
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_NE(result.error.find(c.end.error), std::string::npos) << result.error;
    }
    ASSERT_EQ(result.description.substr(0, c.kept.size()), c.kept);
    SPluginDescription outline;
    std::string error;
    EXPECT_EQ(CDescriptionReader::Outline(result.description, &outline, &error), result.description.size());
    EXPECT_EQ(error, "");
    for (const auto& described : outline.classes) {
        SCOPED_TRACE(described.index);
        const auto& failure = described.parameters.failure;
        EXPECT_EQ(failure.has_value(), described.index == c.failedClass);
        if (failure) {
            EXPECT_EQ(failure->step, CProber::kUnfinishedStep);
            EXPECT_NE(failure->error.find(c.end.status == EProbeStatus::TimedOut ? "killed after" : "the p"),
                      std::string::npos)
                << failure->error;
        }
    }
    if (c.failedClass < 0) {
        EXPECT_EQ(result.description, c.kept);
    }
    ExpectOnlyEmptyScratchFolders(work);
}

const std::string kBeforeResult = kHeader + kClasses + kInstrumentRead;
const std::string kThroughResult = kBeforeResult + "{\"result\":0}\n{\"reading\":1}\n";
const std::string kNotInstrument = kHeader + kClasses + "{\"result\":8}\n{\"reading\":1}\n";
const std::string kProbeSaysWhy =
    "{\"step\":\"load\"}\n{\"error\":\"cannot load: libgone.so.3: cannot open shared object file\",\"step\":\"load\"}\n"
    "{\"result\":5}\n{\"end\":true}\n";
const char kEffectNamed[] = "while it read the parameters of class 1 (\"Chorus \u00e9\")";

// Made one case at a time: GCC 12 misreads one list of so many nested
// strings as a use of uninitialised ones.
std::vector<DescribedCase> DescribedCases()
{
    std::vector<DescribedCase> cases;
    auto add = [&cases](StatusCase end, std::string description, std::string kept, long long failedClass = -1,
                        std::string errors = "", std::string output = "") {
        cases.push_back({std::move(end), std::move(description), std::move(kept), failedClass, std::move(errors),
                         std::move(output)});
    };
    // The effect read after the result fails; the instrument stands.
    add({"EffectCrashesAfterTheResult", "crash", "file", kValid, EProbeStatus::Probed, 0, kEffectNamed, true},
        kThroughResult, kThroughResult, 1);
    add({"EffectHangsAfterTheResult", "hang", "file", kValid, EProbeStatus::Probed, 0, kEffectNamed, true,
         milliseconds(300)},
        kThroughResult, kThroughResult, 1);
    add({"PluginEndsTheProcessInAnEffect", "11", "none", "", EProbeStatus::NotInstrument, 8,
         "the plug-in ended the probe's process while it read the parameters of class 1"},
        kNotInstrument, kNotInstrument, 1);
    // Between the classes: nothing was being read.
    add({"CrashAfterEveryClass", "crash", "file", kValid, EProbeStatus::Probed, 0,
         "ended by SIGSEGV after it wrote its result", true},
        kBeforeResult + "{\"result\":0}\n", kBeforeResult + "{\"result\":0}\n");
    // Before the result, the instrument it was reading costs the plug-in.
    add({"InstrumentCrashes", "crash", "file", kValid, EProbeStatus::Crashed, std::nullopt,
         "ended by SIGSEGV while it read the parameters of class 0 (\"Synth\")"},
        kHeader + kClasses + "{\"reading\":0}\n{\"parameters\":0,\"li", kHeader + kClasses + "{\"reading\":0}\n", 0);
    add({"InstrumentHangs", "hang", "none", "", EProbeStatus::TimedOut, std::nullopt,
         "killed after 300 ms while it read the parameters of class 0", false, milliseconds(300)},
        kHeader + kClasses + "{\"reading\":0}\n", kHeader + kClasses + "{\"reading\":0}\n", 0);
    // Outside the classes the step the probe was at says where it ended.
    add({"CrashInAStep", "crash", "none", "", EProbeStatus::Crashed, std::nullopt,
         "the probe was ended by SIGSEGV at its step \"load\""},
        kHeader + "{\"step\":\"load\"}\n", kHeader + "{\"step\":\"load\"}\n");
    // Where the probe says why, its line is the reason.
    add({"TheProbeSaysWhy", "5", "none", "", EProbeStatus::CannotLoad, 5,
         "zoqiinfo: cannot load: libgone.so.3: cannot open shared object file"},
        kHeader + kProbeSaysWhy, kHeader + kProbeSaysWhy);
    // Its line on its standard error, among the plug-in's own writes, comes
    // first; the plug-in's writes alone are no reason.
    add({"TheProbeSaysWhyOnItsStandardError", "5", "none", "", EProbeStatus::CannotLoad, 5,
         "zoqiinfo: no instance: the entry answered null"},
        kHeader + kProbeSaysWhy, kHeader + kProbeSaysWhy, -1,
        "plug-in noise\nzoqiinfo: no instance: the entry answered null\r\nmore noise, no line feed",
        "hello from the plug-in\n");
    add({"APluginThatAbortsAfterItsMessage", "crash", "none", "", EProbeStatus::Crashed, std::nullopt}, kHeader,
        kHeader, -1, "synth.c:12: Voice: Assertion `voices > 0' failed.\nzoqiinfo:\n");
    // A result that the exit agrees with, the description whole.
    add({"Described", "0", "file", kValid, EProbeStatus::Probed, 0, nullptr, true},
        kThroughResult + "{\"parameters\":1,\"list\":[]}\n{\"end\":true}\n",
        kThroughResult + "{\"parameters\":1,\"list\":[]}\n{\"end\":true}\n");
    // What cannot be read of a description costs it the rest, not the result.
    add({"DescriptionCutShort", "8", "none", "", EProbeStatus::NotInstrument, 8}, kHeader + kClasses + "{\"resu",
        kHeader + kClasses);
    add({"DescriptionWithABadLine", "0", "file", kValid, EProbeStatus::Probed, 0,
         "the probe's description is unreadable from its line 3: not JSON", true},
        kHeader + kClasses.substr(0, kClasses.find('\n') + 1) + "{class}\n" + kInstrumentRead,
        kHeader + kClasses.substr(0, kClasses.find('\n') + 1));
    add({"NoDescription", "0", "file", kValid, EProbeStatus::Probed, 0, "the probe wrote no description", true}, "",
        "");
    // The reason of the result's own stands beside the description's.
    add({"NoDescriptionAndAnEmptyInfoFile", "0", "file", "", EProbeStatus::UnreadableInfo, 0, "the file is empty"}, "",
        "");
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Described, ProberDescription, ::testing::ValuesIn(DescribedCases()),
                         [](const auto& info) { return std::string(info.param.end.name); });

TEST(ProberStatusStart, AProbeThatCannotStartFails)
{
    zoqtest::TempDir dir;
    const CProber prober(dir / "no-such-probe", dir.path(), milliseconds(10000), Launcher());
    const SProbeResult result = prober.Probe({(dir / "Synth.zoq3").string(), EPluginKind::Legacy}, 1);
    EXPECT_EQ(NameOf(result.status), "failed");
    EXPECT_FALSE(result.exitCode);
    EXPECT_NE(result.error.find("no-such-probe"), std::string::npos) << result.error;
    EXPECT_TRUE(fs::is_empty(dir / "1"));  // the slot's scratch folder, kept for its next probe
}

// A listed, an ignored and a fixed-record name, each as a bundle that would
// crash the probe: the probe is never started, and each gets what the real
// probe answers for it, the fixed record's text byte for byte.
TEST(ProberStatusNameRules, AreAnsweredWithoutAProcess)
{
    struct RuleCase {
        const char* name;
        EProbeStatus status;
        int exitCode;
    };
    const RuleCase cases[] = {
        {"Cadenza.bundle", EProbeStatus::Listed, 1},
        {"grainverb.bundle", EProbeStatus::Ignored, 3},
        {"Aurelia.bundle", EProbeStatus::Probed, 2},
    };
    zoqtest::TempDir dir;
    const fs::path called = dir / "called";
    const fs::path probe = dir / "probe.sh";
    zoqtest::WriteFile(probe, "#!/bin/sh\necho \"$1\" >> '" + called.string() + "'\nkill -SEGV $$\n");
    fs::permissions(probe, fs::perms::owner_all);
    const CProber prober(probe, dir.path(), milliseconds(10000), Launcher());
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path plugin = dir / c.name;
        fs::create_directory(plugin);
        const SProbeResult result = prober.Probe({plugin.string(), EPluginKind::Legacy}, 1);
        EXPECT_EQ(NameOf(result.status), NameOf(c.status));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.duration.count(), 0);
        EXPECT_EQ(result.error, "");

        const fs::path written = dir / "written.info";
        const auto run = zoqtest::RunProbe({plugin.string(), written.string()});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(result.info, fs::exists(written) ? zoqtest::ReadFile(written) : "");
        fs::remove(written);
    }
    EXPECT_FALSE(fs::exists(called)) << zoqtest::ReadFile(called);
}

}  // namespace
