// The scanner's version: the project's, as the document and the cache
// record it.
#pragma once

#include <string_view>

#include "ZoqVersion.h"

inline constexpr std::string_view kScannerVersion = kZoqVersion;
