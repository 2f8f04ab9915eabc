#include "scanner/contain/SInitRequest.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kRoles[] = {"hold", "check", "run"};

// One word of the line: its key, and where it lives in the request. A flag
// has no value; a whole number or a text has one after '=', and is left out
// of the line while it has its default.
struct SKey {
    const char* name;
    bool SInitRequest::*flag = nullptr;
    int SInitRequest::*integer = nullptr;
    int absent = 0;
    std::uint64_t SInitRequest::*number = nullptr;
    std::string SInitRequest::*text = nullptr;
};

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
};

template <typename T>
bool ReadNumber(std::string_view text, T* number)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadWord(std::string_view word, SInitRequest* request)
{
    std::string_view name = word.substr(0, word.find('='));
    bool hasValue = name.size() < word.size();
    std::string_view value = hasValue ? word.substr(name.size() + 1) : std::string_view();
    for (const SKey& key : kKeys) {
        if (name != key.name) {
            continue;
        }
        if (key.flag != nullptr) {
            request->*key.flag = true;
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
