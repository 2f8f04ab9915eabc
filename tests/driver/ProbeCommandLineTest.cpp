// The built probe run as a user runs it: exit status, streams and the info
// file for each way a command line can go.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kUsage = "usage: zoqiinfo PLUGIN_PATH OUTPUT_PATH\n";
const std::string kEarlier = "earlier content\n";

std::string FixedRecord(const std::string& name)
{
    return "1\n" + name + "\n1\n10004202\nBypass\n0\n";
}

// Runs the probe and checks what it printed: nothing when it wrote its file
// (0 and 2), else one line on standard error saying why.
int Probe(const std::vector<std::string>& arguments, std::string* why = nullptr)
{
    const zoqtest::RunResult run = zoqtest::RunProbe(arguments);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "");
    if (run.exitCode == 0 || run.exitCode == 2) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.err.rfind("zoqiinfo: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    if (why != nullptr) {
        *why = run.err;
    }
    return run.exitCode;
}

TEST(ProbeCommandLine, MissingArgumentsPrintUsageAndAnswerFour)
{
    zoqtest::TempDir dir;
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {(dir / "Aurelia.bundle").string()}}) {
        SCOPED_TRACE(arguments.size());
        const zoqtest::RunResult run = zoqtest::RunProbe(arguments);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, kUsage);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Codes other than 0, 2 and 10 leave a file at the output path as it was.
TEST(ProbeCommandLine, RejectedPathsLeaveTheOutputUntouched)
{
    zoqtest::TempDir dir;
    const fs::path out = dir / "info.txt";
    zoqtest::WriteFile(out, kEarlier);
    const std::string noBaseName =
        "zoqiinfo: not probed: the path gives no base name (it is relative, or ends in \"/\")\n";
    const std::string noExtension = "zoqiinfo: the file name has no extension, so no reader takes it\n";
    const struct {
        std::string plugin;
        std::string output;
        int code;
        std::string why;
    } cases[] = {
        {"", out.string(), 4, "zoqiinfo: the plug-in path is empty\n"},
        {"/Library/Aurelia.bundle", "", 4, "zoqiinfo: the output path is empty\n"},
        {"", "", 4, "zoqiinfo: the output path is empty\n"},
        {"Aurelia.bundle", out.string(), 3, noBaseName},            // relative
        {"Plug-ins/Aurelia.bundle", out.string(), 3, noBaseName},   // relative with a folder
        {"/Library/Aurelia.bundle/", out.string(), 3, noBaseName},  // trailing slash: empty base name
        {"/", out.string(), 3, noBaseName},
        {":Aurelia.bundle", out.string(), 3, noBaseName},  // a colon start, but no slash
        {"/Library/grainverb.zoq3", out.string(), 3, "zoqiinfo: not probed: \"grainverb\" is on the ignore list\n"},
        {"/Library/Quadrant Tools 64.bundle", out.string(), 3,
         "zoqiinfo: not probed: \"Quadrant Tools 64\" is on the ignore list\n"},
        {"/Library/Cadenza.bundle", out.string(), 1, "zoqiinfo: not loaded: \"Cadenza\" is a listed instrument\n"},
        {"/Library/Solenne Player Free Edition.zoq3", out.string(), 1,
         "zoqiinfo: not loaded: \"Solenne Player Free Edition\" is a listed instrument\n"},
        {"/Library/Nimbus_x64", out.string(), 1, "zoqiinfo: not loaded: \"Nimbus_x64\" is a listed instrument\n"},
        {"/Library/Plug", out.string(), 7, noExtension},   // no extension
        {"/Library/Plug.", out.string(), 7, noExtension},  // a final dot is no extension
        {"/Library/.Plug", out.string(), 7, noExtension},  // nor is a leading one
        {"/Library/Plug.bundle/.", out.string(), 7, noExtension},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.plugin + "\" -> \"" + c.output + "\"");
        std::string why;
        EXPECT_EQ(Probe({c.plugin, c.output}, &why), c.code);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(zoqtest::ReadFile(out), kEarlier);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ProbeCommandLine, FixedRecordInstrumentsWriteSixLines)
{
    zoqtest::TempDir dir;
    const struct {
        std::string plugin;
        std::string name;
    } cases[] = {
        {"/Library/Aurelia.bundle", "Aurelia"}, {"/Library/Boreal", "Boreal"},     {"/Library/Boreal.", "Boreal"},
        {"/Library/Aurelia.ZOQ3", "Aurelia"},   {":Library/Boreal.dll", "Boreal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        const fs::path out = dir / "info.txt";
        zoqtest::WriteFile(out, std::string(500, 'x'));  // replaced, not appended to
        EXPECT_EQ(Probe({c.plugin, out.string()}), 2);
        EXPECT_EQ(zoqtest::ReadFile(out), FixedRecord(c.name));
    }
}

TEST(ProbeCommandLine, RelativeOutputPathIsUsedAsGiven)
{
    zoqtest::TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const int code = Probe({"/Library/Aurelia.bundle", "info.txt"});
    fs::current_path(previous);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(zoqtest::ReadFile(dir / "info.txt"), FixedRecord("Aurelia"));
}

TEST(ProbeCommandLine, FurtherArgumentsChangeNothing)
{
    zoqtest::TempDir dir;
    const fs::path out = dir / "info.txt";
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{""}, {"more"}, {"/Library/Boreal.bundle", "x", ""}}) {
        SCOPED_TRACE(extra.size());
        std::vector<std::string> fixed{"/Library/Aurelia.bundle", out.string()};
        fixed.insert(fixed.end(), extra.begin(), extra.end());
        EXPECT_EQ(Probe(fixed), 2);
        EXPECT_EQ(zoqtest::ReadFile(out), FixedRecord("Aurelia"));

        zoqtest::WriteFile(out, kEarlier);
        std::vector<std::string> ignored{"/Library/chorale.zoq3", out.string()};
        ignored.insert(ignored.end(), extra.begin(), extra.end());
        EXPECT_EQ(Probe(ignored), 3);
        EXPECT_EQ(zoqtest::ReadFile(out), kEarlier);
    }
}

