// Helpers of the launcher's tests: options for a containment mode, and a
// probe run to its end the way the scanner's wait code runs one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scanner/contain/CProbeLauncher.h"
#include "scanner/contain/CWorkFolder.h"

namespace launchtest {

using EContainment = SLaunchOptions::EContainment;

// The options of a scan of four jobs in `mode`, with the built init.
SLaunchOptions Options(EContainment mode, bool isolate = false);

// The test's name for a mode.
std::string ModeName(const testing::TestParamInfo<EContainment>& mode);

struct SEnd {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    bool timedOut = false;
    long maxResidentKiB = 0;
};

// Waits for the probe at most `limitMs`; past that kills it; then reaps it
// (CProbeLauncher::Reap).
SEnd Wait(const SProbeHandle& probe, int limitMs);

// Starts `argv` in `scratch` and waits for it as Wait does; a probe that
// does not start fails the test.
SEnd Run(const CProbeLauncher& launcher, const std::vector<std::string>& argv, const std::filesystem::path& scratch,
         int limitMs = 30000);

// zoqiinfo's command line for a plug-in and an info file.
std::vector<std::string> ProbeLine(const std::filesystem::path& plugin, const std::filesystem::path& info);

// A hostile fixture bundle by name, such as "HostileSetsid.bundle".
std::filesystem::path Hostile(const std::string& bundle);

// Moves the calling process (a child of the test, with one thread) into a
// user namespace of its own, as root of it, in which no PID or user
// namespace may be made: a system that refuses the probes namespaces.
// False when this system gives the test no such namespace.
bool ConfineWithoutNamespaces();

// A launcher prepared in the test's containment mode. A mode that this
// machine cannot give skips the test, but for namespaces as root, which
// must hold.
class LauncherModes : public testing::TestWithParam<EContainment> {
protected:
    // Prepares `launcher` with `options` (in the test's mode, the scratch
    // base a work folder made as the scanner makes it for isolation, unless
    // the options name one); sets `ready`, or skips or fails the test.
    void PrepareWith(SLaunchOptions options);
    void SetUp() override;

    // The launcher's scratch base: a probe whose scratch folder lies in it
    // may join the scan's prepared namespaces.
    const std::filesystem::path& Base() const { return base.Path(); }

    CWorkFolder base;
    bool ready = false;
    CProbeLauncher launcher;
    SContainment held;
    zoqtest::TempDir temp;
};

}  // namespace launchtest
