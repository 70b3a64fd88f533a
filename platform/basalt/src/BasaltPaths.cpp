/*
 * Resolves the store folder (the generic configuration location plus "/Vistro") and the program
 * folder, and restarts the program. In test-control builds, overrides for both folders and a
 * restart hook can replace these; g_pathMutex guards them.
 */
#include "BasaltPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#ifdef VISTRO_TEST_CONTROL
#include "basalt/BasaltTestControl.h"
#endif

namespace basalt {
namespace {
QMutex g_pathMutex;
QString g_storeOverride;
QString g_programOverride;
void (*g_restartHook)() = nullptr;
} // namespace

namespace detail {

QString storeFolder()
{
    QString folder;
    {
        QMutexLocker lock(&g_pathMutex);
        folder = g_storeOverride;
    }
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Vistro";
    }
    // The folder is created on each call, so callers can write into it at once.
    QDir().mkpath(folder);
    return folder;
}

QString programFolder()
{
    {
        QMutexLocker lock(&g_pathMutex);
        if (!g_programOverride.isEmpty()) {
            return g_programOverride;
        }
    }
    return QCoreApplication::applicationDirPath();
}

QString storePath(const QString& name)
{
    return storeFolder() + "/" + name;
}

QString configFile()
{
    return storePath("AppConfig.ini");
}

void runRestartHook()
{
    void (*hook)() = nullptr;
    {
        QMutexLocker lock(&g_pathMutex);
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // set a new hook without blocking on g_pathMutex.
        hook = g_restartHook;
    }
    if (hook) {
        hook();
        return;
    }
    // Starts a detached copy with the same arguments, leaving out the program path itself, then
    // quits this one.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    QCoreApplication::quit();
}

} // namespace detail

#ifdef VISTRO_TEST_CONTROL
namespace test {

void SetStoreFolder(const QString& folder)
{
    QMutexLocker lock(&g_pathMutex);
    g_storeOverride = folder;
}

QString StoreFolder()
{
    return detail::storeFolder();
}

void SetProgramFolder(const QString& folder)
{
    QMutexLocker lock(&g_pathMutex);
    g_programOverride = folder;
}

QString ProgramFolder()
{
    return detail::programFolder();
}

void SetUpdateFeedFolder(const QString& folder)
{
    // Writes straight to the INI file, without AppConfig's mutex.
    QSettings settings(detail::configFile(), QSettings::IniFormat);
    settings.setValue("Upgrade/FeedFolder", folder);
    settings.sync();
}

void SetRestartHook(void (*hook)())
{
    QMutexLocker lock(&g_pathMutex);
    g_restartHook = hook;
}

} // namespace test
#endif
} // namespace basalt
