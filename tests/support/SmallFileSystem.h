#pragma once
// A small file system of the test's own (tmpfs) in a temporary folder, for a test that needs the
// kernel's own "no space left on device" rather than an injected errno. Mounting needs root: elsewhere
// mounted() is false and the test skips with reason():
//
//     vistro::test::SmallFileSystem disk(20 << 20);
//     VISTRO_SKIP_UNLESS_MOUNTED(disk);
//     ... record into disk.path() ...
//     QVERIFY(disk.fill()); // nothing free any more
//
// It is unmounted (lazily, so a file still open does not keep it) when the fixture goes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace vistro::test {

class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder for the small file system");
            return;
        }
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("mounting a small file system (tmpfs) needs root");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_reason = QStringLiteral("mounting a small file system (tmpfs) failed: %1")
                           .arg(QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem()
    {
        release();
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Bytes an unprivileged writer could still use.
    qint64 freeBytes() const
    {
        struct statvfs st;
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0) {
            return -1;
        }
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }

    // Takes the room of the file system with filler files of its own (".filler-N") until at most
    // `leave` bytes stay free; with 0 the next write of anyone fails with ENOSPC. False when the file
    // system could not be filled that far.
    bool fill(qint64 leave = 0)
    {
        if (!m_mounted) {
            return false;
        }
        const std::vector<char> block(64 * 1024, '\0');
        const QString name = filePath(QStringLiteral(".filler-%1").arg(m_fillers.size()));
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return freeBytes() <= leave;
        }
        m_fillers.push_back(name);
        for (;;) {
            const qint64 room = freeBytes() - leave;
            if (room <= 0) {
                break;
            }
            const size_t chunk = size_t(qMin<qint64>(room, qint64(block.size())));
            const ssize_t n = ::write(fd, block.data(), chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break; // ENOSPC: full
            }
        }
        ::close(fd);
        return freeBytes() <= leave;
    }

    // Gives the room the filler files took back.
    void release()
    {
        for (const QString& name : m_fillers) {
            QFile::remove(name);
        }
        m_fillers.clear();
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
    std::vector<QString> m_fillers;
};

} // namespace vistro::test

// Skips the test, with the reason, where the small file system could not be mounted.
#define VISTRO_SKIP_UNLESS_MOUNTED(fs)                                                                       \
    do {                                                                                                     \
        if (!(fs).mounted())                                                                                 \
            QSKIP(qPrintable((fs).reason()));                                                                \
    } while (false)
