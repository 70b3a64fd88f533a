/*
 * Resolves the program folder and the per-user data folder. Tests can override either one through
 * globals guarded by a mutex. GetTargetPath always returns a path ending in a slash.
 * GetTargetPathFile joins a name to the data folder after creating the folder.
 */
#include "quillet/QuilletPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QStandardPaths>

#include "keelson/FileUtil.h"
#ifdef VISTRO_TEST_CONTROL
#include "quillet/QuilletTestControl.h"
#endif

namespace quillet {

namespace {
QMutex g_mutex;
QString g_programOverride;
QString g_dataOverride;
} // namespace

QString GetTargetPath()
{
    {
        // The lock is held only while the override is read, not during the executable lookup.
        QMutexLocker lock(&g_mutex);
        if (!g_programOverride.isEmpty()) {
            return g_programOverride.endsWith(QLatin1Char('/')) ? g_programOverride
                                                                : g_programOverride + QLatin1Char('/');
        }
    }
    // cleanPath normalises separators to '/', so the slash check below works on every platform.
    QString dir = QDir::cleanPath(QString::fromStdString(keelson::FileUtil::GetCurExeDir()));
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir;
}

QString GetTargetPathFile(const QString& name)
{
    QString folder;
    {
        QMutexLocker lock(&g_mutex);
        folder = g_dataOverride;
    }
    // The data folder is chosen in this order: test override, then the application data location,
    // then the program folder.
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (folder.isEmpty()) {
            folder = GetTargetPath();
        }
    }
    // The folder is created first so callers can write the returned file straight away.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

#ifdef VISTRO_TEST_CONTROL
void SetTargetPathForTest(const QString& programFolder)
{
    QMutexLocker lock(&g_mutex);
    g_programOverride = programFolder;
}

void SetDataPathForTest(const QString& dataFolder)
{
    QMutexLocker lock(&g_mutex);
    g_dataOverride = dataFolder;
}
#endif

} // namespace quillet
