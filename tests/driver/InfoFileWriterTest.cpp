// The info file is the probe's only product: its exact format, names that
// cannot break it, and no cut or stale file when it cannot be written.
#include "driver/CZOQiInfoFinder.h"
#include "driver/ParameterIds.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "driver/CInfoFile.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

SZOQiParameterInfo Parameter(int32_t id, const std::string& name, std::vector<std::string> units = {})
{
    SZOQiParameterInfo parameter;
    parameter.id = id;
    parameter.name = name;
    parameter.unitNames = std::move(units);
    return parameter;
}

SZOQiInfo Instrument(const std::string& name, std::vector<SZOQiParameterInfo> parameters = {})
{
    SZOQiInfo instrument;
    instrument.name = name;
    instrument.parameters = std::move(parameters);
    return instrument;
}

TEST(InfoFileWriter, WritesEveryRecordInOrder)
{
    zoqtest::TempDir dir;
    CZOQiInfoFinder finder((dir / "info.txt").string());
    finder.Instruments() = {
        Instrument("Synth", {Parameter(kBypassParameterId, "Bypass"), Parameter(4201, "Cutoff")}),
        Instrument("Empty"),
        Instrument("Layers", {Parameter(4201, "Cutoff", {"Voice", "Filter"}), Parameter(-2147479447, ""),
                              Parameter(99999999, "Last", {""})}),
    };
    EXPECT_TRUE(finder.OutputZOQiInfo());
    EXPECT_EQ(zoqtest::ReadFile(dir / "info.txt"),
              "3\n"
              "Synth\n2\n10004202\nBypass\n0\n4201\nCutoff\n0\n"
              "Empty\n0\n"
              "Layers\n3\n4201\nCutoff\n2\nVoice\nFilter\n-2147479447\n\n0\n99999999\nLast\n1\n\n");
    // Formatted in memory, the same bytes.
    EXPECT_EQ(CInfoFile::Format(&finder.Instruments()), zoqtest::ReadFile(dir / "info.txt"));

    // The one reader of the format gives back exactly what was written.
    CInfoFile reader;
    SZOQiInfoList readBack;
    ASSERT_TRUE(reader.Parse(zoqtest::ReadFile(dir / "info.txt"), &readBack)) << reader.Error();
    ASSERT_EQ(readBack.size(), finder.Instruments().size());
    for (size_t i = 0; i < readBack.size(); ++i) {
        const SZOQiInfo& written = finder.Instruments()[i];
        EXPECT_EQ(readBack[i].name, written.name);
        ASSERT_EQ(readBack[i].parameters.size(), written.parameters.size());
        for (size_t j = 0; j < written.parameters.size(); ++j) {
            EXPECT_EQ(readBack[i].parameters[j].id, written.parameters[j].id);
            EXPECT_EQ(readBack[i].parameters[j].name, written.parameters[j].name);
            EXPECT_EQ(readBack[i].parameters[j].unitNames, written.parameters[j].unitNames);
        }
    }
}

TEST(InfoFileWriter, ReplacesUnusableBytesInEveryNameInPlace)
{
    zoqtest::TempDir dir;
    CZOQiInfoFinder finder((dir / "info.txt").string());
    const char dirtyBytes[] = "a\tb\nc\rd\x7f"
                              "e\x80"
                              "f\xff"
                              "g\0h\x1fi\xC3\xA9";
    const std::string dirty(dirtyBytes, sizeof dirtyBytes - 1);
    const std::string clean = "a b c d e f g h i  ";
    ASSERT_EQ(dirty.size(), clean.size());
    finder.Instruments() = {Instrument(dirty, {Parameter(4201, dirty, {dirty})})};
    EXPECT_TRUE(finder.OutputZOQiInfo());
    EXPECT_EQ(zoqtest::ReadFile(dir / "info.txt"), "1\n" + clean + "\n1\n4201\n" + clean + "\n1\n" + clean + "\n");
    SZOQiInfoList again = {Instrument(dirty, {Parameter(4201, dirty, {dirty})})};
    EXPECT_EQ(CInfoFile::Format(&again), zoqtest::ReadFile(dir / "info.txt"));
    EXPECT_EQ(again[0].parameters[0].unitNames[0], clean);
    EXPECT_EQ(CInfoFile::Format(nullptr), "");
    EXPECT_EQ(finder.Instruments()[0].name, clean);
    EXPECT_EQ(finder.Instruments()[0].parameters[0].name, clean);
    EXPECT_EQ(finder.Instruments()[0].parameters[0].unitNames[0], clean);
}

TEST(InfoFileWriter, ReplaceUnusableLettersKeepsPrintableBytes)
{
    const CZOQiInfoFinder finder("/unused");
    std::string printable;
    for (int byte = 0x20; byte <= 0x7e; ++byte) {
        printable.push_back(static_cast<char>(byte));
    }
    std::string text = printable;
    finder.ReplaceUnusableLetters(&text);
    EXPECT_EQ(text, printable);
    finder.ReplaceUnusableLetters(nullptr);
}

TEST(InfoFileWriter, LongNamesAreWrittenWhole)
{
    for (const std::size_t length : {254u, 255u, 256u, 300u, 70000u}) {
        SCOPED_TRACE(length);
        zoqtest::TempDir dir;
        CZOQiInfoFinder finder((dir / "info.txt").string());
        const std::string name(length, 'n');
        const std::string unit(length, 'u');
        finder.Instruments() = {Instrument(name, {Parameter(4201, name, {unit})})};
        EXPECT_TRUE(finder.OutputZOQiInfo());
        EXPECT_EQ(zoqtest::ReadFile(dir / "info.txt"), "1\n" + name + "\n1\n4201\n" + name + "\n1\n" + unit + "\n");
    }
}

