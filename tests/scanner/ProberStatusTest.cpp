// The status the scanner gives a plug-in follows from how its probe ended and
// what the probe left in the info file: every result code, codes the probe
// never gives, codes of the name rules for a name without a rule, a crash, a
// time-out, and each way an info file can be missing or unreadable. A
// stand-in probe (FakeProbe.sh) ends as each case says. A plug-in that a name
// rule decides gets the probe's answer without a process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "LauncherTestSupport.h"
#include "TestSupport.h"
#include "scanner/CProber.h"

namespace {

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
    // Whatever the probe left at the info file's path is gone.
    EXPECT_TRUE(fs::is_empty(work));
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
    {"FolderInsteadOfAFile", "0", "directory", "", EProbeStatus::UnreadableInfo, 0, ""},
    {"FifoInsteadOfAFile", "0", "fifo", "", EProbeStatus::UnreadableInfo, 0, "a FIFO"},
    {"LinkToADeviceInsteadOfAFile", "0", "zero", "", EProbeStatus::UnreadableInfo, 0, "a link"},
    // The plug-in ended the process (exit() while its code ran).
    {"PluginExited", "11", "none", "", EProbeStatus::Exited, 11},
    // Ends without an exit code.
    {"Crash", "crash", "file", kValid, EProbeStatus::Crashed, std::nullopt},
    {"Hang", "hang", "none", "", EProbeStatus::TimedOut, std::nullopt, "killed after 300 ms", false, milliseconds(300)},
};

INSTANTIATE_TEST_SUITE_P(Ends, ProberStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProberStatusStart, AProbeThatCannotStartFails)
{
    zoqtest::TempDir dir;
    const CProber prober(dir / "no-such-probe", dir.path(), milliseconds(10000), Launcher());
    const SProbeResult result = prober.Probe({(dir / "Synth.zoq3").string(), EPluginKind::Legacy}, 1);
    EXPECT_EQ(NameOf(result.status), "failed");
    EXPECT_FALSE(result.exitCode);
    EXPECT_NE(result.error.find("no-such-probe"), std::string::npos) << result.error;
    EXPECT_TRUE(fs::is_empty(dir.path()));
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
