// A bundle's information property list (Contents/Info.plist), read once
// into the string values of its top-level keys. Bundles use it for their
// name and executable, and Launch Services for the package type; the scanner
// asks only whether a bundle's list is refused, and why.
//
// A file is refused before the parser sees it when it is larger than 16 MiB
// or its shape could make the parser run without bound (CPlistScreen:
// nested too deep, a binary list of too many values); a refused list reads
// as an absent one. Used by one thread at a time per object; the static
// members from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

class InfoPlist {
public:
    // Reads the property list file at `file`, in XML or binary form.
    // False, with no values held, when the file is missing, not a regular
    // file or unreadable, is refused (Refusal() then says why), is not a
    // property list, or its top level is not a dictionary.
    bool Load(const std::string& file);

    // Reads `bundleDirectory`/Contents/Info.plist, as Load does.
    bool LoadFromBundle(const std::string& bundleDirectory);

    // Why the last Load refused its file unparsed ("nested deeper than 32
    // levels", say); empty when it did not.
    const std::string& Refusal() const { return refusal; }

    // Whether `bundleDirectory`/Contents/Info.plist is there and refused, as
    // Load would refuse it, with `why`; parses nothing. False for a bundle
    // without one and for one that may be parsed, well formed or not.
    static bool IsRefusedInBundle(const std::string& bundleDirectory, std::string* why);

    // The string value of the top-level key `key` (UTF-8), or nothing when
    // the key is absent or its value is not a string.
    std::optional<std::string> GetString(const std::string& key) const;

private:
    static std::string PathInBundle(const std::string& bundleDirectory);

    std::shared_ptr<void> dictionary;  // the parsed top-level dictionary, or null
    std::string refusal;
};
