// Helpers of the scanner's tests: finding processes that a test started.
#pragma once

#include <string>
#include <vector>

namespace scantest {

// The ids of the processes whose command line contains `marker`.
std::vector<int> ProcessesMentioning(const std::string& marker);

// Waits up to `seconds` until no process mentions `marker`; answers the ids
// of those still there.
std::vector<int> WaitUntilGone(const std::string& marker, double seconds);

}  // namespace scantest
