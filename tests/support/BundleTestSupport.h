// Helpers for tests that lay out bundles: the machine's executable folder,
// information property lists in both forms, and whether an executable is
// still loaded in this process.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zoqtest {

// "<machine>-linux", the folder under Contents/ that holds executables.
std::string MachineFolder();

// The executable of the built fixture bundle `bundleName` (e.g.
// "LegacyMain.bundle") under PluginDir()/fixtures.
std::filesystem::path FixtureExecutable(const std::string& bundleName);

// Makes `bundle`/Contents/<machine>/`executable`.so, a copy of the
// executable of the fixture bundle `fixtureBundle`.
void PlaceExecutable(const std::filesystem::path& bundle, const std::string& fixtureBundle,
                     const std::string& executable);

enum class PlistForm {
    Xml,
    Binary
};
using PlistStrings = std::vector<std::pair<std::string, std::string>>;

// Writes `bundle`/Contents/Info.plist: a dictionary of the given string
// values, in the given form.
void WriteInfoPlist(const std::filesystem::path& bundle, const PlistStrings& strings, PlistForm form);

// Whether the shared object at `file` is loaded in this process now.
bool IsLoaded(const std::filesystem::path& file);

}  // namespace zoqtest
