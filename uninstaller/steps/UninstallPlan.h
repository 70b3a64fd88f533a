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
};

struct UninstallPlan
{
    bool refused = false;
    QString reason; // why, for the log
    QString folder; // the program folder to remove; empty when there is none to remove
};

UninstallPlan PlanUninstall(const UninstallTargets& targets);

// A display name usable as one file or folder name inside the desktop or applications folder.
bool IsSafeDisplayName(const QString& name);

} // namespace appinstaller
