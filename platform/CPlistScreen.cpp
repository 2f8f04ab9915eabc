#include "platform/CPlistScreen.h"

#include <plist/plist.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr size_t kTrailerSize = 32;

std::string TooDeep()
{
    return "nested deeper than " + std::to_string(CPlistScreen::kMaxDepth) + " levels";
}

// ---- The XML form --------------------------------------------------------
//
// Only markup that every reading of XML splits alike is let through. A
// parser that fails on a list has built what came before the fault, and
// frees it recursing, so markup it might read otherwise (the tags it would
// see where this scan sees none) must not reach it either: a quote of the
// other kind or a `<` inside a tag, a `<` or `>` inside a quoted value, a
// declaration with an internal subset or inside an element, a processing
// instruction without its target, anything that never ends. No writer of
// lists writes those.

constexpr size_t kNotPlain = std::string_view::npos;

// Past the `>` of the tag or declaration at `at`, or kNotPlain.
size_t EndOfTag(std::string_view bytes, size_t at)
{
    bool quoted = false;
    for (size_t i = at + 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '<' || c == '\'' || c == '[' || (quoted && c == '>')) {
            return kNotPlain;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return kNotPlain;
}

// Past the `close` that ends the section opened at `at`, or kNotPlain.
size_t EndOfSection(std::string_view bytes, size_t at, std::string_view open, std::string_view close)
{
    const size_t end = bytes.find(close, at + open.size());
    return end == std::string_view::npos ? kNotPlain : end + close.size();
}

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

// Past the markup at `at`, which opens an element when `opens` comes back
// true; kNotPlain for markup that is not plain.
size_t EndOfMarkup(std::string_view bytes, size_t at, size_t depth, bool* opens)
{
    const std::string_view rest = bytes.substr(at);
    *opens = false;
    if (rest.starts_with("<!--")) {
        return EndOfSection(bytes, at, "<!--", "-->");
    }
    if (rest.starts_with("<![CDATA[")) {
        return EndOfSection(bytes, at, "<![CDATA[", "]]>");
    }
    if (rest.starts_with("<?")) {
        return rest.size() > 2 && IsNameStart(rest[2]) ? EndOfSection(bytes, at, "<?", "?>") : kNotPlain;
    }
    if (rest.starts_with("<!")) {
        return rest.starts_with("<!DOCTYPE") && depth == 0 ? EndOfTag(bytes, at) : kNotPlain;
    }
    const size_t end = EndOfTag(bytes, at);
    *opens = end != kNotPlain && !rest.starts_with("</") && bytes[end - 2] != '/';
    return end;
}

// The list's elements, the <plist> around it and the leaf inside the deepest
// container count as well: an element may lie two deeper than a container.
bool CheckXml(std::string_view bytes, std::string* error)
{
    const size_t maxElements = CPlistScreen::kMaxDepth + 2;
    size_t depth = 0;
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at)) {
        bool opens = false;
        const size_t end = EndOfMarkup(bytes, at, depth, &opens);
        if (end == kNotPlain) {
            *error = "markup a parser may read otherwise at byte " + std::to_string(at + 1);
            return false;
        }
        if (opens && ++depth > maxElements) {
            *error = TooDeep();
            return false;
        }
        if (bytes[at + 1] == '/') {
            depth -= depth > 0 ? 1 : 0;
        }
        at = end;
    }
    return true;
}

// ---- The binary form -----------------------------------------------------

