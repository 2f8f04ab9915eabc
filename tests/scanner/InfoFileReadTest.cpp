// The info file is taken only as a regular file within the size limit;
// whatever else a plug-in leaves at its path is refused at once, with the
// reason, without blocking and without reading without end.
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
    std::function<void(const fs::path& file)> make;  // what is left at the path
    EOutcome outcome;
    const char* because;  // a part of the error, with Refused
};

TEST(InfoFileRead, TakesOnlyARegularFileWithinTheLimit)
{
    constexpr std::uintmax_t kLimit = 64;
    const SCase cases[] = {
        {"a regular file", [](const fs::path& file) { zoqtest::WriteFile(file, "1\nSynth\n0\n"); }, EOutcome::Read, ""},
        {"an empty file", [](const fs::path& file) { zoqtest::WriteFile(file, ""); }, EOutcome::Read, ""},
        {"nothing", [](const fs::path&) {}, EOutcome::Missing, ""},
        {"a file at the limit", [](const fs::path& file) { zoqtest::WriteFile(file, std::string(kLimit, 'x')); },
         EOutcome::Read, ""},
        {"a file beyond the limit",
         [](const fs::path& file) { zoqtest::WriteFile(file, std::string(kLimit + 1, 'x')); }, EOutcome::Refused,
         "65 bytes"},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, EOutcome::Refused, "a folder"},
        {"a FIFO without a writer", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
         EOutcome::Refused, "a FIFO"},
        {"a link to a device without end", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         EOutcome::Refused, "a link"},
        {"a link to a regular file",
         [](const fs::path& file) {
             zoqtest::WriteFile(file.string() + ".target", "1\nSynth\n0\n");
             fs::create_symlink(file.string() + ".target", file);
         },
         EOutcome::Refused, "a link"},
        {"a dangling link", [](const fs::path& file) { fs::create_symlink(file.string() + ".gone", file); },
         EOutcome::Refused, "a link"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        zoqtest::TempDir dir;
        fs::path file = dir / "probe.info";
        c.make(file);
        std::string text;
        std::string error;
        EXPECT_EQ(CInfoFileRead::Read(file, kLimit, &text, &error), c.outcome) << error;
        if (c.outcome == EOutcome::Read) {
            EXPECT_EQ(text, zoqtest::ReadFile(file));
            EXPECT_EQ(error, "");
        } else if (c.outcome == EOutcome::Refused) {
            EXPECT_NE(error.find(c.because), std::string::npos) << error;
        }
    }
}

TEST(InfoFileRead, RefusesADeviceItself)
{
    std::string text;
    std::string error;
    EXPECT_EQ(CInfoFileRead::Read("/dev/zero", 1 << 20, &text, &error), EOutcome::Refused);
    EXPECT_NE(error.find("a device"), std::string::npos) << error;
    EXPECT_EQ(text, "");
}

}  // namespace
