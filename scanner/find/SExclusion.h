// One --exclude pattern of a scan and what it left out: the document lists
// each with its counts, in the order given.
#pragma once

#include <cstddef>
#include <string>

struct SExclusion {
    std::string pattern;  // a glob on the absolute path (see CPathExclusions)
    size_t plugins = 0;   // plug-ins left out, each path once
    size_t folders = 0;   // folders left out whole, not entered (what lies below them is not counted)
};
