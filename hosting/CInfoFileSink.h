// The info file's parameter sink: makes the lines of every class and
// parameter the component reader lists, in their final form, into the info
// file's text (CInfoFileText), which the driver writes once the module is
// read. Names take the form the info file has always given them
// (CInfoFileText::NameLine). A unit path's lines are made once per unit
// identifier and class, and copied in for each parameter of that unit.
//
// Caller: the parameter reader (through IParameterSink), then the driver,
// on the probe's one thread. Owns the text. Throws std::bad_alloc when
// memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/CInfoFileText.h"
#include "hosting/IParameterSink.h"
#include "hosting/IUnitPaths.h"
#include "hosting/TUnitIdMap.h"

namespace Orvanta {

class CInfoFileSink final : public IParameterSink {
public:
    void OnClassBegin(std::string_view className) override;
    void OnParameter(int32_t id, std::u16string_view title, int32_t unitId, IUnitPaths& unitPaths) override;
    void OnClassEnd() override;

    // Everything listed so far.
    const CInfoFileText& Text() const { return text; }

private:
    struct SLines {
        std::size_t begin = 0;
        std::size_t size = 0;
    };

    std::string_view PathLines(int32_t unitId, IUnitPaths& unitPaths);
    void ForgetPaths();

    CInfoFileText text;
    std::string pathLines;  // the lines of every unit path of the class, one after the other
    TUnitIdMap<SLines> pathsByUnit;
    // Parameters of one unit often follow each other: the last answer is
    // kept beside the index.
    int32_t lastUnitId = 0;
    SLines last;
    bool hasLast = false;
};

}  // namespace Orvanta
