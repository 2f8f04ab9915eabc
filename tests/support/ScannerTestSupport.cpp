#include "ScannerTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace scantest {

std::vector<int> ProcessesMentioning(const std::string& marker)
{
    std::vector<int> found;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failure)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid()) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string commandLine = text.str();
        // A zombie has an empty command line and is gone for every purpose
        // but its parent's bookkeeping.
        if (commandLine.find(marker) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::vector<int> WaitUntilGone(const std::string& marker, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<int> left = ProcessesMentioning(marker);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = ProcessesMentioning(marker);
    }
    return left;
}

}  // namespace scantest
