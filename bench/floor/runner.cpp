// Times two commands against each other: runs them in turn, RUNS times each
// after a few unrecorded warm-up runs, and prints the median wall time of
// each, the ratio of the first to the second and the peak resident memory
// of each (the largest any of its runs reached).
//   floor_runner RUNS LABEL -- COMMAND... -- COMMAND...
// Exit status 1 when a run fails (a non-zero exit or a signal).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double milliseconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

Sample RunOnce(const std::vector<char*>& command)
{
    Sample sample;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, command[0], nullptr, nullptr, command.data(), environ) != 0) {
        return sample;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return sample;
    }
    sample.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    sample.peakKilobytes = usage.ru_maxrss;
    sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || std::strcmp(argv[3], "--") != 0) {
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string label = argv[2];
    std::vector<char*> commands[2];
    int which = 0;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && which == 0) {
            which = 1;
            continue;
        }
        commands[which].push_back(argv[i]);
    }
    if (commands[0].empty() || commands[1].empty()) {
        return 2;
    }
    for (auto& command : commands) {
        command.push_back(nullptr);
    }

    std::vector<double> times[2];
    long peak[2] = {0, 0};
    const int warmUp = 3;
    for (int i = 0; i < warmUp + runs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const Sample sample = RunOnce(commands[c]);
            if (!sample.ok) {
                std::fprintf(stderr, "%s: %s failed\n", label.c_str(), commands[c][0]);
                return 1;
            }
            if (i >= warmUp) {
                times[c].push_back(sample.milliseconds);
                peak[c] = std::max(peak[c], sample.peakKilobytes);
            }
        }
    }
    const double probe = Median(times[0]);
    const double floor = Median(times[1]);
    std::printf("%-22s %10.3f %10.3f %7.3f %10ld %10ld\n", label.c_str(), probe, floor, probe / floor, peak[0],
                peak[1]);
    return 0;
}
