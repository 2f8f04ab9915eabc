// The one writer of whole files: a regular target is replaced whole or not
// at all, through a link and keeping its mode; a device, a FIFO or a link to
// either is written, never replaced, and under the scan's rules receives the
// content only once it is whole; a file without a name, reached through a
// descriptor, is written in place; what was written reads back before Commit.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <iterator>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/COutputFile.h"

namespace fs = std::filesystem;

namespace {

// The scan's rules: whole or not at all, never in place.
constexpr COutputFile::SRules kWhole{.inPlaceFallback = false, .wholeOnCommit = true};

size_t EntriesIn(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

bool WriteWhole(const fs::path& target, const std::string& content, const COutputFile::SRules& rules,
                std::string* error)
{
    COutputFile out;
    return out.Open(target, rules, error) && out.Append(content, error) && out.Commit(error);
}

// Reads a FIFO to its end on a thread of its own, as another program would.
std::future<std::string> ReadFifo(const fs::path& fifo)
{
    return std::async(std::launch::async, [fifo] { return zoqtest::ReadFile(fifo); });
}

TEST(OutputFile, ARegularTargetChangesOnlyOnCommitAndWhole)
{
    for (const COutputFile::SRules& rules : {COutputFile::SRules{}, kWhole}) {
        zoqtest::TempDir dir;
        const fs::path target = dir / "out.json";
        zoqtest::WriteFile(target, "old");
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        std::string error;
        {
            COutputFile dropped;
            ASSERT_TRUE(dropped.Open(target, rules, &error)) << error;
            ASSERT_TRUE(dropped.Append("half", &error)) << error;
            EXPECT_EQ(dropped.TemporaryPath().parent_path(), dir.path());
            EXPECT_EQ(zoqtest::ReadFile(dropped.WrittenSoFar(&error)), "half");
            EXPECT_EQ(zoqtest::ReadFile(target), "old");
        }
        EXPECT_EQ(zoqtest::ReadFile(target), "old");
        EXPECT_EQ(EntriesIn(dir.path()), 1u);

        COutputFile out;
        ASSERT_TRUE(out.Open(target, rules, &error)) << error;
        ASSERT_TRUE(out.Append("new ", &error)) << error;
        ASSERT_TRUE(out.Append("whole", &error)) << error;
        ASSERT_TRUE(out.Commit(&error)) << error;
        EXPECT_EQ(zoqtest::ReadFile(target), "new whole");
        EXPECT_EQ(fs::status(target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(EntriesIn(dir.path()), 1u);
    }
}

TEST(OutputFile, ATargetThatCannotBeWrittenIsLeftAsItWas)
{
    zoqtest::TempDir dir;
    fs::create_directories(dir / "taken/inside");
    for (const fs::path& target : {dir / "no/such/folder/out.json", dir / "taken"}) {
        for (const COutputFile::SRules& rules : {COutputFile::SRules{}, kWhole}) {
            SCOPED_TRACE(target.string());
            std::string error;
            EXPECT_FALSE(WriteWhole(target, "x", rules, &error));
            // The message names the folder, whatever the reason.
            EXPECT_NE(error.find(target.parent_path().string()), std::string::npos) << error;
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    std::string error;
    EXPECT_FALSE(WriteWhole("", "x", {}, &error));
    EXPECT_FALSE(error.empty());
}

// A link is followed: its target is replaced and keeps its mode, and the
// link stays a link.
TEST(OutputFile, ALinkIsFollowedToTheFileItNames)
{
    zoqtest::TempDir dir;
    fs::create_directory(dir / "real");
    zoqtest::WriteFile(dir / "real/out.json", "old");
    fs::permissions(dir / "real/out.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_symlink("real/out.json", dir / "link.json");
    fs::create_symlink(dir / "link.json", dir / "link-to-link.json");
    fs::create_symlink("real/new.json", dir / "dangling.json");
    std::string error;
    ASSERT_TRUE(WriteWhole(dir / "link-to-link.json", "new", kWhole, &error)) << error;
    ASSERT_TRUE(WriteWhole(dir / "dangling.json", "made", kWhole, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));
    EXPECT_EQ(zoqtest::ReadFile(dir / "real/out.json"), "new");
    EXPECT_EQ(zoqtest::ReadFile(dir / "real/new.json"), "made");
    EXPECT_EQ(fs::status(dir / "real/out.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(EntriesIn(dir / "real"), 2u);
}

// Links are followed however long the name they hold, and links that go
// round are refused with the system's reason, leaving them as they were.
TEST(OutputFile, LongLinksAreFollowedAndLoopsRefused)
{
    zoqtest::TempDir dir;
    const std::string deep(200, 'd');
    fs::create_directories(dir / deep / deep);
    const fs::path real = dir / deep / deep / "out.txt";
    fs::create_symlink(real, dir / "long.txt");  // a name of more than 400 bytes
    fs::create_symlink("round-b.txt", dir / "round-a.txt");
    fs::create_symlink("round-a.txt", dir / "round-b.txt");
    std::string error;
    ASSERT_TRUE(WriteWhole(dir / "long.txt", "new", COutputFile::SRules{}, &error)) << error;
    EXPECT_EQ(zoqtest::ReadFile(real), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "long.txt"));
    EXPECT_FALSE(WriteWhole(dir / "round-a.txt", "x", COutputFile::SRules{}, &error));
    EXPECT_NE(error.find("round-a.txt"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "round-a.txt"));
    EXPECT_EQ(EntriesIn(dir.path()), 4u);
}

// Text longer than the buffer goes out as it is, after what was held, and
// short text after it is held again: the file reads in the order written.
TEST(OutputFile, TextLongerThanTheBufferKeepsItsPlace)
{
    zoqtest::TempDir dir;
    const std::string longText(COutputFile::kBufferBytes + 7, 'L');
    const std::vector<std::string> pieces{"a",  longText, "b", std::string(COutputFile::kBufferBytes - 1, 'm'),
                                          "cd", longText, "e"};
    for (const COutputFile::SRules& rules : {COutputFile::SRules{}, kWhole}) {
        COutputFile out;
        std::string error;
        ASSERT_TRUE(out.Open(dir / "out.txt", rules, &error)) << error;
        std::string expected;
        for (const std::string& piece : pieces) {
            ASSERT_TRUE(out.Append(piece, &error)) << error;
            expected += piece;
        }
        ASSERT_TRUE(out.Commit(&error)) << error;
        EXPECT_EQ(zoqtest::ReadFile(dir / "out.txt"), expected);
    }
}

// What a descriptor of the process holds: read from its start.
std::string ReadDescriptor(int fd)
{
    std::string text(4096, '\0');
    const ssize_t size = pread(fd, text.data(), text.size(), 0);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return text;
}

// A file that no name leads to, reached through its descriptor's link in
// /proc (as a probe is handed its info file), is written in place whole,
// and emptied when the output is dropped; the scan's rules, which never
// write in place, refuse it. A named file behind such a link is replaced
// as any other.
TEST(OutputFile, AFileWithoutANameIsWrittenInPlaceThroughItsDescriptor)
{
    zoqtest::TempDir dir;
    const int unnamed = memfd_create("out", MFD_CLOEXEC);
    ASSERT_GE(unnamed, 0);
    const fs::path path = "/proc/self/fd/" + std::to_string(unnamed);
    zoqtest::WriteFile(path, "an older, longer text");
    std::string error;
    EXPECT_FALSE(WriteWhole(path, "whole", kWhole, &error));
    EXPECT_NE(error.find("no name"), std::string::npos) << error;
    EXPECT_EQ(ReadDescriptor(unnamed), "an older, longer text");
    {
        COutputFile dropped;
        ASSERT_TRUE(dropped.Open(path, &error)) << error;
        ASSERT_TRUE(dropped.Append("half", &error)) << error;
        EXPECT_EQ(zoqtest::ReadFile(dropped.WrittenSoFar(&error)), "half");
    }
    EXPECT_EQ(ReadDescriptor(unnamed), "");
    ASSERT_TRUE(WriteWhole(path, "new", COutputFile::SRules{}, &error)) << error;
    EXPECT_EQ(ReadDescriptor(unnamed), "new");
    close(unnamed);

    zoqtest::WriteFile(dir / "named", "old");
    const int named = open((dir / "named").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(named, 0);
    ASSERT_TRUE(WriteWhole("/proc/self/fd/" + std::to_string(named), "new", COutputFile::SRules{}, &error)) << error;
    EXPECT_EQ(zoqtest::ReadFile(dir / "named"), "new");
    EXPECT_EQ(ReadDescriptor(named), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    close(named);
}

// A FIFO is written, never replaced: under the scan's rules its reader gets
// the whole content at Commit, under the probe's as it is written; nothing
// at all when the output is dropped.
TEST(OutputFile, AFifoIsWrittenNotReplaced)
{
    zoqtest::TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "link");
    const std::string content(3 * 1024 * 1024 + 17, 'j');  // far more than a pipe holds
    for (const COutputFile::SRules& rules : {COutputFile::SRules{}, kWhole}) {
        for (const fs::path& target : {fifo, dir / "link"}) {
            SCOPED_TRACE(target.string() + (rules.wholeOnCommit ? ", whole" : ", as written"));
            std::future<std::string> reader = ReadFifo(fifo);
            std::string error;
            EXPECT_TRUE(WriteWhole(target, content, rules, &error)) << error;
            EXPECT_EQ(reader.get(), content);
            EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
            EXPECT_TRUE(fs::is_symlink(dir / "link"));
        }
    }
    std::future<std::string> reader = ReadFifo(fifo);
    {
        COutputFile dropped;
        std::string error;
        ASSERT_TRUE(dropped.Open(fifo, kWhole, &error)) << error;
        ASSERT_TRUE(dropped.Append("half", &error)) << error;
        EXPECT_EQ(zoqtest::ReadFile(dropped.WrittenSoFar(&error)), "half");
        EXPECT_TRUE(dropped.TemporaryPath().empty());
    }
    EXPECT_EQ(reader.get(), "");
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// A device node stays the device it was, and one that takes nothing fails
// the output, whichever way it is written. The nodes are made here, never
// the system's own.
TEST(OutputFile, ADeviceIsWrittenNotReplaced)
{
    zoqtest::TempDir dir;
    using zoqtest::EMemoryDevice;
    for (const auto& [kind, takes] : {std::pair{EMemoryDevice::Null, true}, std::pair{EMemoryDevice::Full, false}}) {
        const fs::path device = dir / (takes ? "null" : "full");
        if (!zoqtest::MakeMemoryDevice(device, kind)) {
            GTEST_SKIP() << "this user cannot make a device node";
        }
        struct stat before {};
        ASSERT_EQ(stat(device.c_str(), &before), 0);
        for (const COutputFile::SRules& rules : {COutputFile::SRules{}, kWhole}) {
            SCOPED_TRACE(device.string() + (rules.wholeOnCommit ? ", whole" : ", as written"));
            std::string error;
            EXPECT_EQ(WriteWhole(device, "content", rules, &error), takes) << error;
            if (!takes) {
                EXPECT_NE(error.find(device.string()), std::string::npos) << error;
            }
            struct stat after {};
            ASSERT_EQ(stat(device.c_str(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// Standard output gets the content at Commit, whole; the output is read back
// before then.
TEST(OutputFile, StandardOutputGetsTheContentAtCommit)
{
    zoqtest::TempDir dir;
    const fs::path captured = dir / "stdout";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup2(file, STDOUT_FILENO), STDOUT_FILENO);
    close(file);
    std::string error;
    std::string readBack;
    bool committed = false;
    {
        COutputFile out;
        if (out.OpenStandardOutput(&error) && out.Append("the whole ", &error) && out.Append("text", &error)) {
            readBack = zoqtest::ReadFile(out.WrittenSoFar(&error));
            EXPECT_EQ(zoqtest::ReadFile(captured), "");
            committed = out.Commit(&error);
        }
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ASSERT_TRUE(committed) << error;
    EXPECT_EQ(readBack, "the whole text");
    EXPECT_EQ(zoqtest::ReadFile(captured), "the whole text");
}

}  // namespace
