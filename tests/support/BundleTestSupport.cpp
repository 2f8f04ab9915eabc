#include "BundleTestSupport.h"

#include <dlfcn.h>
#include <plist/plist.h>
#include <sys/utsname.h>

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
    std::string executable = std::filesystem::path(bundleName).stem().string() + ".so";
    return PluginDir() / "fixtures" / bundleName / "Contents" / MachineFolder() / executable;
}

void PlaceExecutable(const std::filesystem::path& bundle, const std::string& fixtureBundle,
                     const std::string& executable)
{
    std::filesystem::path folder = bundle / "Contents" / MachineFolder();
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FixtureExecutable(fixtureBundle), folder / (executable + ".so"),
                               std::filesystem::copy_options::overwrite_existing);
}

void WriteInfoPlist(const std::filesystem::path& bundle, const PlistStrings& strings, PlistForm form)
{
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : strings) {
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
    std::string content(bytes, length);
    std::free(bytes);
    WriteFile(bundle / "Contents" / "Info.plist", content);
}

bool IsLoaded(const std::filesystem::path& file)
{
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

}  // namespace zoqtest
