// Path splitting and the plug-in name rules on any bytes. The first byte
// chooses the mode and which outputs are asked for; the rest is the path.
// Beyond "no crash", the split must be lossless and agree with itself
// whichever outputs are requested, and the name rules must follow from it.
#include <cstdint>
#include <string>

#include "driver/CZOQiInfoFinder.h"
#include "driver/NameLists.h"
#include "driver/PluginRules.h"
#include "filesearch/CFileSearch.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct SSplit {
    bool ok = false;
    std::string directory, baseName, extension;
};

SSplit SplitAll(const std::string& path, bool nameOnly)
{
    SSplit s;
    s.ok = CFileSearch::SplitPath(&path, &s.directory, &s.baseName, &s.extension, nameOnly);
    return s;
}

void CheckFullSplit(const std::string& path, bool nameOnly, const SSplit& s)
{
    if (!s.ok) {
        ZOQ_FUZZ_CHECK(s.directory.empty() && s.baseName.empty() && s.extension.empty());
        return;
    }
    ZOQ_FUZZ_CHECK(!path.empty());
    ZOQ_FUZZ_CHECK(s.directory + s.baseName + s.extension == path);
    if (nameOnly) {
        ZOQ_FUZZ_CHECK(s.directory.empty());
    } else {
        ZOQ_FUZZ_CHECK(path[0] == '/' || path[0] == ':');
        ZOQ_FUZZ_CHECK(!s.directory.empty() && s.directory.back() == '/');
        ZOQ_FUZZ_CHECK((s.baseName + s.extension).find('/') == std::string::npos);
    }
    if (!s.extension.empty()) {
        // A real extension: one leading dot, no other dot, not the whole name.
        ZOQ_FUZZ_CHECK(s.extension.size() >= 2 && s.extension[0] == '.');
        ZOQ_FUZZ_CHECK(s.extension.find('.', 1) == std::string::npos);
        ZOQ_FUZZ_CHECK(!s.baseName.empty());
    }
}

// Asking for fewer outputs changes nothing but the final-dot rule: without
// the extension, a name ending in a dot (not its only byte) loses that dot.
void CheckPartialSplits(const std::string& path, bool nameOnly, const SSplit& full)
{
    std::string directory, baseName, extension;
    ZOQ_FUZZ_CHECK(CFileSearch::SplitPath(&path, &directory, nullptr, nullptr, nameOnly) == full.ok);
    ZOQ_FUZZ_CHECK(directory == full.directory);
    ZOQ_FUZZ_CHECK(CFileSearch::SplitPath(&path, nullptr, nullptr, &extension, nameOnly) == full.ok);
    ZOQ_FUZZ_CHECK(extension == full.extension);
    ZOQ_FUZZ_CHECK(CFileSearch::SplitPath(&path, nullptr, &baseName, nullptr, nameOnly) == full.ok);
    std::string expected = full.baseName;
    if (full.extension.empty() && expected.size() >= 2 && expected.back() == '.') {
        expected.pop_back();
    }
    ZOQ_FUZZ_CHECK(baseName == expected);
}

void CheckDirectoryName(const std::string& path)
{
    std::string name = "stale";
    const bool ok = CFileSearch::GetDirectoryName(&path, &name);
    const size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) {
        ZOQ_FUZZ_CHECK(!ok && name.empty());
        return;
    }
    const size_t before = path.rfind('/', last - 1);
    ZOQ_FUZZ_CHECK(ok == (before != std::string::npos));
    ZOQ_FUZZ_CHECK(ok ? name == path.substr(before + 1, last - before - 1) : name.empty());
}

void CheckLowerCasing(const std::string& text)
{
    bool high = false;
    std::string expected = text;
    for (char& c : expected) {
        const auto byte = static_cast<unsigned char>(c);
        high = high || byte >= 0x80;
        if (byte >= 'A' && byte <= 'Z') {
            c = static_cast<char>(byte + 0x20);
        }
    }
    if (high) {
        expected = text;
    }
    std::string viaSearch = text;
    CFileSearch().MakeStringAllLower(&viaSearch);
    ZOQ_FUZZ_CHECK(viaSearch == expected);
    std::string viaDriver = text;
    CZOQiInfoFinder("").MakeStringAllLower(&viaDriver);
    ZOQ_FUZZ_CHECK(viaDriver == expected);
}

// With no output path the fixed-record rule cannot write anything, so the
// rules stay pure.
void CheckNameRules(const std::string& path)
{
    std::string baseName;
    const bool named = CFileSearch::SplitPath(&path, nullptr, &baseName, nullptr, false) && !baseName.empty();
    CZOQiInfoFinder finder("");
    const bool ignored = finder.ShouldIgnore(path);
    ZOQ_FUZZ_CHECK(ignored == (!named || IsNameInList(kIgnoredPluginNames, baseName)));

    const int special = finder.IsSpecial(path);
    if (!named) {
        ZOQ_FUZZ_CHECK(special == 4 && finder.Instruments().empty());
    } else if (IsNameInList(kFixedRecordInstrumentNames, baseName)) {
        ZOQ_FUZZ_CHECK(special == 10 && finder.Instruments().size() == 1);
        ZOQ_FUZZ_CHECK(finder.Instruments()[0].name == baseName);
    } else {
        ZOQ_FUZZ_CHECK(special == (IsNameInList(kListedInstrumentNames, baseName) ? 1 : 9));
        ZOQ_FUZZ_CHECK(finder.Instruments().empty());
    }

    // The rule the scanner asks is the one the probe applied above.
    SZOQiInfo record;
    const NameRule rule = NameRuleOf(path, &record);
    ZOQ_FUZZ_CHECK((rule == NameRule::Ignored) == ignored);
    if (!ignored) {
        ZOQ_FUZZ_CHECK(special == (rule == NameRule::FixedRecord ? 10 : static_cast<int>(rule)));
    }
    ZOQ_FUZZ_CHECK(rule == NameRule::FixedRecord ? record.name == baseName && record.parameters.size() == 1
                                                 : record.name.empty() && record.parameters.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zoqfuzz::FuzzInput input(data, size);
    const bool nameOnly = (input.Byte() & 1) != 0;
    const std::string path = input.Rest();

    const SSplit full = SplitAll(path, nameOnly);
    CheckFullSplit(path, nameOnly, full);
    CheckPartialSplits(path, nameOnly, full);
    CheckDirectoryName(path);
    CheckLowerCasing(path);
    CheckNameRules(path);
    return 0;
}
