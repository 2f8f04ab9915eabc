#include "platform/CFBundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BundleTestSupport.h"
#include "TestSupport.h"

namespace {

using zoqtest::PlistForm;
using zoqtest::TempDir;

// Owns one reference, as every caller of the layer does.
template <typename Ref>
struct Held {
    explicit Held(Ref made = nullptr) : ref(made) {}
    ~Held() { CFRelease(ref); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Ref ref;
};

CFBundleRef CreateBundle(const std::filesystem::path& path)
{
    Held<CFStringRef> text(CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8));
    Held<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text.ref, kCFURLPOSIXPathStyle, false));
    return CFBundleCreate(kCFAllocatorDefault, url.ref);
}

// The bundle name as the legacy loader copies it, or "(none)".
std::string BundleName(CFBundleRef bundle)
{
    auto value = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleNameKey));
    if (value == nullptr) {
        return "(none)";
    }
    char buffer[256];
    if (!CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingASCII)) {
        return "(not ascii)";
    }
    return buffer;
}

int CallAnswer(CFBundleRef bundle)
{
    auto answer = reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(bundle, CFSTR("LegacyFixtureAnswer")));
    return answer != nullptr ? answer() : -1;
}

TEST(CFBundle, CreateNeedsAFolderOrARegularFile)
{
    TempDir temp;
    EXPECT_EQ(CreateBundle(temp / "Missing.bundle"), nullptr);
    EXPECT_EQ(CreateBundle("/dev/null"), nullptr);
    EXPECT_EQ(CFBundleCreate(kCFAllocatorDefault, nullptr), nullptr);

    std::filesystem::create_directories(temp / "Empty.bundle");
    Held<CFBundleRef> empty(CreateBundle(temp / "Empty.bundle"));
    ASSERT_NE(empty.ref, nullptr);
    EXPECT_FALSE(CFBundleLoadExecutable(empty.ref));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(empty.ref, CFSTR("LegacyFixtureAnswer")), nullptr);
    CFBundleUnloadExecutable(empty.ref);
}

TEST(CFBundle, LoadsLooksUpAndUnloadsTheExecutable)
{
    TempDir temp;
    std::filesystem::path bundlePath = temp / "Plug.bundle";
    zoqtest::PlaceExecutable(bundlePath, "LegacyBoth.bundle", "Plug");
    std::filesystem::path executable = bundlePath / "Contents" / zoqtest::MachineFolder() / "Plug.so";

    Held<CFBundleRef> bundle(CreateBundle(bundlePath));
    ASSERT_NE(bundle.ref, nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.ref, CFSTR("LegacyFixtureAnswer")), nullptr);
    EXPECT_FALSE(zoqtest::IsLoaded(executable));

    ASSERT_TRUE(CFBundleLoadExecutable(bundle.ref));
    EXPECT_TRUE(CFBundleLoadExecutable(bundle.ref));
    EXPECT_TRUE(zoqtest::IsLoaded(executable));
    EXPECT_EQ(CallAnswer(bundle.ref), 42);
    EXPECT_NE(CFBundleGetFunctionPointerForName(bundle.ref, CFSTR("ZOQPluginMain")), nullptr);
    EXPECT_NE(CFBundleGetFunctionPointerForName(bundle.ref, CFSTR("main_macho")), nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.ref, CFSTR("zoqpluginmain")), nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.ref, nullptr), nullptr);

    CFBundleUnloadExecutable(bundle.ref);
    EXPECT_FALSE(zoqtest::IsLoaded(executable));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.ref, CFSTR("LegacyFixtureAnswer")), nullptr);
    CFBundleUnloadExecutable(bundle.ref);

    ASSERT_TRUE(CFBundleLoadExecutable(bundle.ref));
    EXPECT_EQ(CallAnswer(bundle.ref), 42);
}

TEST(CFBundle, ReleasingTheLastReferenceUnloads)
{
    TempDir temp;
    zoqtest::PlaceExecutable(temp / "Plug.bundle", "LegacyNone.bundle", "Plug");
    CFBundleRef bundle = CreateBundle(temp / "Plug.bundle");
    // Released before the assertion, so that a failed load leaks nothing.
    const bool loaded = CFBundleLoadExecutable(bundle);
    CFRelease(bundle);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(zoqtest::IsLoaded(temp / "Plug.bundle" / "Contents" / zoqtest::MachineFolder() / "Plug.so"));
}

