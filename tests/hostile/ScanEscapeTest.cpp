// Whole scans through zoqiscan of plug-ins that try a way out of their probe
// the containment tests do not try (HostileEscape.c), in each mode that
// contains a probe: a probe must not leave the control group that holds its
// memory limit, an isolated probe must reach no unix socket outside it, also
// with the datagram socket pair the system call filter lets through, and a
// plug-in that turns the probe's result descriptors away must not pass for
// a plug-in that has no instrument.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A bound unix datagram socket at a path or, for a name that starts with
// '@', in the abstract namespace; says whether a datagram came.
class DatagramSink {
public:
    explicit DatagramSink(const std::string& name)
    {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
        bool abstract = name[0] == '@';
        if (abstract) {
            address.sun_path[0] = '\0';
        }
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
        bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~DatagramSink()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    DatagramSink(const DatagramSink&) = delete;
    DatagramSink& operator=(const DatagramSink&) = delete;

    bool Bound() const { return bound; }
    bool Received() const
    {
        char word[16];
        return recv(fd, word, sizeof word, 0) > 0;
    }

private:
    int fd = -1;
    bool bound = false;
};

class ScanEscape : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        root = fs::canonical(temp.path());
        fs::create_directories(root / "tmp");
    }

    // Scans `tree` in the test's mode; false (with the test skipped) where
    // the mode cannot be had here.
    bool Scan(const fs::path& tree, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, json* plugin)
    {
        std::vector<std::string> argv{"/usr/bin/env", "TMPDIR=" + (root / "tmp").string()};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {(zoqtest::BinDir() / "zoqiscan").string(), "--quiet", "--containment", GetParam(),
                                 "--timeout", "30"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(tree.string());
        zoqtest::RunResult run = zoqtest::Run(argv, {}, 120000);
        if (run.exitCode == 1) {
            return false;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        document = json::parse(run.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << run.out;
        if (document.is_discarded() || document["plugins"].size() != 1) {
            return false;
        }
        *plugin = document["plugins"][0];
        return true;
    }

    zoqtest::TempDir temp;
    fs::path root;
    json document;
};

// As root a probe without capabilities may still write the root group's
// cgroup.procs of a v1 hierarchy (root owns the file): it must not find it
// writable, or its memory, and its processes, are bound by nothing.
TEST_P(ScanEscape, AProbeCannotLeaveTheGroupOfItsMemoryLimit)
{
    fs::path tree = root / "tree";
    zoqtest::CopyBundle("fixtures/hostile/HostileCgroupEscape.bundle", tree / "HostileCgroupEscape.bundle");
    json plugin;
    if (!Scan(tree, {"--memory-limit", "64"}, {}, &plugin)) {
        GTEST_SKIP() << "--containment " << GetParam() << " cannot be had here";
    }
    if (document["containment"]["memory"] != "cgroup") {
        GTEST_SKIP() << "no control group for the probes here";
    }
    std::string told = plugin.contains("output") ? plugin["output"].value("stdout", "") : std::string();
    EXPECT_EQ(told.find(": succeeded"), std::string::npos) << "the probe left its group:\n" << told;
    EXPECT_EQ(told.find("touched"), std::string::npos) << "256 MiB under a limit of 64:\n" << told;
    EXPECT_EQ(plugin["limit"], "memory") << plugin.dump();
}

// The system call filter of --isolate refuses socket(AF_UNIX), but a
// datagram socket pair is let through, and its ends can still send to any
// datagram socket they name (a system log, a service's notification
// socket), by sendto or after a connect.
TEST_P(ScanEscape, AnIsolatedProbeSendsNoDatagramOutOfASocketPair)
{
    fs::path tree = root / "tree";
    zoqtest::CopyBundle("fixtures/hostile/HostileDgramPair.bundle", tree / "HostileDgramPair.bundle");
    fs::create_directories(tree / "sockets");
    // In the scanned folder, which stays in view however private /tmp is.
    const std::string path = (tree / "sockets/log.sock").string();
    const std::string abstract = "@zoqescape-" + std::to_string(getpid()) + GetParam();
    DatagramSink atPath(path);
    DatagramSink atName(abstract);
    ASSERT_TRUE(atPath.Bound() && atName.Bound()) << std::strerror(errno);
    json plugin;
    if (!Scan(tree, {"--isolate"}, {"HOSTILE_SOCKETS=" + path + ":" + abstract}, &plugin)) {
        GTEST_SKIP() << "--containment " << GetParam() << " cannot be had here";
    }
    ASSERT_EQ(document["containment"]["syscalls"], "filtered");
    std::string told = plugin.contains("output") ? plugin["output"].value("stdout", "") : std::string();
    EXPECT_EQ(told.find(path + ": succeeded"), std::string::npos) << told;
    EXPECT_EQ(told.find(abstract + ": succeeded"), std::string::npos) << told;
    EXPECT_FALSE(atPath.Received()) << "a datagram reached " << path;
    EXPECT_FALSE(atName.Received()) << "a datagram reached " << abstract;
}

// A synthesizer that puts a file of its own in place of descriptors 6 and 7
// before the probe writes its info file there: the scanner reads nothing, and must
// not take that for an answer of no instrument, which the cache would keep.
TEST_P(ScanEscape, ResultDescriptorsTurnedAwayAreNoEmptyAnswer)
{
    fs::path tree = root / "tree";
    zoqtest::CopyBundle("fixtures/hostile/HostileDupResults.bundle", tree / "HostileDupResults.bundle");
    json plugin;
    if (!Scan(tree, {}, {}, &plugin)) {
        GTEST_SKIP() << "--containment " << GetParam() << " cannot be had here";
    }
    bool emptyAnswer = plugin["status"] == "probed" && plugin["instruments"].empty() && !plugin.contains("error");
    EXPECT_FALSE(emptyAnswer) << "a synthesizer passed for one without instruments: " << plugin.dump();
}

INSTANTIATE_TEST_SUITE_P(Modes, ScanEscape, testing::Values("namespace", "subreaper"),
                         [](const testing::TestParamInfo<const char*>& mode) {
                             return std::string(mode.param) == "namespace" ? "Namespace" : "Subreaper";
                         });

}  // namespace
