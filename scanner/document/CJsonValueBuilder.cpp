/*
 * Nests values by a stack: each opened container gets a key slot beside it, and Close moves the
 * finished one through Put into its parent, or into `built` at the end.
 */
#include "scanner/document/CJsonValueBuilder.h"

void CJsonValueBuilder::Open(nlohmann::ordered_json container)
{
    open.push_back(std::move(container));
    keys.emplace_back();
}

void CJsonValueBuilder::Close()
{
    nlohmann::ordered_json value = std::move(open.back());
    open.pop_back();
    keys.pop_back();
    Put(std::move(value));
}

void CJsonValueBuilder::Put(nlohmann::ordered_json value)
{
    if (open.empty()) {
        built = std::move(value);
    } else if (open.back().is_array()) {
        open.back().push_back(std::move(value));
    } else {
        open.back()[keys.back()] = std::move(value);
    }
}
