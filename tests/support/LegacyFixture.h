// A copy of a legacy test plug-in in a temporary folder, told what to do by
// its config file and read back through its request log (see
// tests/fixtures/legacy/LegacyPlugin.c for both formats).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace zoqtest {

class LegacyFixture {
public:
    // Copies the built fixture `fixtureBundle` (e.g. "LegacyMain.bundle")
    // to `bundleName` in a fresh temporary folder.
    explicit LegacyFixture(const std::string& fixtureBundle = "LegacyMain.bundle",
                           const std::string& bundleName = "Plug.bundle");

    // Writes the config, one entry per line.
    void Configure(const std::vector<std::string>& lines) const;

    // The logged events, one per line, in order; empty when none.
    std::vector<std::string> Log() const;

    const std::filesystem::path& Bundle() const { return bundle; }
    std::filesystem::path Executable() const;
    std::filesystem::path Temp(const std::string& name) const { return temp / name; }

private:
    TempDir temp;
    std::filesystem::path bundle;
};

// The config entry "name INDEX HEX" for the given name bytes.
std::string NameEntry(int index, const std::string& bytes);

}  // namespace zoqtest
