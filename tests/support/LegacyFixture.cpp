/*
 * Copies a built fixture bundle into a temporary folder and exchanges text files with it under
 * Contents/Resources: config goes in, log comes out. The constructor must leave the executable
 * named after the bundle, since Executable() derives its path from the bundle's stem. Name bytes
 * travel in config lines as hex.
 */
#include "LegacyFixture.h"

#include <sstream>

#include "BundleTestSupport.h"

namespace zoqtest {

LegacyFixture::LegacyFixture(const std::string& fixtureBundle, const std::string& bundleName)
    : bundle(temp / bundleName)
{
    CopyBundle("fixtures/" + fixtureBundle, bundle);
    std::string executable = std::filesystem::path(fixtureBundle).stem().string() + ".so";
    std::string wanted = std::filesystem::path(bundleName).stem().string() + ".so";
    std::filesystem::path folder = bundle / "Contents" / MachineFolder();
    // With the default arguments LegacyMain.so becomes Plug.so; equal stems need no rename.
    if (executable != wanted) {
        std::filesystem::rename(folder / executable, folder / wanted);
    }
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
}

void LegacyFixture::Configure(const std::vector<std::string>& lines) const
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    WriteFile(bundle / "Contents" / "Resources" / "config", text);
}

std::vector<std::string> LegacyFixture::Log() const
{
    std::istringstream in(ReadFile(bundle / "Contents" / "Resources" / "log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::filesystem::path LegacyFixture::Executable() const
{
    return bundle / "Contents" / MachineFolder() / (bundle.stem().string() + ".so");
}

std::string NameEntry(int index, const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so a byte from 0x80 up cannot give a negative index; "Ab" at index 0 gives "name 0
    // 4162".
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return "name " + std::to_string(index) + " " + (hex.empty() ? "-" : hex);
}

}  // namespace zoqtest
