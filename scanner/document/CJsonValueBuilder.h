// Builds a JSON value in memory from the same calls that CJsonWriter takes,
// so that one description of a layout (a probe result's) yields both the
// text of the scan's document and the value that the cache keeps.
// Text is kept as it is, bytes that are not UTF-8 included; whoever writes
// the value out decides what becomes of them. One object, one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class CJsonValueBuilder {
public:
    // Not noexcept, as an implicit one would be: a JSON value's constructor
    // is not.
    CJsonValueBuilder() {}

    void StartObject() { Open(nlohmann::ordered_json::object()); }
    void EndObject() { Close(); }
    void StartArray() { Open(nlohmann::ordered_json::array()); }
    void EndArray() { Close(); }

    // The name of the next member of the object being built.
    void Key(std::string_view name) { keys.back().assign(name); }

    void String(std::string_view text) { Put(std::string(text)); }
    void Int(int64_t number) { Put(number); }
    void Uint(uint64_t number) { Put(number); }
    void Bool(bool value) { Put(value); }
    void Null() { Put(nullptr); }

    // The value built, once its outermost object or array is closed.
    nlohmann::ordered_json Take() { return std::move(built); }

private:
    void Open(nlohmann::ordered_json container);
    void Close();
    void Put(nlohmann::ordered_json value);

    std::vector<nlohmann::ordered_json> open;  // the containers not yet closed, outermost first
    std::vector<std::string> keys;             // the pending member name of each
    nlohmann::ordered_json built;
};
