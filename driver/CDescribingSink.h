// The describing form's parameter sink: makes each parameter the component
// reader accepts into the description's parameters line (CDescriptionWriter),
// its names converted exactly from UTF-16 to UTF-8, and hands every call on
// to the info file's sink as well where the class is an instrument. A unit
// path's JSON is made once per unit identifier and class.
//
// Caller: the parameter reader (through IParameterSink), on the probe's one
// thread. Borrows the writer and the sink it hands on to. Throws
// std::bad_alloc when memory runs out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/CDescriptionWriter.h"
#include "hosting/IParameterSink.h"
#include "hosting/IUnitPaths.h"
#include "hosting/TUnitIdMap.h"

class CDescribingSink final : public Orvanta::IParameterSink {
public:
    // `alsoTo` may be null: the description alone then. With it, the class
    // is an instrument, whose list the writer may take in pieces.
    CDescribingSink(CDescriptionWriter& writer, Orvanta::IParameterSink* alsoTo);

    void OnClassBegin(std::string_view className) override;
    void OnParameter(int32_t id, std::u16string_view title, int32_t unitId, Orvanta::IUnitPaths& unitPaths) override;
    void OnClassEnd() override;

private:
    struct SUnits {
        size_t begin = 0;
        size_t size = 0;
    };

    static void ToUtf8(std::u16string_view text, std::string* utf8);
    std::string_view UnitsOf(int32_t unitId, Orvanta::IUnitPaths& unitPaths);

    CDescriptionWriter& writer;
    Orvanta::IParameterSink* alsoTo;
    std::string name;   // scratch: the title in UTF-8
    std::string units;  // the JSON of every unit path of the class, one after the other
    Orvanta::TUnitIdMap<SUnits> unitsById;
};
