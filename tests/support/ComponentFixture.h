// Lays out copies of the configurable component test module
// (tests/fixtures/component) and reads back what it logged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zoqtest {

// The built variants, named by the entry points they export.
inline constexpr const char* kFixture = "Fixture.zoq3";                        // bundleEntry, bundleExit
inline constexpr const char* kFixtureModuleEntry = "FixtureModuleEntry.zoq3";  // ModuleEntry, ModuleExit
inline constexpr const char* kFixtureBothEntries = "FixtureBothEntries.zoq3";  // all four
inline constexpr const char* kFixtureFactoryOnly = "FixtureFactoryOnly.zoq3";  // no entry, no exit
inline constexpr const char* kFixtureNoFactory = "FixtureNoFactory.zoq3";      // no GetPluginFactory

// Copies `variant` to `bundle` (a new bundle path, any name) and writes
// `config` as its configuration. Returns `bundle`.
std::filesystem::path MakeComponentModule(const std::filesystem::path& bundle, const nlohmann::json& config,
                                          const std::string& variant = kFixture);

// The lines the module at `bundle` logged, in order.
class ModuleLog {
public:
    explicit ModuleLog(const std::filesystem::path& bundle);

    const std::vector<std::string>& lines() const { return entries; }
    bool has(const std::string& line) const { return position(line) >= 0; }
    // Index of the first line equal to `line`, or -1.
    int position(const std::string& line) const;
    // Lines that begin with `prefix`, in order.
    std::vector<std::string> starting(const std::string& prefix) const;

    // What was left behind, one problem per line; empty when every object
    // the module made was destroyed, the module holds `contextHeld`
    // references on the host context (those it took less those it gave
    // back: 0 unless it unbalances them on purpose), no slot it keeps for
    // nobody was called and, when `exited`, the exit entry ran after the
    // last object was destroyed.
    std::string Leftovers(bool exited = true, int contextHeld = 0) const;

private:
    std::vector<std::string> entries;
};

}  // namespace zoqtest
