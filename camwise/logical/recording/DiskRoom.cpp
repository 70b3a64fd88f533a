#include "recording/DiskRoom.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace camwise {

bool IsNoRoomError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

int64_t FreeBytes(const std::string& folder)
{
    struct statvfs st;
    if (folder.empty() || statvfs(folder.c_str(), &st) != 0) {
        return -1;
    }
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

bool SameFileSystem(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

} // namespace camwise
