/*
 * Lays out test bundles on disk and makes property lists in XML and binary form. Executables are
 * copied from the built fixtures into a folder named for the running machine, so FixtureExecutable
 * and PlaceExecutable both go through MachineFolder. Ordinary lists come from libplist, while the
 * deeply nested ones are put together as text or bytes: the binary builders make a vector of
 * encoded objects that refer to each other by index, and BinaryPlist adds the offsets and trailer.
 */
#include "BundleTestSupport.h"

#include <dlfcn.h>
#include <plist/plist.h>
#include <sys/utsname.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "TestSupport.h"

namespace zoqtest {

std::string MachineFolder()
{
    struct utsname machine {};
    uname(&machine);
    return std::string(machine.machine) + "-linux";
}

std::filesystem::path FixtureExecutable(const std::string& bundleName)
{
    // The extension is swapped, not added to: "LegacyMain.bundle" gives "LegacyMain.so".
    std::string executable = std::filesystem::path(bundleName).stem().string() + ".so";
    return PluginDir() / "fixtures" / bundleName / "Contents" / MachineFolder() / executable;
}

void PlaceExecutable(const std::filesystem::path& bundle, const std::string& fixtureBundle,
                     const std::string& executable)
{
    std::filesystem::path folder = bundle / "Contents" / MachineFolder();
    std::filesystem::create_directories(folder);
    // A second call with the same names replaces the earlier copy instead of throwing.
    std::filesystem::copy_file(FixtureExecutable(fixtureBundle), folder / (executable + ".so"),
                               std::filesystem::copy_options::overwrite_existing);
}

void WriteInfoPlist(const std::filesystem::path& bundle, const PlistStrings& strings, PlistForm form)
{
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : strings) {
        // The dictionary takes ownership of the new string node, so freeing the dictionary below
        // frees the values too.
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (form == PlistForm::Xml) {
        plist_to_xml(dict, &bytes, &length);
    } else {
        plist_to_bin(dict, &bytes, &length);
    }
    plist_free(dict);
    if (bytes == nullptr) {
        throw std::runtime_error("cannot make a property list");
    }
    // The length is passed because the binary form can contain zero bytes, which would cut off a C
    // string.
    std::string content(bytes, length);
    std::free(bytes);
    WriteFile(bundle / "Contents" / "Info.plist", content);
}

std::string DeepXmlPlist(size_t depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleName</key><string>Deep</string><key>Deep</key>";
    // All the arrays open before any closes, so depth 2 gives "<array><array></array></array>".
    for (size_t level = 0; level < depth; ++level) {
        text += "<array>";
    }
    for (size_t level = 0; level < depth; ++level) {
        text += "</array>";
    }
    return text + "</dict></plist>\n";
}

namespace {

// `value` in `size` bytes, most significant first.
void AppendNumber(std::string* out, uint64_t value, size_t size)
{
    // The index runs from size - 1 down to 0: 260 in 4 bytes is appended as 00 00 01 04.
    for (size_t i = size; i-- > 0;) {
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A binary list of the objects `objects` (each its bytes, with references of
// 4 bytes), the first the root.
std::string BinaryPlist(const std::vector<std::string>& objects)
{
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& object : objects) {
        // Offsets count from the start of the list, header included, so the first object is at 8.
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const uint64_t table = bytes.size();
    for (uint64_t offset : offsets) {
        AppendNumber(&bytes, offset, 4);
    }
    // The trailer is 32 bytes: these six, the two sizes, then three 8-byte numbers. The sizes must
    // match the 4 bytes that the offset table and Reference write.
    bytes += std::string(6, '\0');
    bytes += '\x04';  // offset size
    bytes += '\x04';  // reference size
    AppendNumber(&bytes, objects.size(), 8);
    AppendNumber(&bytes, 0, 8);  // the root
    AppendNumber(&bytes, table, 8);
    return bytes;
}

std::string Reference(uint64_t index)
{
    std::string out;
    AppendNumber(&out, index, 4);
    return out;
}

}  // namespace

// Objects: 0 the root dictionary, 1 and 2 its keys, 3 the name, 4 on the
// arrays, the last empty.
std::string DeepBinaryPlist(size_t depth)
{
    // D2 marks a dictionary of two entries, with both key references before both value references:
    // key 1 goes with value 3, and key 2 with value 4. The string markers stand in literals of
    // their own because a hex escape would swallow the C or D that follows. Depth must be at least
    // 1 for object 4 to exist.
    std::vector<std::string> objects = {"\xD2" + Reference(1) + Reference(2) + Reference(3) + Reference(4),
                                        "\x5C"
                                        "CFBundleName",
                                        "\x54"
                                        "Deep",
                                        "\x54"
                                        "Deep"};
    for (size_t level = 0; level < depth; ++level) {
        // The array being added gets index objects.size(), so its child is one further: at depth
        // 2, object 4 refers to 5, and 5 is the empty array.
        objects.push_back(level + 1 < depth ? "\xA1" + Reference(objects.size() + 1) : std::string("\xA0"));
    }
    return BinaryPlist(objects);
}

std::string DoublingBinaryPlist(size_t depth)
{
    std::vector<std::string> objects;
    for (size_t level = 0; level < depth; ++level) {
        // Here an array's index equals its level. Depth 3 stores three objects, but following
        // every reference visits 1 + 2 + 4 arrays.
        const std::string next = Reference(level + 1);
        objects.push_back(level + 1 < depth ? "\xA2" + next + next : std::string("\xA0"));
    }
    return BinaryPlist(objects);
}

bool IsLoaded(const std::filesystem::path& file)
{
    // RTLD_NOLOAD gives a handle only if the object is already loaded. That handle adds a
    // reference, which dlclose must give back so that the check doesn't keep the object loaded.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

}  // namespace zoqtest
