#include "PathRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "RemovalRefusal.h"

namespace appinstaller {

namespace {

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The mount an entry lives on. The mount id tells bind mounts of one file system apart; a kernel
// without it (before 5.8) leaves only the device number.
struct Mount
{
    bool haveId = false;
    uint64_t id = 0;
    dev_t dev = 0;

    bool operator==(const Mount& o) const { return haveId && o.haveId ? id == o.id : dev == o.dev; }
    bool operator!=(const Mount& o) const { return !(*this == o); }
};

// statx of name in dirFd, or of dirFd itself for an empty name; links are not followed and nothing
// is automounted on the way.
bool statEntry(int dirFd, const char* name, bool& isDir, Mount& mount)
{
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirFd, name, flags, STATX_TYPE | STATX_MNT_ID, &sx) != 0) {
        return false;
    }
    isDir = S_ISDIR(sx.stx_mode);
    mount.haveId = (sx.stx_mask & STATX_MNT_ID) != 0;
    mount.id = sx.stx_mnt_id;
    mount.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return true;
}

struct Walk
{
    QStringList keep;
    QStringList failed;
    QStringList* mounts;
    bool haveHome = false;
    Mount home; // the mount of the removal's root directory; nothing on another one is touched

    void leaveMount(const QString& shown)
    {
        failed << shown;
        if (mounts) {
            *mounts << shown;
        }
    }
};

bool unlinkEntry(int dirFd, const std::string& name, int flags)
{
    if (detail::RemovalRefused(QFile::decodeName(name.c_str()))) {
        return false;
    }
    return ::unlinkat(dirFd, name.c_str(), flags) == 0 || errno == ENOENT;
}

// Removes `name` inside the open directory dirFd; `shown` is its path for the failure list and
// `relative` its path below the removal's root.
void removeAt(int dirFd, const std::string& name, const QString& shown, const QString& relative, Walk& walk)
{
    if (walk.keep.contains(relative)) {
        return;
    }
    bool isDir = false;
    Mount mount;
    if (!statEntry(dirFd, name.c_str(), isDir, mount)) {
        if (errno != ENOENT) {
            walk.failed << shown;
        }
        return;
    }
    if (walk.haveHome && mount != walk.home) {
        walk.leaveMount(shown); // a mount point: it and everything on it stay
        return;
    }
    if (!isDir) {
        if (!unlinkEntry(dirFd, name, 0)) {
            walk.failed << shown;
        }
        return;
    }
    // O_NOFOLLOW: a directory swapped for a link since the stat is refused, not entered.
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        walk.failed << shown;
        return;
    }
    // What was opened is what counts: a file system mounted here since the stat is not entered.
    if (!statEntry(fd.get(), "", isDir, mount)) {
        walk.failed << shown;
        return;
    }
    if (!walk.haveHome) {
        walk.home = mount;
        walk.haveHome = true;
    } else if (mount != walk.home) {
        walk.leaveMount(shown);
        return;
    }
    std::vector<std::string> children;
    {
        const int listFd = ::dup(fd.get());
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0) {
                ::close(listFd);
            }
            walk.failed << shown;
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string child = entry->d_name;
            if (child != "." && child != "..") {
                children.push_back(child);
            }
        }
        ::closedir(dir);
    }
    for (const std::string& child : children) {
        const QString childName = QFile::decodeName(child.c_str());
        removeAt(fd.get(), child, shown + QLatin1Char('/') + childName,
                 relative.isEmpty() ? childName : relative + QLatin1Char('/') + childName, walk);
    }
    for (const QString& kept : qAsConst(walk.keep)) {
        if (relative.isEmpty() || kept.startsWith(relative + QLatin1Char('/'))) {
            return; // leads to a kept entry
        }
    }
    if (!unlinkEntry(dirFd, name, AT_REMOVEDIR)) {
        walk.failed << shown;
    }
}

} // namespace

QStringList RemoveTree(const QString& path, const QStringList& keep, QStringList* mountsLeft)
{
    Walk walk;
    walk.mounts = mountsLeft;
    for (const QString& entry : keep) {
        const QString clean = QDir::cleanPath(entry);
        if (!entry.isEmpty() && clean != QLatin1String(".") && !clean.startsWith(QLatin1String(".."))) {
            walk.keep << clean;
        }
    }
    QStringList& failed = walk.failed;
    const QFileInfo info(QDir::cleanPath(path));
    const QString parent = info.path();
    const QString name = info.fileName();
    if (path.isEmpty() || name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) {
        return failed << path;
    }
    Fd parentFd(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0) {
        if (errno != ENOENT) {
            failed << path;
        }
        return failed;
    }
    removeAt(parentFd.get(), QFile::encodeName(name).toStdString(), info.filePath(), QString(), walk);
    return failed;
}

bool RemoveFileEntry(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    Fd parentFd(::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0) {
        return errno == ENOENT;
    }
    return unlinkEntry(parentFd.get(), QFile::encodeName(info.fileName()).toStdString(), 0);
}

} // namespace appinstaller
