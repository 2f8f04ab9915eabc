// Times a command against others: runs them in turn, RUNS times each after
// a few unrecorded warm-up runs, each round starting with the next command, and prints on one line, for each command,
// the median wall time, then for each command after the first the ratio of
// the first one's median to its own, then the peak resident memory of each
// (the largest any of its runs reached).
//   floor_runner RUNS LABEL -- COMMAND... -- COMMAND... [-- COMMAND...]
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
    std::vector<std::vector<char*>> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    if (commands.size() < 2) {
        return 2;
    }
    for (auto& command : commands) {
        if (command.empty()) {
            return 2;
        }
        command.push_back(nullptr);
    }

    const size_t n = commands.size();
    std::vector<std::vector<double>> times(n);
    std::vector<long> peak(n, 0);
    const int warmUp = 3;
    for (int i = 0; i < warmUp + runs; ++i) {
        // Each round starts with the next command, so that no command always
        // runs in the same place of the round: the place alone can move a
        // median by several per cent.
        for (size_t k = 0; k < n; ++k) {
            const size_t c = (static_cast<size_t>(i) + k) % n;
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
    std::vector<double> medians;
    for (const auto& t : times) {
        medians.push_back(Median(t));
    }
    std::printf("%-22s", label.c_str());
    for (const double median : medians) {
        std::printf(" %9.3f", median);
    }
    for (size_t c = 1; c < n; ++c) {
        std::printf(" %7.3f", medians[0] / medians[c]);
    }
    for (const long kilobytes : peak) {
        std::printf(" %8ld", kilobytes);
    }
    std::printf("\n");
    return 0;
}
