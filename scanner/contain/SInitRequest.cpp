/*
 * Turns a request into the init's command line and back. One table of keys drives both directions,
 * so a member is written and read under the same name. The writer leaves out whatever has its
 * default, and the reader starts from a default request, so that a missing word reads back as that
 * default. Reading stops at the first word it cannot take.
 */
#include "scanner/contain/SInitRequest.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>

namespace {

// Indexed by the value of ERole, so the order must stay that of the enumerators; FromArguments
// turns the index back into the role.
constexpr const char* kRoles[] = {"hold", "check", "run"};

// One word of the line: its key, and where it lives in the request. A flag
// has no value; a whole number, a text or a filter program has one after
// '=', and is left out of the line while it has its default.
struct SKey {
    const char* name;
    bool SInitRequest::*flag = nullptr;
    int SInitRequest::*integer = nullptr;
    // The value at which an integer is left out. It must equal the member's initializer in
    // SInitRequest, as the reader falls back to that: -1 for descriptors, where 0 is a valid one.
    int absent = 0;
    std::uint64_t SInitRequest::*number = nullptr;
    std::string SInitRequest::*text = nullptr;
    std::vector<sock_filter> SInitRequest::*program = nullptr;
};

// Each row sets one member pointer, by position. A row that sets none of the others is taken as a
// text without a further test.
const SKey kKeys[] = {
    {"new-user", &SInitRequest::newUser},
    {"new-net", &SInitRequest::newNet},
    {"prepared", &SInitRequest::prepared},
    {"namespaces", &SInitRequest::namespaces},
    {"read-only", &SInitRequest::readOnlyFiles},
    {"ipc", &SInitRequest::ipc},
    {"private-home", &SInitRequest::privateHome},
    {"user", nullptr, &SInitRequest::userFd, -1},
    {"net", nullptr, &SInitRequest::netFd, -1},
    {"landlock", nullptr, &SInitRequest::landlockAbi, 0},
    {"landlock-parts", nullptr, &SInitRequest::landlockParts, 0},
    {"data", nullptr, nullptr, 0, &SInitRequest::dataLimitBytes},
    {"fsize", nullptr, nullptr, 0, &SInitRequest::fileLimitBytes},
    {"scratch", nullptr, nullptr, 0, nullptr, &SInitRequest::scratch},
    {"filter", nullptr, nullptr, 0, nullptr, nullptr, &SInitRequest::syscallFilter},
};

constexpr size_t kInstructionDigits = 16;

std::string ProgramText(const std::vector<sock_filter>& program)
{
    // The extra character takes the terminating null that snprintf writes after each instruction.
    // The next instruction overwrites it, and the last one goes with pop_back: two instructions
    // need 33 characters and leave 32. Code 6 with no jumps and operand 255 gives
    // 00060000000000ff.
    std::string text(program.size() * kInstructionDigits + 1, '\0');
    for (size_t i = 0; i < program.size(); ++i) {
        const sock_filter& instruction = program[i];
        std::snprintf(&text[i * kInstructionDigits], kInstructionDigits + 1, "%04x%02x%02x%08x", instruction.code,
                      instruction.jt, instruction.jf, instruction.k);
    }
    text.pop_back();
    return text;
}

// A field of fixed width, so that it fits its member.
std::uint32_t Field(std::string_view text, size_t at, size_t digits, bool* read)
{
    std::uint32_t value = 0;
    const char* end = text.data() + at + digits;
    // A character that is no hexadecimal digit stops the conversion before the end. The flag is
    // only ever lowered, so one bad field spoils the whole program whatever follows.
    auto [last, error] = std::from_chars(text.data() + at, end, value, 16);
    *read = *read && error == std::errc() && last == end;
    return value;
}

bool ReadProgram(std::string_view text, std::vector<sock_filter>* program)
{
    // The length is checked before anything is read, which keeps every field inside the text. An
    // empty value is refused, since the writer leaves the word out for an empty program.
    bool read = !text.empty() && text.size() % kInstructionDigits == 0;
    program->assign(read ? text.size() / kInstructionDigits : 0, sock_filter{});
    for (sock_filter& instruction : *program) {
        instruction.code = static_cast<std::uint16_t>(Field(text, 0, 4, &read));
        instruction.jt = static_cast<std::uint8_t>(Field(text, 4, 2, &read));
        instruction.jf = static_cast<std::uint8_t>(Field(text, 6, 2, &read));
        instruction.k = Field(text, 8, 8, &read);
        text.remove_prefix(kInstructionDigits);
    }
    return read;
}

// The number must fill the whole text: an empty text, trailing characters as in 12x, or a value
// out of T's range fail.
template <typename T>
bool ReadNumber(std::string_view text, T* number)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadWord(std::string_view word, SInitRequest* request)
{
    // Only the first = divides the word, so a path may contain others. Without one, find gives
    // npos and the name is the whole word, which is how a missing value is told from an empty one.
    std::string_view name = word.substr(0, word.find('='));
    bool hasValue = name.size() < word.size();
    std::string_view value = hasValue ? word.substr(name.size() + 1) : std::string_view();
    for (const SKey& key : kKeys) {
        if (name != key.name) {
            continue;
        }
        if (key.flag != nullptr) {
            request->*key.flag = true;
            // A flag given a value, as in ipc=1, is malformed.
            return !hasValue;
        }
        if (!hasValue) {
            return false;
        }
        if (key.integer != nullptr) {
            return ReadNumber(value, &(request->*key.integer));
        }
        if (key.number != nullptr) {
            return ReadNumber(value, &(request->*key.number));
        }
        if (key.program != nullptr) {
            return ReadProgram(value, &(request->*key.program));
        }
        request->*key.text = std::string(value);
        return true;
    }
    return false;
}

std::string Word(const SKey& key, const SInitRequest& request)
{
    std::string name = key.name;
    if (key.flag != nullptr) {
        return request.*key.flag ? name : std::string();
    }
    if (key.integer != nullptr) {
        return request.*key.integer != key.absent ? name + "=" + std::to_string(request.*key.integer) : std::string();
    }
    if (key.number != nullptr) {
        return request.*key.number != 0 ? name + "=" + std::to_string(request.*key.number) : std::string();
    }
    if (key.program != nullptr) {
        return !(request.*key.program).empty() ? name + "=" + ProgramText(request.*key.program) : std::string();
    }
    return !(request.*key.text).empty() ? name + "=" + request.*key.text : std::string();
}

}  // namespace

