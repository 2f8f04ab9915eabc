// Receives the content of an info file while CInfoFile::Parse reads it, so a
// caller can use the file without building records: the scanner keeps only
// the text of each probe's file and turns it into its own output later.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class IInfoFileVisitor {
public:
    // One instrument begins: its name and the number of parameters that
    // follow, each of them as one OnParameter call.
    virtual void OnInstrument(std::string_view name, int parameterCount) = 0;

    // One parameter of the instrument begun last: its identifier, its name
    // and the names of its enclosing units, outermost first.
    virtual void OnParameter(int32_t id, std::string_view name, std::span<const std::string_view> unitNames) = 0;

protected:
    ~IInfoFileVisitor() = default;
};
