// The common base of every object that the platform layer hands out. Only
// the layer's own sources include this header.
#pragma once

#include <atomic>

struct CFObject {
    CFObject() = default;
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;
    virtual ~CFObject() = default;

    std::atomic<int> references{1};
};
