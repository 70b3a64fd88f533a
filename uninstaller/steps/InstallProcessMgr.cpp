/*
 * Runs the uninstall as one sequence. It reads the install location from the registry and the
 * names from UninstallConfig, asks PlanUninstall whether the removal may proceed, then unpins the
 * launcher, removes the program folder, deletes shortcuts and finally clears the registry entry.
 * Each stage emits signalProcess with its progress. finish stores the result text under the mutex
 * and the success flag before the last report, so a receiver of that report reads the matching
 * resultText. Mounted folders the plan named and ones met during removal are only logged.
 */
#include "InstallProcessMgr.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "PathRemoval.h"
#include "RemovalRefusal.h"
#include "TaskbarPins.h"
#include "UninstallPlan.h"
#include "config/RegistryHelper.h"
#include "config/UninstallConfig.h"
#include "win32/Registry.h"

namespace appinstaller {

namespace {

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString applicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

// Paths relative to folder that the first pass keeps: with folder /opt/app and the uninstaller at
// /opt/app/bin/un, the list is the program name, bin/un and bin/AppConfig.xml; an uninstaller
// outside the folder gives a path starting with .., so only the program name is kept.
QStringList keptUntilLast(const QString& folder, const QString& programName)
{
    QStringList kept{programName};
    const QDir dir(folder);
    const QString self = dir.relativeFilePath(QFileInfo(detail::RunningUninstaller()).canonicalFilePath());
    if (!self.startsWith(QLatin1String(".."))) {
        kept << self << QFileInfo(self).path() + QStringLiteral("/AppConfig.xml");
    }
    return kept;
}

} // namespace

InstallProcessMgr* InstallProcessMgr::instance()
{
    return Base::CSingleton<InstallProcessMgr>::Instance();
}

void InstallProcessMgr::cancel()
{
    m_bCancel = true;
}

void InstallProcessMgr::uninstall()
{
    // Reset before the first report, so a rerun never shows the previous run's outcome while it
    // works.
    m_bSucceeded = false;
    {
        QMutexLocker lock(&m_mutex);
        m_strResult.clear();
    }
    const UninstallConfig* config = UninstallConfig::instance();
    const QString location = RegistryHelper::instance()->getInstallLocation();

    emit signalProcess(0, QObject::tr("BeganToUnloadWkJrSaJaAq"), true);

    UninstallTargets targets;
    targets.location = location;
    targets.programName = config->getProgramName();
    targets.names << config->getDisplayName() << config->getSoftwareNameEN() << config->getSoftwareNameCH();
    targets.keptDirs << desktopFolder() << applicationsFolder()
                     << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                     << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     << win32::RegistryFolder();
    targets.uninstaller = detail::RunningUninstaller();
    const UninstallPlan plan = PlanUninstall(targets);
    // A refused plan ends at progress 0 before anything is touched; NotThisCopy gets its own
    // message.
    if (plan.refused) {
        qWarning().noquote() << "uninstall refused:" << plan.reason;
        finish(0,
               plan.refusal == UninstallPlan::NotThisCopy
                   ? QObject::tr("UninstallLocationNotThisCopyNothingRemoved")
                   : QObject::tr("UninstallRefusedNothingRemoved"),
               false);
        return;
    }
    for (const QString& mount : plan.mounts) {
        qWarning().noquote() << "uninstall leaves the mounted folder" << mount << "with everything on it";
    }

    unpinFromTaskbar();
    emit signalProcess(10, QString(), true);

    // Starts true, so a plan with no folder counts the folder step as done.
    bool folderGone = true;
    if (!plan.folder.isEmpty()) {
        // The client and this uninstaller with its configuration go last: while anything else is
        // left, the folder can be uninstalled again and still passes the location check.
        // A file system mounted inside is never entered: it stays, and the folder step fails.
        QStringList mounts;
        QStringList left =
            RemoveTree(plan.folder, keptUntilLast(plan.folder, config->getProgramName()), &mounts);
        // Kept entries are not added to the failure list, so an empty list means everything else
        // went and the second pass, keeping nothing, may remove the rest; any failure leaves the
        // kept files in place.
        if (left.isEmpty()) {
            left = RemoveTree(plan.folder, QStringList(), &mounts);
        }
        for (const QString& mount : qAsConst(mounts)) {
            // Only mounts the plan did not already name are logged again here.
            if (!plan.mounts.contains(mount)) {
                qWarning().noquote() << "uninstall found the mounted folder" << mount << "and left it alone";
            }
        }
        for (const QString& path : left) {
            qWarning().noquote() << "uninstall could not remove" << path;
        }
        folderGone = left.isEmpty();
    }
    emit signalProcess(30, QObject::tr("DeleteShortcutULXVgdVTs"), folderGone);

    deleteShortcuts();
    emit signalProcess(60, QObject::tr("ClearTheRegistryeuyqTkYHjj"), true);

    // Kept while anything of the program folder is left, so that the uninstall can be run again.
    const bool entryGone = folderGone && RegistryHelper::instance()->deleteKey();
    const bool ok = folderGone && entryGone;
    finish(100, ok ? QObject::tr("Uninstalled") : QObject::tr("UninstallIncompleteRunAgain"), ok);
}

void InstallProcessMgr::finish(int iProcess, const QString& text, bool ok)
{
    {
        QMutexLocker lock(&m_mutex);
        m_strResult = text;
    }
    m_bSucceeded = ok;
    emit signalProcess(iProcess, text, ok);
}

QString InstallProcessMgr::resultText() const
{
    QMutexLocker lock(&m_mutex);
    return m_strResult;
}

void InstallProcessMgr::unpinFromTaskbar()
{
    const QString name = UninstallConfig::instance()->getDisplayName();
    if (IsSafeDisplayName(name)) {
        // False when nothing was pinned, which is as good.
        (void)UnpinLauncher(desktopFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop"));
    }
}

void InstallProcessMgr::deleteShortcuts()
{
    const UninstallConfig* config = UninstallConfig::instance();
    const QStringList names{config->getSoftwareNameEN(), config->getSoftwareNameCH()};
    const QString desktop = QDir::toNativeSeparators(desktopFolder() + QLatin1Char('/'));
    for (const QString& name : names) {
        // RemoveFileEntry also reports success for an entry or parent folder that is already gone,
        // so only real failures are logged.
        if (IsSafeDisplayName(name) && !RemoveFileEntry(desktop + name + QStringLiteral(".desktop"))) {
            qWarning().noquote() << "uninstall could not remove the desktop shortcut of" << name;
        }
    }
    for (const QString& name : names) {
        if (IsSafeDisplayName(name)) {
            for (const QString& path : RemoveTree(applicationsFolder() + QLatin1Char('/') + name)) {
                qWarning().noquote() << "uninstall could not remove" << path;
            }
        }
    }
}

} // namespace appinstaller
