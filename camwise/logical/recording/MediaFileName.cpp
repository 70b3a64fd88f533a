/*
 * Chooses a file name that does not clash with existing files, trying stem + extension first and
 * then stem_2 up to stem_999.
 */
#include "recording/MediaFileName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace camwise {

namespace {

// Numbered names tried after the plain one.
constexpr int kLastNumber = 999;

bool pathExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

std::string candidate(const std::string& stem, const char* extension, int n)
{
    return n < 2 ? stem + extension : stem + "_" + std::to_string(n) + extension;
}

} // namespace

std::string freeFilePath(const std::string& stem, const char* extension)
{
    std::string path = stem + extension;
    // The loop stops after _999 has been tried and returns that last candidate whether or not it
    // exists.
    for (int n = 2; pathExists(path) && n <= kLastNumber; ++n) {
        path = candidate(stem, extension, n);
    }
    return path;
}

std::string reserveFilePath(const std::string& stem, const char* extension)
{
    for (int n = 1; n <= kLastNumber; ++n) {
        const std::string path = candidate(stem, extension, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any failure other than an existing name ends the search at once, leaving open's errno
        // for the caller.
        if (errno != EEXIST) {
            return std::string();
        }
    }
    errno = EEXIST;
    return std::string();
}

} // namespace camwise
