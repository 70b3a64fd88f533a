#include "ProcessCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace appinstaller {

namespace {

// The kernel's command name, cut to 15 characters; only used where exe cannot be read.
constexpr int kCommLength = 15;

QString executableName(const QString& pidDir)
{
    QString target = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A client whose file was replaced while it runs is still the client.
        const QString deleted = QStringLiteral(" (deleted)");
        if (target.endsWith(deleted)) {
            target.chop(deleted.size());
        }
        return QFileInfo(target).fileName();
    }
    return QString();
}

} // namespace

bool IsProcessRunning(const QString& programName)
{
    const QString name = programName.mid(programName.lastIndexOf(QLatin1Char('/')) + 1).left(259);
    if (name.isEmpty()) {
        return false;
    }
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        if (!numeric || pid == self) {
            continue;
        }
        const QString dir = QStringLiteral("/proc/") + pid;
        const QString exe = executableName(dir);
        if (!exe.isEmpty()) {
            if (exe == name) {
                return true;
            }
            continue;
        }
        // Another user's process when not running as root: its command name is all there is.
        if (name.size() <= kCommLength) {
            QFile comm(dir + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name) {
                return true;
            }
        }
    }
    return false;
}

} // namespace appinstaller
