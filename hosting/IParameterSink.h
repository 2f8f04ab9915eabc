// Where the component reader hands what it lists of a module: for each class
// it lists, the class's begin, each parameter it accepts in listing order,
// and the class's end. The info file is one such sink (CInfoFileSink); a
// sink that describes the module in other words may stand beside it and
// then receives exactly the same parameters.
//
// Caller: CParameterInfoFinder::run, on the probe's one thread, while the
// plug-in is loaded. Ownership: the reader borrows the sink, which must
// outlive the scan; every view handed over points into the reader's or the
// plug-in's buffers and lives only for its call, so a sink copies what it
// keeps. Failure: a sink cannot fail the read and never filters; which
// classes and parameters are listed is the reader's decision alone. A class
// the reader cannot read (no controller, a negative unit or parameter count)
// gets no call at all; CParameterInfoFinder::Failure says why.
#pragma once

#include <cstdint>
#include <string_view>

#include "hosting/IUnitPaths.h"

namespace Orvanta {

class IParameterSink {
public:
    // A class that is listed begins; its parameters follow, then
    // OnClassEnd. `className` is the class name from its 8-bit field, up to
    // its first zero byte, as the plug-in wrote it.
    virtual void OnClassBegin(std::string_view className) = 0;

    // One accepted parameter of the class begun last, in listing order.
    //   id        the listed identifier: the plug-in's identifier with
    //             MakeParameterId applied, never above kMaxParameterId
    //   title     the title as the controller wrote it, up to its first zero
    //             unit and at most 128 units; never empty, and its first
    //             unit's low byte is not zero
    //   unitId    the unit the controller put the parameter in
    //   unitPaths where the names of the units that enclose the parameter
    //             are found: unitPaths.PathOf(unitId). Within one class the
    //             same unitId always has the same path, so a sink may keep
    //             what it makes of a path by unit id until OnClassEnd, and
    //             ask only for a unit it has not met.
    virtual void OnParameter(int32_t id, std::u16string_view title, int32_t unitId, IUnitPaths& unitPaths) = 0;

    // The class begun last has no more parameters.
    virtual void OnClassEnd() = 0;

protected:
    ~IParameterSink() = default;
};

}  // namespace Orvanta
