// A probe's result is read from the file the scanner made for it, and only
// from a regular file within the size limit: one the probe never wrote is
// told apart from one it emptied, and whatever else stands behind the
// descriptor is refused at once, with the reason, without blocking and
// without reading without end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "scanner/CInfoFileRead.h"

namespace {

namespace fs = std::filesystem;
using EOutcome = CInfoFileRead::EOutcome;

struct SCase {
    const char* name;
    std::function<void(const fs::path& file)> write;  // what the probe does with its file
    EOutcome outcome;
    const char* because;  // a part of the error, with Refused
};

TEST(InfoFileRead, TakesWhatTheProbeWroteWithinTheLimit)
{
    constexpr std::uintmax_t kLimit = 64;
    const SCase cases[] = {
        {"a file written", [](const fs::path& file) { zoqtest::WriteFile(file, "1\nSynth\n0\n"); }, EOutcome::Read, ""},
        {"a file opened and left empty", [](const fs::path& file) { zoqtest::WriteFile(file, ""); }, EOutcome::Read,
         ""},
        {"nothing", [](const fs::path&) {}, EOutcome::Missing, ""},
        {"a file opened without being emptied", [](const fs::path& file) { close(open(file.c_str(), O_WRONLY)); },
         EOutcome::Missing, ""},
        {"a file at the limit", [](const fs::path& file) { zoqtest::WriteFile(file, std::string(kLimit, 'x')); },
         EOutcome::Read, ""},
        {"a file beyond the limit",
         [](const fs::path& file) { zoqtest::WriteFile(file, std::string(kLimit + 1, 'x')); }, EOutcome::Refused,
         "65 bytes"},
        {"a sparse file far beyond the limit", [](const fs::path& file) { fs::resize_file(file, 1ULL << 40); },
         EOutcome::Refused, "more than"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const int fd = CInfoFileRead::Create("info", &error);
        ASSERT_GE(fd, 10) << error;
        const fs::path file = "/proc/self/fd/" + std::to_string(fd);
        c.write(file);
        std::string text;
        EXPECT_EQ(CInfoFileRead::Read(fd, kLimit, &text, &error), c.outcome) << error;
        if (c.outcome == EOutcome::Read) {
            EXPECT_EQ(text, zoqtest::ReadFile(file));
            EXPECT_EQ(error, "");
        } else if (c.outcome == EOutcome::Refused) {
            EXPECT_NE(error.find(c.because), std::string::npos) << error;
        }
        // Read again from its start: the probe's writes move no offset of the reader's.
        if (c.outcome == EOutcome::Read) {
            std::string again;
            EXPECT_EQ(CInfoFileRead::Read(fd, kLimit, &again, &error), EOutcome::Read);
            EXPECT_EQ(again, text);
        }
        close(fd);
    }
}

// What no longer stands behind a probe's file, were it handed another
// descriptor: refused by its kind.
TEST(InfoFileRead, RefusesWhatIsNoRegularFile)
{
    zoqtest::TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* path;
        const char* because;
    } cases[] = {{"/dev/zero", "a device"}, {fifo.c_str(), "a FIFO"}, {dir.path().c_str(), "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int fd = open(c.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string text;
        std::string error;
        EXPECT_EQ(CInfoFileRead::Read(fd, 1 << 20, &text, &error), EOutcome::Refused);
        EXPECT_NE(error.find(c.because), std::string::npos) << error;
        EXPECT_EQ(text, "");
        close(fd);
    }
}

}  // namespace