TEST(InfoFileWriter, EmptyListTouchesNothing)
{
    zoqtest::TempDir dir;
    CZOQiInfoFinder absent((dir / "absent.txt").string());
    EXPECT_TRUE(absent.OutputZOQiInfo());
    EXPECT_FALSE(fs::exists(dir / "absent.txt"));

    zoqtest::WriteFile(dir / "kept.txt", "earlier content\n");
    CZOQiInfoFinder present((dir / "kept.txt").string());
    EXPECT_TRUE(present.OutputZOQiInfo());
    EXPECT_EQ(zoqtest::ReadFile(dir / "kept.txt"), "earlier content\n");
}

TEST(InfoFileWriter, ReplacesAnExistingFile)
{
    zoqtest::TempDir dir;
    zoqtest::WriteFile(dir / "info.txt", std::string(1000, 'x'));
    CZOQiInfoFinder finder((dir / "info.txt").string());
    finder.Instruments() = {Instrument("Synth")};
    EXPECT_TRUE(finder.OutputZOQiInfo());
    EXPECT_EQ(zoqtest::ReadFile(dir / "info.txt"), "1\nSynth\n0\n");
}

TEST(InfoFileWriter, FailsWhenTheFileCannotBeOpened)
{
    zoqtest::TempDir dir;
    fs::create_directory(dir / "folder");
    for (const fs::path& target : {dir / "missing" / "info.txt", dir / "folder"}) {
        SCOPED_TRACE(target.string());
        CZOQiInfoFinder finder(target.string());
        finder.Instruments() = {Instrument("Synth")};
        EXPECT_FALSE(finder.OutputZOQiInfo());
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));

    CZOQiInfoFinder noPath("");
    noPath.Instruments() = {Instrument("Synth")};
    EXPECT_FALSE(noPath.OutputZOQiInfo());
}

// A full device of the test's own, never the system's.
TEST(InfoFileWriter, FullDeviceFailsAndIsLeftInPlace)
{
    zoqtest::TempDir dir;
    const fs::path full = dir / "full";
    if (!zoqtest::MakeMemoryDevice(full, zoqtest::EMemoryDevice::Full)) {
        GTEST_SKIP() << "this user cannot make a device node";
    }
    struct stat before {};
    ASSERT_EQ(stat(full.c_str(), &before), 0);
    CZOQiInfoFinder finder(full.string());
    finder.Instruments() = {Instrument("Synth", {Parameter(kBypassParameterId, "Bypass")})};
    EXPECT_FALSE(finder.OutputZOQiInfo());
    struct stat after {};
    ASSERT_EQ(stat(full.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// Runs `write` in a child whose files may grow to `sizeLimit` bytes; a
// write past it fails as on a full disk, or, with `killed`, ends the child
// by SIGXFSZ in the middle of the write. Answers the child's wait status.
int WriteInChild(const std::function<bool()>& write, rlim_t sizeLimit, bool killed)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = sizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(write() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Whatever goes wrong while the new file is written, the path shows the old
// file whole, and nothing else is left in its folder.
TEST(InfoFileWriter, FailedOrKilledWriteKeepsTheEarlierFile)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed while writing" : "disk full");
        zoqtest::TempDir dir;
        const fs::path target = dir / "info.txt";
        zoqtest::WriteFile(target, "earlier content\n");
        const int status = WriteInChild(
            [&] {
                CZOQiInfoFinder finder(target.string());
                finder.Instruments() = {Instrument(std::string(20000, 'n'))};
                return finder.OutputZOQiInfo();
            },
            100, killed);
        if (killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer reported success for a cut file";
        }
        EXPECT_EQ(zoqtest::ReadFile(target), "earlier content\n");
        if (!killed) {
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        }
    }
}

// A link is followed: its target is replaced whole and keeps its
// permissions, and the link stays a link.
TEST(InfoFileWriter, ReplacesTheTargetOfALinkKeepingItsMode)
{
    zoqtest::TempDir dir;
    fs::create_directory(dir / "real");
    zoqtest::WriteFile(dir / "real" / "info.txt", "earlier content\n");
    fs::permissions(dir / "real" / "info.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/info.txt", dir / "link.txt");

    CZOQiInfoFinder finder((dir / "link.txt").string());
    finder.Instruments() = {Instrument("Synth")};
    EXPECT_TRUE(finder.OutputZOQiInfo());
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(zoqtest::ReadFile(dir / "real" / "info.txt"), "1\nSynth\n0\n");
    EXPECT_EQ(fs::status(dir / "real" / "info.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

// Where no new file can be made beside it (a folder the writer may not
// change, holding a file it may write), the file is written in place; a
// failed write then leaves it empty, since it cannot be removed. Run as an
// unprivileged user, since permissions do not bind root.
TEST(InfoFileWriter, ReadOnlyFolderIsWrittenInPlace)
{
    zoqtest::TempDir dir;
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    zoqtest::WriteFile(folder / "info.txt", "earlier content\n");
    fs::permissions(folder / "info.txt", fs::perms::all);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const bool root = geteuid() == 0;
    auto write = [&](size_t nameLength) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return true;  // reported as a failed test below
        }
        CZOQiInfoFinder finder((folder / "info.txt").string());
        finder.Instruments() = {Instrument(std::string(nameLength, 'n'))};
        return finder.OutputZOQiInfo();
    };
    if (!root && access(folder.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "the folder stays writable for this user";
    }
    int status = WriteInChild([&] { return write(5); }, RLIM_INFINITY, false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(zoqtest::ReadFile(folder / "info.txt"), "1\nnnnnn\n0\n");

    status = WriteInChild([&] { return write(20000); }, 100, false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(zoqtest::ReadFile(folder / "info.txt"), "");
}

}  // namespace