TEST(ProbeCommandLine, UnwritableOutputAnswersTenAndLeavesNoFile)
{
    zoqtest::TempDir dir;
    EXPECT_EQ(Probe({"/Library/Aurelia.bundle", (dir / "missing" / "info.txt").string()}), 10);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::create_directory(dir / "folder");
    EXPECT_EQ(Probe({"/Library/Aurelia.bundle", (dir / "folder").string()}), 10);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A full device of the test's own, never the system's.
TEST(ProbeCommandLine, FullDeviceAnswersTenAndStaysADevice)
{
    zoqtest::TempDir dir;
    const fs::path full = dir / "full";
    if (!zoqtest::MakeMemoryDevice(full, zoqtest::EMemoryDevice::Full)) {
        GTEST_SKIP() << "this user cannot make a device node";
    }
    EXPECT_EQ(Probe({"/Library/Boreal.bundle", full.string()}), 10);
    struct stat device {};
    ASSERT_EQ(stat(full.c_str(), &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// Standard output named by a link (its own, or one of the user's) is written
// as the pipe it is, and the link stays where it was.
TEST(ProbeCommandLine, StandardOutputThroughALinkIsWritten)
{
    zoqtest::TempDir dir;
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    for (const fs::path& output : {fs::path("/dev/stdout"), dir / "stdout"}) {
        SCOPED_TRACE(output.string());
        const zoqtest::RunResult run = zoqtest::RunProbe({"/Library/Boreal.bundle", output.string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, FixedRecord("Boreal"));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
}

// The readers decide the codes of a plug-in they cannot open. The component
// reader answers 7 for a module that cannot be loaded, which shows that
// these names took the component route.
TEST(ProbeCommandLine, ComponentNamesReachTheComponentReader)
{
    zoqtest::TempDir dir;
    const fs::path out = dir / "info.txt";
    for (const std::string name : {"Plug.zoq3", "Plug.ZOQ3", "Plug.Zoq3", "Vireo.dll", "Vireo.DLL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Probe({(dir / "absent" / name).string(), out.string()}), 7);
        EXPECT_FALSE(fs::exists(out));
    }
}

// The legacy reader answers 5 for a bundle that is not there, where the
// component reader answers 7: a ".dll" of any other name, and any other
// extension of the one ".dll" instrument's name, take the legacy route.
TEST(ProbeCommandLine, OtherNamesReachTheLegacyReader)
{
    zoqtest::TempDir dir;
    const fs::path out = dir / "info.txt";
    for (const std::string name :
         {"Plug.dll", "vireo.dll", "Vireo.dll.bundle", "Vireo.bundle", "Vireo.zoq", "Plug.bundle", "Plug.txt"}) {
        SCOPED_TRACE(name);
        const int code = Probe({(dir / "absent" / name).string(), out.string()});
        EXPECT_NE(code, 0);
        EXPECT_NE(code, 2);
        EXPECT_EQ(code, 5);
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
