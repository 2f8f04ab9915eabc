#include "platform/InfoPlist.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/CPlistScreen.h"

namespace {

// Property lists larger than this are not information lists; refusing them
// keeps a hostile bundle from making its reader read without bound.
constexpr off_t kMaxPlistSize = 16L * 1024 * 1024;

enum class ERead {
    Read,     // `content` holds the whole file, fit for the parser
    Absent,   // no such file, not a regular file, empty, or unreadable
    Refused,  // a file the parser must not see; `why` says why
};

// Fills `content` from `in`; false when the file ends early or fails.
bool ReadFully(int in, std::string* content)
{
    size_t filled = 0;
    while (filled < content->size()) {
        const ssize_t got = read(in, content->data() + filled, content->size() - filled);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Reads the whole regular file, opened without blocking: a FIFO in its place
// would hold up the scan's search for bundles.
ERead ReadWhole(const std::string& file, std::string* content, std::string* why)
{
    const int in = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        return ERead::Absent;
    }
    struct stat status {};
    ERead read = ERead::Absent;
    if (fstat(in, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        if (status.st_size > kMaxPlistSize) {
            *why = "larger than " + std::to_string(kMaxPlistSize >> 20) + " MiB";
            read = ERead::Refused;
        } else {
            content->resize(static_cast<size_t>(status.st_size));
            read = ReadFully(in, content) ? ERead::Read : ERead::Absent;
        }
    }
    close(in);
    return read;
}

// ReadWhole, and the shape of what was read checked before any parser sees
// it: the parser recurses on the nesting.
ERead ReadScreened(const std::string& file, std::string* content, std::string* why)
{
    const ERead read = ReadWhole(file, content, why);
    return read == ERead::Read && !CPlistScreen::Check(*content, why) ? ERead::Refused : read;
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

}  // namespace

bool InfoPlist::Load(const std::string& file)
{
    dictionary.reset();
    refusal.clear();
    std::string content;
    if (ReadScreened(file, &content, &refusal) != ERead::Read) {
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
    return Load(PathInBundle(bundleDirectory));
}

bool InfoPlist::IsRefusedInBundle(const std::string& bundleDirectory, std::string* why)
{
    std::string content;
    why->clear();
    return ReadScreened(PathInBundle(bundleDirectory), &content, why) == ERead::Refused;
}

std::string InfoPlist::PathInBundle(const std::string& bundleDirectory)
{
    return bundleDirectory + "/Contents/Info.plist";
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
