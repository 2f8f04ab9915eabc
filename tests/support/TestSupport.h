// Helpers shared by the test suites: running a built program as a user
// would, temporary folders, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zoqtest {

// Where the build put the executables and the fixture plug-ins.
std::filesystem::path BinDir();
std::filesystem::path PluginDir();
std::filesystem::path SourceDir();

struct RunResult {
    int exitCode = -1;      // the exit status, or -1 when the program was killed
    int signal = 0;         // the signal that ended it, or 0
    std::string out;        // what it wrote to standard output
    std::string err;        // what it wrote to standard error
    bool timedOut = false;  // killed because it outlived its time limit
};

// Runs `argv` (argv[0] is the program's path) with the given extra
// environment entries ("NAME=value") and waits for it. With a time limit
// above zero, a program still running after that many milliseconds is
// killed (SIGKILL) and reported as timedOut.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
              int timeLimitMs = 0);

// Runs build/bin/zoqiinfo with the given arguments. When the environment
// variable ZOQ_PROBE_WRAPPER is set, its words (separated by spaces, the
// first an absolute program path) go in front: the leak check runs the
// whole suite this way under valgrind. A time limit, when given, is
// multiplied by ZOQ_PROBE_TIME_FACTOR (a whole number, default 1), since a
// wrapped probe runs slower.
RunResult RunProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                   int timeLimitMs = 0);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);

// Whether this process's root folder is a mount of its own. Under a chroot
// it is not, and the probes' isolation cannot make it read-only there.
bool RootIsAMount();

// Copies a built fixture bundle (a folder under PluginDir()) to `target`.
void CopyBundle(const std::string& bundleName, const std::filesystem::path& target);

// The memory devices a test makes nodes of in a folder of its own, never
// writing to the system's: one that takes everything, as /dev/null does, and
// one that is always full, as /dev/full is. Each value is the device's minor
// number.
enum class EMemoryDevice {
    Null = 3,
    Full = 7,
};

// Makes a character device node of `device` at `node`; false where this
// user may not make one (not root, or a system that forbids it), for the
// test to skip.
bool MakeMemoryDevice(const std::filesystem::path& node, EMemoryDevice device);

// The number of file descriptors this process has open, to show that an
// operation gives back every one it opened.
int CountOpenFiles();

}  // namespace zoqtest
