// The info file's parameter sink: makes the lines of every class and
// parameter the component reader lists, in their final form, into the
// info file's text (CInfoFileText), which the driver writes once the module
// is read. Names become 8-bit text as the info file has always held them:
// each UTF-16 unit's low byte, up to the first zero byte, every byte outside
// printable ASCII a space. A unit path's lines are made once per unit
// identifier and class, and copied in for each parameter of that unit.
//
// Caller: the parameter reader (through IParameterSink), then the driver,
// on the probe's one thread. Owns the text. Throws std::bad_alloc when
// memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/CInfoFileText.h"
#include "hosting/IParameterSink.h"

namespace Orvanta {

class CInfoFileSink final : public IParameterSink {
public:
    // The longest name a controller can write, in units, and the room for
    // its 8-bit form.
    static constexpr std::size_t kNameUnits = 128;
    static constexpr std::size_t kNameBytes = 256;

    void OnClassBegin(std::string_view className) override;
    void OnParameter(int32_t id, std::u16string_view title, int32_t unitId,
                     std::span<const std::u16string_view> unitPath) override;
    void OnClassEnd() override;

    // Everything listed so far.
    const CInfoFileText& Text() const { return text; }

    // The 8-bit form of `name` (at most 128 units are read), before
    // cleaning, in `buffer`: each unit's low byte up to the first zero byte.
    static std::string_view NarrowName(std::u16string_view name, char (&buffer)[kNameBytes]);

private:
    struct SLines {
        std::size_t begin = 0;
        std::size_t size = 0;
    };

    std::string_view PathLines(int32_t unitId, std::span<const std::u16string_view> unitPath);

    CInfoFileText text;
    std::string pathLines;  // the lines of every unit path of the class, one after the other
    std::unordered_map<int32_t, SLines> pathsByUnit;
    int32_t lastUnitId = 0;
    SLines last;
    bool hasLast = false;
};

}  // namespace Orvanta
