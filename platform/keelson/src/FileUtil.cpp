/*
 * Finds the running program's directory from /proc/self/exe, ending in a slash; falls back to "./"
 * on failure.
 */
#include "keelson/FileUtil.h"

#include <unistd.h>

#include <climits>

namespace keelson {

std::string FileUtil::GetCurExeDir()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        return "./";
    }
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    // "/usr/bin/app" gives "/usr/bin/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace keelson
