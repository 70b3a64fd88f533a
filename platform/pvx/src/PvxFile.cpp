/*
 * Implements the pvx file calls as thin wrappers over POSIX open, write, lseek, close, unlink and
 * rename. Each returns PVX_OK or PVX_FAIL and leaves the cause in errno, which
 * PVX_GetSystemLastError reads back on the same thread. Open flags are checked against kKnownFlags
 * and then translated by toOpenFlags. Opens and writes retry when a signal interrupts them.
 */
#include "pvx/pvx.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every flag bit PVX_OpenFile accepts; any other bit makes it fail with EINVAL.
constexpr uint32_t kKnownFlags =
    PVX_FILE_READ | PVX_FILE_WRITE | PVX_FILE_CREATE | PVX_FILE_APPEND | PVX_FILE_TRUNCATE | PVX_FILE_EXCL;

// Picks the access mode from READ and WRITE, then ORs in the creation flags; O_CLOEXEC keeps the
// descriptor from leaking into programs started with exec.
int toOpenFlags(uint32_t flags)
{
    int o = 0;
    const bool rd = flags & PVX_FILE_READ;
    const bool wr = flags & PVX_FILE_WRITE;
    if (rd && wr)
        o = O_RDWR;
    else if (wr)
        o = O_WRONLY;
    else
        o = O_RDONLY;
    if (flags & PVX_FILE_CREATE)
        o |= O_CREAT;
    if (flags & PVX_FILE_APPEND)
        o |= O_APPEND;
    if (flags & PVX_FILE_TRUNCATE)
        o |= O_TRUNC;
    if (flags & PVX_FILE_EXCL)
        o |= O_EXCL;
    return o | O_CLOEXEC;
}

} // namespace

extern "C" {

PVX_FILE PVX_OpenFile(const char* name, uint32_t flags, uint32_t attribute)
{
    (void)attribute; // every attribute gives an ordinary file; the umask decides the rights
    if (!name || !*name || (flags & ~kKnownFlags) || !(flags & (PVX_FILE_READ | PVX_FILE_WRITE))) {
        errno = EINVAL;
        return PVX_INVALID_FILE;
    }
    // Truncating a file opened only for reading is meaningless; refuse it rather than guess.
    if ((flags & PVX_FILE_TRUNCATE) && !(flags & PVX_FILE_WRITE)) {
        errno = EINVAL;
        return PVX_INVALID_FILE;
    }
    int fd;
    do {
        // Mode 0666 is narrowed by the process umask, which gives PVX_FILE_ATTR_NORMAL its rights;
        // an open interrupted by a signal is tried again.
        fd = ::open(name, toOpenFlags(flags), 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? PVX_INVALID_FILE : fd;
}

int PVX_WriteFile(PVX_FILE file, const void* data, uint32_t len, uint32_t* written)
{
    uint32_t done = 0;
    if (written)
        *written = 0;
    if (file < 0 || (!data && len)) {
        errno = EBADF;
        return PVX_FAIL;
    }
    const char* p = static_cast<const char*>(data);
    // done counts the bytes already written, and a short write loops for the rest: for len 10, a
    // first write of 6 is followed by a write of the remaining 4 from p + 6.
    while (done < len) {
        const ssize_t n = ::write(file, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            return PVX_FAIL;
        }
        if (n == 0) { // no progress: treat as a full device
            errno = ENOSPC;
            if (written)
                *written = done;
            return PVX_FAIL;
        }
        done += static_cast<uint32_t>(n);
    }
    if (written)
        *written = done;
    return PVX_OK;
}

int PVX_FileSeek(PVX_FILE file, int64_t offset, int origin, int64_t* newPos)
{
    int whence;
    switch (origin) {
    case PVX_SEEK_BEGIN:
        whence = SEEK_SET;
        break;
    case PVX_SEEK_CURRENT:
        whence = SEEK_CUR;
        break;
    case PVX_SEEK_END:
        whence = SEEK_END;
        break;
    default:
        errno = EINVAL;
        return PVX_FAIL;
    }
    // On failure lseek has already set errno, and newPos is left untouched.
    const off_t pos = ::lseek(file, static_cast<off_t>(offset), whence);
    if (pos < 0)
        return PVX_FAIL;
    if (newPos)
        *newPos = pos;
    return PVX_OK;
}

int PVX_CloseFile(PVX_FILE file)
{
    if (file < 0) {
        errno = EBADF;
        return PVX_FAIL;
    }
    // POSIX leaves the descriptor closed even when close reports EINTR: never retry.
    return ::close(file) == 0 ? PVX_OK : PVX_FAIL;
}

int PVX_DeleteFile(const char* name)
{
    if (!name || !*name) {
        errno = EINVAL;
        return PVX_FAIL;
    }
    return ::unlink(name) == 0 ? PVX_OK : PVX_FAIL;
}

int PVX_RenameFile(const char* oldName, const char* newName)
{
    if (!oldName || !*oldName || !newName || !*newName) {
        errno = EINVAL;
        return PVX_FAIL;
    }
    return ::rename(oldName, newName) == 0 ? PVX_OK : PVX_FAIL;
}

int PVX_GetSystemLastError()
{
    return errno;
}

uint32_t PVX_Htonl(uint32_t host)
{
    return htonl(host);
}

} // extern "C"