TEST(CFBundle, FindsTheExecutableByFolderNameOrByInfoPlist)
{
    struct Case {
        const char* folder;
        const char* placedAs;
        const char* executableKey;  // null: no Info.plist
        bool loads;
    };
    const Case cases[] = {
        {"Synth.Pro.bundle", "Synth.Pro", nullptr, true},
        {"Synth.Pro.bundle", "Synth", nullptr, false},
        {"Plain", "Plain", nullptr, true},
        {".hidden", ".hidden", nullptr, true},
        {"Named.bundle", "Engine", "Engine", true},
        {"Named.bundle", "Named", "Engine", false},
        {"Named.bundle", "Named", "", true},
        {"Escape.bundle", "Escape", "../x86_64-linux/Escape", false},
    };
    for (const Case& c : cases) {
        TempDir temp;
        zoqtest::PlaceExecutable(temp / c.folder, "LegacyNone.bundle", c.placedAs);
        if (c.executableKey != nullptr) {
            zoqtest::WriteInfoPlist(temp / c.folder, {{"CFBundleExecutable", c.executableKey}}, PlistForm::Xml);
        }
        Held<CFBundleRef> bundle(CreateBundle(temp / c.folder));
        ASSERT_NE(bundle.ref, nullptr) << c.folder;
        EXPECT_EQ(CFBundleLoadExecutable(bundle.ref) != 0, c.loads) << c.folder << " " << c.placedAs;
    }
}

TEST(CFBundle, RefusesExecutablesThatCannotBeLoaded)
{
    TempDir temp;
    std::filesystem::path folder = temp / "Bad.bundle" / "Contents" / zoqtest::MachineFolder();
    std::filesystem::path executable = folder / "Bad.so";

    zoqtest::WriteFile(executable, "not a shared object\n");
    {
        Held<CFBundleRef> bundle(CreateBundle(temp / "Bad.bundle"));
        EXPECT_FALSE(CFBundleLoadExecutable(bundle.ref));
    }
    std::filesystem::remove(executable);
    std::filesystem::create_directories(executable);
    {
        Held<CFBundleRef> bundle(CreateBundle(temp / "Bad.bundle"));
        EXPECT_FALSE(CFBundleLoadExecutable(bundle.ref));
    }
    std::filesystem::remove(executable);
    std::filesystem::copy_file(zoqtest::FixtureExecutable("LegacyUnresolved.bundle"), executable);
    {
        Held<CFBundleRef> bundle(CreateBundle(temp / "Bad.bundle"));
        EXPECT_FALSE(CFBundleLoadExecutable(bundle.ref));
        EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.ref, CFSTR("ZOQPluginMain")), nullptr);
    }
}

TEST(CFBundle, ARegularFileIsItsOwnExecutableWithoutInfo)
{
    TempDir temp;
    std::filesystem::copy_file(zoqtest::FixtureExecutable("LegacyBoth.bundle"), temp / "Single.so");
    zoqtest::WriteInfoPlist(temp.path(), {{"CFBundleName", "Beside"}}, PlistForm::Xml);
    Held<CFBundleRef> bundle(CreateBundle(temp / "Single.so"));
    ASSERT_NE(bundle.ref, nullptr);
    EXPECT_EQ(BundleName(bundle.ref), "(none)");
    ASSERT_TRUE(CFBundleLoadExecutable(bundle.ref));
    EXPECT_EQ(CallAnswer(bundle.ref), 42);
}

TEST(CFBundle, ReadsTheNameFromXmlAndBinaryInfoPlists)
{
    for (PlistForm form : {PlistForm::Xml, PlistForm::Binary}) {
        TempDir temp;
        std::filesystem::create_directories(temp / "Plug.bundle");
        zoqtest::WriteInfoPlist(temp / "Plug.bundle", {{"CFBundleName", "Grand Keys"}, {"Other", "x"}}, form);
        Held<CFBundleRef> bundle(CreateBundle(temp / "Plug.bundle"));
        ASSERT_NE(bundle.ref, nullptr);
        EXPECT_EQ(BundleName(bundle.ref), "Grand Keys");
        EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle.ref, kCFBundleNameKey),
                  CFBundleGetValueForInfoDictionaryKey(bundle.ref, kCFBundleNameKey));
        EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle.ref, CFSTR("Missing")), nullptr);
        EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle.ref, nullptr), nullptr);
    }
}

TEST(CFBundle, HasNoNameWithoutAUsableInfoPlist)
{
    struct Case {
        const char* label;
        const char* content;  // null: no Info.plist
    };
    const Case cases[] = {
        {"absent", nullptr},
        {"empty file", ""},
        {"not a property list", "CFBundleName = Grand Keys\n"},
        {"cut short", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>Gr"},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"not a string", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
                         "<integer>7</integer></dict></plist>"},
    };
    for (const Case& c : cases) {
        TempDir temp;
        zoqtest::PlaceExecutable(temp / "Plug.bundle", "LegacyNone.bundle", "Plug");
        if (c.content != nullptr) {
            zoqtest::WriteFile(temp / "Plug.bundle" / "Contents" / "Info.plist", c.content);
        }
        Held<CFBundleRef> bundle(CreateBundle(temp / "Plug.bundle"));
        ASSERT_NE(bundle.ref, nullptr) << c.label;
        EXPECT_EQ(BundleName(bundle.ref), "(none)") << c.label;
        EXPECT_TRUE(CFBundleLoadExecutable(bundle.ref)) << c.label;
    }
}

}  // namespace
