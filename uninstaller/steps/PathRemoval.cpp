#include "PathRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool unlinkEntry(int dirFd, const std::string& name, int flags)
{
    if (detail::RemovalRefused(QFile::decodeName(name.c_str()))) {
        return false;
    }
    return ::unlinkat(dirFd, name.c_str(), flags) == 0 || errno == ENOENT;
}

// Removes `name` inside the open directory dirFd; `shown` is its path for the failure list and
// `relative` its path below the removal's root.
void removeAt(int dirFd, const std::string& name, const QString& shown, const QString& relative,
              const QStringList& keep, QStringList& failed)
{
    if (keep.contains(relative)) {
        return;
    }
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            failed << shown;
        }
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (!unlinkEntry(dirFd, name, 0)) {
            failed << shown;
        }
        return;
    }
    // O_NOFOLLOW: a directory swapped for a link since the stat is refused, not entered.
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        failed << shown;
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
            failed << shown;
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
                 relative.isEmpty() ? childName : relative + QLatin1Char('/') + childName, keep, failed);
    }
    for (const QString& kept : keep) {
        if (relative.isEmpty() || kept.startsWith(relative + QLatin1Char('/'))) {
            return; // leads to a kept entry
        }
    }
    if (!unlinkEntry(dirFd, name, AT_REMOVEDIR)) {
        failed << shown;
    }
}

} // namespace

QStringList RemoveTree(const QString& path, const QStringList& keep)
{
    QStringList kept;
    for (const QString& entry : keep) {
        const QString clean = QDir::cleanPath(entry);
        if (!entry.isEmpty() && clean != QLatin1String(".") && !clean.startsWith(QLatin1String(".."))) {
            kept << clean;
        }
    }
    QStringList failed;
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
    removeAt(parentFd.get(), QFile::encodeName(name).toStdString(), info.filePath(), QString(), kept, failed);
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
