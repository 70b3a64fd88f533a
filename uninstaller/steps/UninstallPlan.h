#pragma once
// The check made before anything is removed. The install location comes from the registry and the
// names from "AppConfig.xml"; both are outside input, and the uninstaller runs with administrator
// rights, so a location or name that could reach beyond the installed copy refuses the whole
// uninstall instead of removing part of it.
#include <QString>
#include <QStringList>

namespace appinstaller {

struct UninstallTargets
{
    QString location;     // InstallLocation of the registry entry
    QString programName;  // the client program, relative to the location
    QStringList names;    // display names that name shortcuts and menu folders (empty ones are skipped)
    QStringList keptDirs; // folders the location must neither be nor contain (home, desktop, ...)
    QString uninstaller;  // the running uninstaller's file: the location must hold it
};

struct UninstallPlan
{
    enum Refusal
    {
        NotRefused,
        UnsafeTarget, // a location or name that reaches beyond an installed copy
        NotThisCopy,  // a location that does not hold the running uninstaller
    };
    bool refused = false;
    Refusal refusal = NotRefused;
    QString reason;     // why, for the log
    QString folder;     // the program folder to remove; empty when there is none to remove
    QStringList mounts; // mount points below the folder: left alone with everything on them
};

UninstallPlan PlanUninstall(const UninstallTargets& targets);

// The mount points strictly below folder (a real path), from the process's mount table.
QStringList MountPointsBelow(const QString& folder);

// A display name usable as one file or folder name inside the desktop or applications folder.
[[nodiscard]] bool IsSafeDisplayName(const QString& name);

} // namespace appinstaller
