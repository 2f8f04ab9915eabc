/*
 * Prepares a component module with its configuration, then judges its behaviour from the log it
 * wrote. MakeComponentModule must come first, and a ModuleLog is built after the module has run,
 * since the constructor reads the log once and later lines don't appear. Leftovers replays the
 * entries in order, keeping balances of objects and host references.
 */
#include "ComponentFixture.h"

#include <map>
#include <sstream>

#include "TestSupport.h"

namespace zoqtest {

std::filesystem::path MakeComponentModule(const std::filesystem::path& bundle, const nlohmann::json& config,
                                          const std::string& variant)
{
    CopyBundle("fixtures/component/" + variant, bundle);
    WriteFile(bundle / "Contents/Resources/fixture.json", config.dump());
    return bundle;
}

ModuleLog::ModuleLog(const std::filesystem::path& bundle)
{
    std::istringstream text(ReadFile(bundle / "Contents/Resources/fixture.log"));
    for (std::string line; std::getline(text, line);) {
        entries.push_back(line);
    }
}

int ModuleLog::position(const std::string& line) const
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == line) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> ModuleLog::starting(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : entries) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// One pass gathers counts and positions, and the checks after it compare them with what the caller
// expects. Unexpected calls are reported during the pass, so they come first in the result.
std::string ModuleLog::Leftovers(bool exited, int contextHeld) const
{
    std::ostringstream problems;
    std::map<std::string, int> alive;
    int lastDestroy = -1;
    int exitLine = -1;
    int contextTaken = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& line = entries[i];
        if (line.rfind("create ", 0) == 0) {
            // Objects are counted by name, so two "create A" lines need two "destroy A" lines to
            // come back to 0.
            ++alive[line.substr(7)];
        } else if (line.rfind("destroy ", 0) == 0) {
            --alive[line.substr(8)];
            lastDestroy = static_cast<int>(i);
        } else if (line.rfind("exit ", 0) == 0) {
            exitLine = static_cast<int>(i);
        } else if (line == "context query ITestResult 0") {
            // Only a query with result 0 counts as a reference taken; each release line takes one
            // off.
            ++contextTaken;
        } else if (line.rfind("context release ", 0) == 0) {
            --contextTaken;
        } else if (line.rfind("unexpected ", 0) == 0) {
            problems << line << "\n";
        }
    }
    for (const auto& [name, count] : alive) {
        if (count != 0) {
            problems << "not destroyed: " << name << "\n";
        }
    }
    if (contextTaken != contextHeld) {
        problems << "host context references held: " << contextTaken << ", not " << contextHeld << "\n";
    }
    if (exited && exitLine < 0) {
        problems << "the module's exit entry did not run\n";
    }
    // Compares line positions: an exit at 5 with the last destroy at 7 is a problem. With no
    // destroy line lastDestroy stays -1, and the check passes.
    if (exited && exitLine >= 0 && exitLine < lastDestroy) {
        problems << "objects destroyed after the module's exit\n";
    }
    if (!exited && exitLine >= 0) {
        problems << "the module's exit entry ran\n";
    }
    return problems.str();
}

}  // namespace zoqtest
