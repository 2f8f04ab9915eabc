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

// Property lists whose top-level dictionary holds, under "Deep", `depth`
// arrays each within the one before (and "CFBundleName" "Deep" besides):
// the XML form, and the binary one laid out by hand, since the library's
// writer recurses on the nesting.
std::string DeepXmlPlist(size_t depth);
std::string DeepBinaryPlist(size_t depth);

// A binary list whose `depth` arrays each hold the next twice: a few hundred
// bytes that come to 2^`depth` values when every reference is followed.
std::string DoublingBinaryPlist(size_t depth);

// Whether the shared object at `file` is loaded in this process now.
bool IsLoaded(const std::filesystem::path& file);

}  // namespace zoqtest
