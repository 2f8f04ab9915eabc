// The URL object behind CFURLRef. Only the layer's own sources include this
// header.
#pragma once

#include <string>

#include "platform/CFObject.h"
#include "platform/CFURL.h"

struct CFURLObject : CFObject {
    CFURLObject(std::string absolutePath, bool directory) : path(std::move(absolutePath)), isDirectory(directory) {}

    std::string path;  // absolute file-system path, raw bytes
    bool isDirectory;
};
