/*
 * Starts programs with their output captured, and gives tests temporary folders, whole-file access
 * and device nodes. In Run() the child's two output streams are drained side by side, its end is
 * awaited without reaping, the watchdog is stopped, and only then is the child reaped. RunProbe()
 * puts an optional wrapper before zoqiinfo, stretches the time limit and hands over to Run(). A
 * pipe, spawn, folder or write that fails in these helpers is thrown as an exception.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zoqtest {

std::filesystem::path BinDir()
{
    return ZOQ_TEST_BIN_DIR;
}
std::filesystem::path PluginDir()
{
    return ZOQ_TEST_PLUGIN_DIR;
}
std::filesystem::path SourceDir()
{
    return ZOQ_TEST_SOURCE_DIR;
}

namespace {

// Reads until every write end of the pipe is closed, then closes fd, which it takes over. An
// interrupted read is tried again; another error ends the text with what came so far.
std::string Drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return text;
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int timeLimitMs)
{
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps these descriptors out of the child; the copies made below as 1 and 2
    // stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    // Pointers are taken only once envStrings is complete, since growing it could move the
    // strings.
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go, or Drain() would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    RunResult result;
    std::mutex exitLock;
    std::condition_variable exited;
    bool done = false;
    std::thread watchdog;
    if (timeLimitMs > 0) {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> lock(exitLock);
            // The predicate covers a program that ended before this wait began, as well as
            // spurious wake-ups.
            if (!exited.wait_for(lock, std::chrono::milliseconds(timeLimitMs), [&] { return done; })) {
                result.timedOut = true;
                kill(pid, SIGKILL);  // not yet reaped, so the id is still this child's
            }
        });
    }
    // Read alongside standard output: taken in turn, a child blocked on a full error pipe would
    // never finish the other stream.
    std::thread errReader([&] { result.err = Drain(errPipe[0]); });
    result.out = Drain(outPipe[0]);
    errReader.join();
    int status = 0;
    siginfo_t info{};
    // Wait without reaping, so the watchdog can never signal a reused id.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lock(exitLock);
        done = true;
    }
    exited.notify_all();
    if (watchdog.joinable()) {
        // Joined before the reaping below, so a kill under way still meets this child and timedOut
        // is settled.
        watchdog.join();
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with status 3 gives exitCode 3 and signal 0; a watchdog kill leaves exitCode at -1
    // and sets signal to SIGKILL.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

RunResult RunProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   int timeLimitMs)
{
    std::vector<std::string> argv;
    if (const char* wrapper = std::getenv("ZOQ_PROBE_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string word; words >> word;) {
            argv.push_back(word);
        }
    }
    if (const char* factor = std::getenv("ZOQ_PROBE_TIME_FACTOR")) {
        // A limit of 2000 with factor 10 becomes 20000. A factor of zero, below zero or without a
        // number counts as 1, and a limit of 0 still means none.
        timeLimitMs *= std::max(1, std::atoi(factor));
    }
    argv.push_back((BinDir() / "zoqiinfo").string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv, environment, timeLimitMs);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zoqtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken the owner's rights off the root folder, which would block the removal.
    // Errors are dropped, as a destructor must not throw.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, not an error.
    text << in.rdbuf();
    return text.str();
}

// The fifth field of a line of mountinfo is where the mount stands, as this
// process sees it.
bool RootIsAMount()
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string field;
        // In "29 1 8:2 / /home rw" the loop stops at "/home"; the fourth field's "/" is not where
        // the mount stands.
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        if (field == "/") {
            return true;
        }
    }
    return false;
}

void WriteFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushed here so a late write error is thrown; the stream's destructor would hide it.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void CopyBundle(const std::string& bundleName, const std::filesystem::path& target)
{
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(PluginDir() / bundleName, target, std::filesystem::copy_options::recursive);
}

bool MakeMemoryDevice(const std::filesystem::path& node, EMemoryDevice device)
{
    constexpr unsigned kMemoryDevices = 1;  // the major number of /dev/null, /dev/full and their kind
    return geteuid() == 0 &&
           mknod(node.c_str(), S_IFCHR | 0666, makedev(kMemoryDevices, static_cast<unsigned>(device))) == 0;
}

int CountOpenFiles()
{
    int count = 0;
    // The count includes the descriptor this listing itself opens, so compare two counts with each
    // other.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace zoqtest
