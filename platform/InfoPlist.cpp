#include "platform/InfoPlist.h"

#include <plist/plist.h>

#include <cstdio>
#include <memory>

namespace {

// Property lists larger than this are not information lists; refusing them
// keeps a hostile bundle from making the probe read without bound.
constexpr long kMaxPlistSize = 16L * 1024 * 1024;

// Plain C stdio: a file stream would set up a locale first, which costs more
// than reading a whole small list.
bool ReadWhole(const std::string& file, std::string* content)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) {
        return false;
    }
    long size = std::ftell(in.get());
    if (size <= 0 || size > kMaxPlistSize || std::fseek(in.get(), 0, SEEK_SET) != 0) {
        return false;
    }
    content->resize(static_cast<size_t>(size));
    return std::fread(content->data(), 1, content->size(), in.get()) == content->size();
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

}  // namespace

bool InfoPlist::Load(const std::string& file)
{
    dictionary.reset();
    std::string content;
    if (!ReadWhole(file, &content)) {
        return false;
    }
    plist_t parsed = nullptr;
    plist_from_memory(content.data(), static_cast<uint32_t>(content.size()), &parsed);
    std::shared_ptr<void> root(parsed, PlistDeleter());
    if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_DICT) {
        return false;
    }
    // Keys are looked up, never listed: listing a key of a binary list that
    // holds a zero byte aborts inside libplist.
    dictionary = std::move(root);
    return true;
}

bool InfoPlist::LoadFromBundle(const std::string& bundleDirectory)
{
    return Load(bundleDirectory + "/Contents/Info.plist");
}

std::optional<std::string> InfoPlist::GetString(const std::string& key) const
{
    plist_t value = dictionary ? plist_dict_get_item(static_cast<plist_t>(dictionary.get()), key.c_str()) : nullptr;
    if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(value, &length);
    return std::string(text != nullptr ? text : "", text != nullptr ? length : 0);
}
