#include "base/ConstStringTable.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace Orvanta {

namespace {

// Created by the singleton's constructor and freed by its destructor, so
// they exist exactly as long as the table, whatever the order in which the
// program's units start.
std::unordered_map<const char*, std::unique_ptr<char16_t[]>>* stringMap = nullptr;
std::unordered_map<char, char16_t>* charMap = nullptr;

char16_t widen(char byte)
{
    return static_cast<char16_t>(static_cast<unsigned char>(byte));
}

}  // namespace

ConstStringTable* ConstStringTable::instance()
{
    static ConstStringTable stringTable;
    return &stringTable;
}

ConstStringTable::ConstStringTable()
{
    stringMap = new std::unordered_map<const char*, std::unique_ptr<char16_t[]>>;
    charMap = new std::unordered_map<char, char16_t>;
}

ConstStringTable::~ConstStringTable()
{
    delete stringMap;
    stringMap = nullptr;
    delete charMap;
    charMap = nullptr;
}

const char16_t* ConstStringTable::getString(const char* text) const
{
    if (text == nullptr) {
        text = "";
    }
    auto found = stringMap->find(text);
    if (found != stringMap->end()) {
        return found->second.get();
    }
    size_t length = std::strlen(text);
    std::unique_ptr<char16_t[]> copy(new char16_t[length + 1]);
    for (size_t i = 0; i < length; ++i) {
        copy[i] = widen(text[i]);
    }
    copy[length] = 0;
    return stringMap->emplace(text, std::move(copy)).first->second.get();
}

char16_t ConstStringTable::getString(char character) const
{
    auto found = charMap->find(character);
    if (found != charMap->end()) {
        return found->second;
    }
    return charMap->emplace(character, widen(character)).first->second;
}

}  // namespace Orvanta
