#include "recording/MediaFileName.h"

#include <sys/stat.h>

namespace camwise {

namespace {
bool pathExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

std::string freeFilePath(const std::string& stem, const char* extension)
{
    std::string path = stem + extension;
    for (int n = 2; pathExists(path) && n < 1000; ++n) {
        path = stem + "_" + std::to_string(n) + extension;
    }
    return path;
}

} // namespace camwise
