// How the parameter identifiers of the info file are formed: every reader
// forms them so, the name rules use the bypass record, and CInfoFile refuses
// a file whose identifiers no reader can have formed.
#pragma once

#include <cstdint>

// Added to a legacy parameter index or to a component parameter identifier;
// the sum wraps in 32-bit two's complement.
inline constexpr int32_t kParameterIdOffset = 4201;
// The identifier of the bypass record, named kBypassParameterName.
inline constexpr int32_t kBypassParameterId = 10004202;
inline constexpr const char* kBypassParameterName = "Bypass";
// Records whose identifier is greater than this are dropped.
inline constexpr int32_t kMaxParameterId = 99999999;

// The listed identifier of a plug-in's parameter index or identifier.
inline constexpr int32_t MakeParameterId(int32_t pluginValue)
{
    return static_cast<int32_t>(static_cast<uint32_t>(pluginValue) + static_cast<uint32_t>(kParameterIdOffset));
}
