// A bundle's information property list (Contents/Info.plist), read once
// into the string values of its top-level keys. Internal to the platform
// layer: bundles use it for their name and executable, and Launch Services
// for the package type.
#pragma once

#include <memory>
#include <optional>
#include <string>

class InfoPlist {
public:
    // Reads the property list file at `file`, in XML or binary form.
    // False, with no values held, when the file is missing or unreadable, is
    // not a property list, or its top level is not a dictionary.
    bool Load(const std::string& file);

    // Reads `bundleDirectory`/Contents/Info.plist, as Load does.
    bool LoadFromBundle(const std::string& bundleDirectory);

    // The string value of the top-level key `key` (UTF-8), or nothing when
    // the key is absent or its value is not a string.
    std::optional<std::string> GetString(const std::string& key) const;

private:
    std::shared_ptr<void> dictionary;  // the parsed top-level dictionary, or null
};
