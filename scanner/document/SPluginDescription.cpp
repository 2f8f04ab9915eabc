/*
 * Looks up the parameters of one class, or of the legacy plug-in, and tells whether the probe
 * broke off in those it began last; the pointers returned lead into the description itself and
 * last no longer than it does.
 */
#include "scanner/document/SPluginDescription.h"

const SPluginDescription::SParameters* SPluginDescription::ParametersOf(long long index) const
{
    if (legacy) {
        return &legacy->parameters;
    }
    for (const SClass& described : classes) {
        if (described.index == index) {
            return &described.parameters;
        }
    }
    return nullptr;
}

SPluginDescription::SParameters* SPluginDescription::ParametersOf(long long index)
{
    // Removes only the const added for the call, since this overload runs on an object that is not
    // const.
    return const_cast<SParameters*>(static_cast<const SPluginDescription*>(this)->ParametersOf(index));
}

const SPluginDescription::SParameters* SPluginDescription::Unfinished() const
{
    // An index that no class has gives null, hence the test below.
    const SParameters* last = lastBegun ? ParametersOf(*lastBegun) : nullptr;
    return last != nullptr && last->Unfinished() ? last : nullptr;
}