std::vector<std::string> SInitRequest::ToArguments(const std::string& init) const
{
    std::vector<std::string> line{init, kRoles[static_cast<int>(role)]};
    for (const SKey& key : kKeys) {
        if (std::string word = Word(key, *this); !word.empty()) {
            line.push_back(std::move(word));
        }
    }
    line.push_back("--");
    line.insert(line.end(), program.begin(), program.end());
    return line;
}

bool SInitRequest::FromArguments(int argc, const char* const* argv, SInitRequest* request, std::string* error)
{
    *request = SInitRequest();
    int index = 1;
    bool known = false;
    for (int role = 0; index < argc && role < 3; ++role) {
        if (std::string_view(argv[index]) == kRoles[role]) {
            request->role = static_cast<ERole>(role);
            known = true;
        }
    }
    if (!known) {
        *error = "the first word must be hold, check or run";
        return false;
    }
    // The role was the word at 1, so the keys start at 2. The first -- ends them, and a later one
    // belongs to the program's own arguments.
    for (++index; index < argc && std::string_view(argv[index]) != "--"; ++index) {
        if (!ReadWord(argv[index], request)) {
            *error = std::string("unknown or malformed word: ") + argv[index];
            return false;
        }
    }
    if (index == argc) {
        *error = "no -- before the program";
        return false;
    }
    request->program.assign(argv + index + 1, argv + argc);
    return true;
}
