// The units (named parameter groups) of an edit controller, asked of the
// controller with queryInterface.
#pragma once

#include "hosting/FUnknown.h"
#include "hosting/UnitInfo.h"

namespace Orvanta::Zoq {

class IUnitInfo : public FUnknown {
public:
    // Slot 3. Called by the parameter reader once per class. Answers the
    // number of units, indexed from 0; negative = failure.
    virtual int32_t numberOfUnits() = 0;
    // Slot 4. Called by the parameter reader with an index and a record the
    // probe owns (not cleared between indices). kResultOk: the plug-in
    // filled the record.
    virtual ZoqResult unitInfoAt(int32_t index, UnitInfo* info) = 0;

    static const FUID iid;
};

}  // namespace Orvanta::Zoq
