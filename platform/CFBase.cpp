#include "CFBase.h"

#include "CFObject.h"

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

void CFRelease(CFTypeRef object)
{
    if (object == nullptr) {
        return;
    }
    auto* shared = static_cast<CFObject*>(const_cast<void*>(object));
    if (shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete shared;
    }
}

}  // extern "C"
