/*
 * Keeps the test overrides behind RemovalRefused and RunningUninstaller in globals guarded by one
 * mutex, because tests set them while the uninstall steps read them from the worker thread. An
 * empty string means no override.
 */
#include "UninstallerTestControl.h"

#include <QCoreApplication>
#include <QMutex>

#include "RemovalRefusal.h"

namespace appinstaller {

namespace {
QMutex g_mutex;
QString g_refused;
QString g_uninstaller;
} // namespace

namespace detail {

bool RemovalRefused(const QString& fileName)
{
    QMutexLocker lock(&g_mutex);
    return !g_refused.isEmpty() && fileName == g_refused;
}

QString RunningUninstaller()
{
    {
        // The inner block releases the lock before applicationFilePath is called.
        QMutexLocker lock(&g_mutex);
        if (!g_uninstaller.isEmpty()) {
            return g_uninstaller;
        }
    }
    return QCoreApplication::applicationFilePath();
}

} // namespace detail

void SetRemovalRefusedForTest(const QString& fileName)
{
    QMutexLocker lock(&g_mutex);
    g_refused = fileName;
}

void SetRunningUninstallerForTest(const QString& file)
{
    QMutexLocker lock(&g_mutex);
    g_uninstaller = file;
}

} // namespace appinstaller