// The binary list's trailer and the reading of its tables, all bounds
// checked: the trailer itself comes from the file.
class CBinaryTable {
public:
    bool Open(std::string_view file, std::string* error)
    {
        bytes = file;
        if (bytes.size() < kBinaryMagic.size() + 1 + kTrailerSize) {
            return Fail("a binary list too short to hold its trailer", error);
        }
        const size_t trailer = bytes.size() - kTrailerSize;
        end = bytes.size();  // the trailer is read as any number is
        offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
        referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
        uint64_t count = 0;
        uint64_t table = 0;
        if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 ||
            !Number(trailer + 8, 8, &count) || !Number(trailer + 16, 8, &root) || !Number(trailer + 24, 8, &table)) {
            return Fail("a binary list with a malformed trailer", error);
        }
        // The table lies between the header and the trailer.
        if (count == 0 || root >= count || table < kBinaryMagic.size() || table > trailer ||
            count > (trailer - table) / offsetSize) {
            return Fail("a binary list whose object table lies outside it", error);
        }
        objects = count;
        tableStart = static_cast<size_t>(table);
        end = trailer;
        return true;
    }

    uint64_t Root() const { return root; }

    // The references of object `index` when it is an array, a set or a
    // dictionary (keys and values); none for any other object. False when
    // the object cannot be read.
    bool References(uint64_t index, bool* container, std::vector<uint64_t>* references) const
    {
        references->clear();
        uint64_t offset = 0;
        if (index >= objects || !Number(tableStart + static_cast<size_t>(index) * offsetSize, offsetSize, &offset) ||
            offset < kBinaryMagic.size() || offset >= end) {
            return false;
        }
        size_t at = static_cast<size_t>(offset);
        const unsigned char marker = static_cast<unsigned char>(bytes[at++]);
        const unsigned kind = marker >> 4;
        *container = kind == 0xA || kind == 0xC || kind == 0xD;
        if (!*container) {
            return true;
        }
        uint64_t count = marker & 0x0F;
        if (count == 0x0F && !Count(&at, &count)) {
            return false;
        }
        const uint64_t total = kind == 0xD ? count * 2 : count;
        if (count > end || total > (end - at) / referenceSize) {
            return false;
        }
        references->reserve(static_cast<size_t>(total));
        for (uint64_t i = 0; i < total; ++i, at += referenceSize) {
            uint64_t reference = 0;
            Number(at, referenceSize, &reference);
            if (reference >= objects) {
                return false;
            }
            references->push_back(reference);
        }
        return true;
    }

private:
    static bool Fail(const char* why, std::string* error)
    {
        *error = why;
        return false;
    }

    // The big-endian number of `size` bytes at `at`.
    bool Number(size_t at, size_t size, uint64_t* value) const
    {
        if (at > end || size > end - at) {
            return false;
        }
        *value = 0;
        for (size_t i = 0; i < size; ++i) {
            *value = (*value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return true;
    }

    // A count too large for the marker's four bits follows as an integer
    // object of 1, 2, 4 or 8 bytes.
    bool Count(size_t* at, uint64_t* count) const
    {
        if (*at >= end) {
            return false;
        }
        const unsigned char marker = static_cast<unsigned char>(bytes[(*at)++]);
        const size_t size = size_t{1} << (marker & 0x0F);
        if ((marker >> 4) != 0x1 || size > 8 || !Number(*at, size, count)) {
            return false;
        }
        *at += size;
        return true;
    }

    std::string_view bytes;
    size_t offsetSize = 0;
    size_t referenceSize = 0;
    uint64_t objects = 0;
    uint64_t root = 0;
    size_t tableStart = 0;
    size_t end = 0;  // where the trailer begins
};

// Follows every reference from the root as the parser does, depth first on
// a stack of its own; each value is counted when it is met.
bool CheckBinary(std::string_view bytes, std::string* error)
{
    CBinaryTable table;
    if (!table.Open(bytes, error)) {
        return false;
    }
    std::vector<std::pair<uint64_t, size_t>> pending{{table.Root(), 1}};  // an object, and its depth as a container
    std::vector<uint64_t> references;
    size_t values = 1;
    while (!pending.empty()) {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        bool container = false;
        if (!table.References(index, &container, &references)) {
            *error = "a binary list with an object that cannot be read";
            return false;
        }
        if (container && depth > CPlistScreen::kMaxDepth) {
            *error = TooDeep();
            return false;
        }
        if (references.size() > CPlistScreen::kMaxValues - values) {
            *error = "a binary list of more than " + std::to_string(CPlistScreen::kMaxValues) + " values";
            return false;
        }
        values += references.size();
        for (uint64_t reference : references) {
            pending.emplace_back(reference, depth + 1);
        }
    }
    return true;
}

}  // namespace

bool CPlistScreen::Check(std::string_view bytes, std::string* error)
{
    // The parser's own test of the form, so that each form gets its check.
    const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
    return binary ? CheckBinary(bytes, error) : CheckXml(bytes, error);
}
