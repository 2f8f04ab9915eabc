// A value of an enum and the name the scan writes for it, in its documents
// and its cache. Each enum lists its names once, in a table of these that
// NamesOf(E) answers beside the enum, and both ways between value and name
// read that table: NameOf and ParseName. Here, in the lowest of the
// scanner's stages, so that every stage that names values shares it.
#pragma once

#include <cstddef>
#include <string_view>

template <typename E>
struct SNamed {
    E value;
    std::string_view name;
};

// The name of `value`; empty when its enum's table does not hold it.
template <typename E>
constexpr std::string_view NameOf(E value)
{
    for (const SNamed<E>& named : NamesOf(E{})) {
        if (named.value == value) {
            return named.name;
        }
    }
    return {};
}

// The value named `name`; false, leaving `value` as it was, when no value
// of its enum has that name.
template <typename E>
constexpr bool ParseName(std::string_view name, E* value)
{
    for (const SNamed<E>& named : NamesOf(E{})) {
        if (named.name == name) {
            *value = named.value;
            return true;
        }
    }
    return false;
}

// Whether `names` lists every value of an enum whose values count up from 0,
// each in its place, up to `last`: the table then stands for all of them.
template <typename E, size_t N>
constexpr bool ListsEveryValueInOrder(const SNamed<E> (&names)[N], E last)
{
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(names[i].value) != i) {
            return false;
        }
    }
    return N == static_cast<size_t>(last) + 1;
}
