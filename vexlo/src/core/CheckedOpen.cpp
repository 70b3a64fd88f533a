#include "CheckedOpen.h"

#include <cerrno>
#include <unistd.h>

namespace vexlo {
namespace {

bool isKind(const struct stat& st, FileKind kind)
{
    switch (kind) {
    case FileKind::Regular:
        return S_ISREG(st.st_mode);
    case FileKind::CharDevice:
        return S_ISCHR(st.st_mode);
    case FileKind::Directory:
        return S_ISDIR(st.st_mode);
    }
    return false;
}

// 0 when st is what the rule asks for, else the errno that says why not.
int mismatch(const struct stat& st, const OpenRule& rule, dev_t dirDev)
{
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!isKind(st, rule.kind))
        return EINVAL;
    if (rule.sameFileSystem && st.st_dev != dirDev)
        return EXDEV;
    return 0;
}

int openRetry(int dirFd, const std::string& path, int flags)
{
    int fd;
    do {
        // open(2) where no folder is given: interposers that serve emulated device nodes
        // (umockdev's test bed) see a device's open only there.
        fd = dirFd == AT_FDCWD ? ::open(path.c_str(), flags, 0644)
                               : ::openat(dirFd, path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int openChecked(const std::string& path, int flags, const OpenRule& rule, struct stat* out)
{
    const bool keepNonBlock = flags & O_NONBLOCK;
    flags &= ~(O_CREAT | O_TRUNC | O_EXCL);
    flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!rule.followLink)
        flags |= O_NOFOLLOW;
    if (rule.kind == FileKind::Directory)
        flags |= O_DIRECTORY;

    dev_t dirDev = 0;
    if (rule.sameFileSystem) {
        struct stat dir;
        if (::fstat(rule.dirFd, &dir) != 0)
            return -1;
        dirDev = dir.st_dev;
    }

    // Looked at before it is opened, so that a device node or a FIFO is never opened at all.
    struct stat st;
    struct stat looked
    {
    };
    bool wasLooked = false;
    int fd = -1;
    if (::fstatat(rule.dirFd, path.c_str(), &st, rule.followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
        if (const int why = mismatch(st, rule, dirDev)) {
            errno = why;
            return -1;
        }
        looked = st;
        wasLooked = true;
        fd = openRetry(rule.dirFd, path, flags);
    } else if (errno == ENOENT && rule.create) {
        // O_EXCL never follows a link, a dangling one included, and fails on whatever appeared since.
        fd = openRetry(rule.dirFd, path, flags | O_CREAT | O_EXCL);
    } else {
        return -1;
    }
    if (fd < 0)
        return -1;
    // Looked at again: the path may have been swapped in between. What was opened must be the very
    // file looked at (a file's kind never changes); a file just created must be of the kind. The
    // kind is not asked of the descriptor again: an open put in front of libc's (umockdev's test bed)
    // serves a device node from a plain file that only its path shows as a device.
    int why = 0;
    if (::fstat(fd, &st) != 0)
        why = errno;
    else if (wasLooked)
        why = st.st_dev != looked.st_dev || st.st_ino != looked.st_ino ? EINVAL
              : rule.sameFileSystem && st.st_dev != dirDev             ? EXDEV
                                                                       : 0;
    else
        why = mismatch(st, rule, dirDev);
    if (why != 0) {
        ::close(fd);
        errno = why;
        return -1;
    }
    if (!keepNonBlock) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    if (out)
        *out = st;
    return fd;
}

bool readSmallFile(const std::string& path, std::string& out, size_t maxBytes, const OpenRule& rule)
{
    out.clear();
    const int fd = openChecked(path, O_RDONLY, rule);
    if (fd < 0)
        return false;
    char chunk[4096];
    bool ok = true;
    while (out.size() < maxBytes) {
        const ssize_t r = ::read(fd, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            ok = false;
        if (r <= 0)
            break;
        out.append(chunk, size_t(r));
    }
    ::close(fd);
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    return ok;
}

} // namespace vexlo
