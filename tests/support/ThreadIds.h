#pragma once
// The threads of this process as the kernel lists them: a test sees a thread started or ended for
// real, not as the object that runs it claims.
#include <QDir>
#include <QSet>
#include <QString>

namespace vistro::test {

inline QSet<QString> ThreadIds()
{
    const QStringList ids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

} // namespace vistro::test
