// Whole scans over bundles whose information lists the parser could not take
// without overflowing the stack: the search for bundles reads the lists of
// folders in the scanner's own process, and the probe reads them again.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BundleTestSupport.h"
#include "ScannerTestSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A copy of the good scan fixture at `folder`, its executable named after
// the folder, as a bundle without the extension needs.
void CopyGoodAs(const fs::path& folder)
{
    const std::string machine = zoqtest::MachineFolder();
    fs::create_directories(folder / "Contents" / machine);
    fs::copy_file(zoqtest::PluginDir() / "fixtures/scanner/ScanGood.bundle/Contents" / machine / "ScanGood.so",
                  folder / "Contents" / machine / (folder.filename().string() + ".so"));
}

// A folder typed a bundle by its list is one plug-in; one whose list is
// refused is a plain folder, searched as any other with a warning, and the
// scan ends with its document. A bundle of the extension whose list is refused is probed as
// one without a list, and its entry says why, in XML or binary form.
TEST(ScanInfoPlist, AListNestedTooDeepIsRefusedInTheSearchAndTheProbe)
{
    zoqtest::TempDir dir;
    const fs::path tree = fs::canonical(dir.path());
    const std::string machine = zoqtest::MachineFolder();
    CopyGoodAs(tree / "Typed");
    zoqtest::WriteInfoPlist(tree / "Typed", {{"CFBundlePackageType", "BNDL"}}, zoqtest::PlistForm::Binary);
    CopyGoodAs(tree / "DeepXml");
    zoqtest::WriteFile(tree / "DeepXml/Contents/Info.plist", zoqtest::DeepXmlPlist(200000));
    CopyGoodAs(tree / "DeepBinary");
    zoqtest::WriteFile(tree / "DeepBinary/Contents/Info.plist", zoqtest::DeepBinaryPlist(200000));
    scantest::CopyLegacy("ScanGood", tree);
    zoqtest::WriteFile(tree / "ScanGood.bundle/Contents/Info.plist", zoqtest::DeepBinaryPlist(200000));

    auto run = scantest::Scan({"--jobs", "2", tree.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto plugins = scantest::ByPath(scantest::ParseOutput(run));
    std::vector<std::string> paths;
    for (const auto& [path, entry] : plugins) {
        paths.push_back(path);
    }
    const auto inside = [&](const char* folder) {
        return (tree / folder / "Contents" / machine / (std::string(folder) + ".so")).string();
    };
    EXPECT_EQ(paths, (std::vector<std::string>{inside("DeepBinary"), inside("DeepXml"),
                                               (tree / "ScanGood.bundle").string(), (tree / "Typed").string()}));
    for (const char* folder : {"DeepBinary", "DeepXml"}) {
        const std::string warning = "zoqiscan: " + (tree / folder).string() +
                                    ": its Contents/Info.plist is refused (nested deeper than 32 levels), so it is "
                                    "searched as a folder, not taken for a bundle\n";
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    }
    // The probe takes no folder without the extension: found is what counts.
    for (const char* probed : {"DeepBinary", "DeepXml"}) {
        EXPECT_EQ(plugins[inside(probed)]["status"], "probed") << plugins[inside(probed)].dump();
    }
    const json& refused = plugins[(tree / "ScanGood.bundle").string()];
    EXPECT_EQ(refused["status"], "probed") << refused.dump();
    EXPECT_EQ(refused.value("error", ""),
              "its Contents/Info.plist is refused (nested deeper than 32 levels) and read as absent");
}

}  // namespace
