#pragma once
// The threads of this process as the kernel lists them: a test sees a thread started or ended for
// real, not as the object that runs it claims.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

namespace vistro::test {

inline QSet<QString> ThreadIds()
{
    const QStringList ids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// The names of the given threads of this process, for a failure to say which are left.
inline QString ThreadNames(const QSet<QString>& ids)
{
    QStringList names;
    for (const QString& id : ids) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        names << id + QLatin1Char(' ') +
                     (comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                     : QString());
    }
    return names.join(QStringLiteral(", "));
}

} // namespace vistro::test
