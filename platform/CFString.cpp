#include "platform/CFString.h"

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/CFStringObject.h"
#include "platform/Utf8.h"

namespace {

bool IsAscii(const std::string& text)
{
    for (unsigned char byte : text) {
        if (byte >= 0x80) {
            return false;
        }
    }
    return true;
}

bool IsValid(const std::string& text, CFStringEncoding encoding)
{
    switch (encoding) {
    case kCFStringEncodingASCII:
        return IsAscii(text);
    case kCFStringEncodingUTF8:
        return IsUtf8(text);
    default:
        return false;
    }
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    if (cStr == nullptr) {
        return nullptr;
    }
    std::string text(cStr);
    if (!IsValid(text, encoding)) {
        return nullptr;
    }
    return new CFStringObject(std::move(text));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (buffer == nullptr || bufferSize <= 0) {
        return false;
    }
    buffer[0] = '\0';
    if (string == nullptr) {
        return false;
    }
    const std::string& text = string->text;
    // Text made by this layer is always UTF-8, so only the narrower ASCII
    // needs a check of its characters.
    if (!IsValid(text, encoding) || text.size() >= static_cast<size_t>(bufferSize)) {
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

CFStringRef CFStringGetConstant(const char* text)
{
    // Constants live until the process ends; the table keeps them reachable.
    // A count that no caller can release to zero makes CFRelease harmless.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<CFStringObject>, std::less<>> constants;
    if (text == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    auto found = constants.find(std::string_view(text));
    if (found == constants.end()) {
        auto object = std::make_unique<CFStringObject>(text);
        object->references.store(INT_MAX / 2);
        found = constants.emplace(text, std::move(object)).first;
    }
    return found->second.get();
}

}  // extern "C"
