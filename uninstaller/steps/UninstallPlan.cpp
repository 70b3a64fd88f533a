#include "UninstallPlan.h"

#include <QDir>
#include <QFileInfo>

namespace appinstaller {

namespace {

// Folders of the system: the location may not be one of them nor hold one.
const char* const kSystemFolders[] = {
    "/bin",
    "/boot",
    "/dev",
    "/etc",
    "/home",
    "/lib",
    "/lib32",
    "/lib64",
    "/libx32",
    "/media",
    "/mnt",
    "/opt",
    "/proc",
    "/root",
    "/run",
    "/sbin",
    "/srv",
    "/sys",
    "/tmp",
    "/usr",
    "/usr/bin",
    "/usr/games",
    "/usr/include",
    "/usr/lib",
    "/usr/lib32",
    "/usr/lib64",
    "/usr/libexec",
    "/usr/local",
    "/usr/local/bin",
    "/usr/local/lib",
    "/usr/local/share",
    "/usr/sbin",
    "/usr/share",
    "/usr/src",
    "/var",
    "/var/cache",
    "/var/lib",
    "/var/log",
    "/var/opt",
    "/var/tmp",
};

// Pseudo file systems: nothing below them is a program folder.
const char* const kNeverInside[] = {"/proc", "/sys", "/dev", "/run"};

bool isSameOrAncestor(const QString& folder, const QString& of)
{
    if (of.isEmpty()) {
        return false;
    }
    return of == folder || folder == QLatin1String("/") || of.startsWith(folder + QLatin1Char('/'));
}

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

UninstallPlan refuse(const QString& reason)
{
    UninstallPlan plan;
    plan.refused = true;
    plan.reason = reason;
    return plan;
}

bool isSafeProgramName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0))) {
        return false;
    }
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsSafeDisplayName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

UninstallPlan PlanUninstall(const UninstallTargets& targets)
{
    for (const QString& name : targets.names) {
        if (!name.isEmpty() && !IsSafeDisplayName(name)) {
            return refuse(QStringLiteral("display name \"%1\" is not a plain file name").arg(name));
        }
    }
    UninstallPlan plan;
    if (targets.location.isEmpty()) {
        return plan; // nothing recorded: the folder step is skipped
    }
    if (QDir::isRelativePath(targets.location)) {
        return refuse(QStringLiteral("install location \"%1\" is relative").arg(targets.location));
    }
    const QString clean = QDir::cleanPath(targets.location);
    const QFileInfo info(clean);
    if (clean == QLatin1String("/")) {
        return refuse(QStringLiteral("install location is the root folder"));
    }
    if (info.isSymLink()) {
        return refuse(QStringLiteral("install location \"%1\" is a symbolic link").arg(clean));
    }
    if (!info.exists()) {
        return plan; // already gone: nothing of it left to remove
    }
    const QString folder = info.canonicalFilePath();
    if (!info.isDir() || folder.isEmpty()) {
        return refuse(QStringLiteral("install location \"%1\" is not a folder").arg(clean));
    }
    for (const char* system : kSystemFolders) {
        if (isSameOrAncestor(folder, QLatin1String(system))) {
            return refuse(QStringLiteral("install location \"%1\" is a system folder").arg(folder));
        }
    }
    for (const char* pseudo : kNeverInside) {
        if (folder.startsWith(QLatin1String(pseudo) + QLatin1Char('/'))) {
            return refuse(QStringLiteral("install location \"%1\" is a system folder").arg(folder));
        }
    }
    QStringList kept = targets.keptDirs;
    kept << QDir::homePath();
    for (const QString& dir : qAsConst(kept)) {
        if (!dir.isEmpty() && isSameOrAncestor(folder, canonicalOrClean(dir))) {
            return refuse(
                QStringLiteral("install location \"%1\" holds the user's folder \"%2\"").arg(folder, dir));
        }
    }
    if (!isSafeProgramName(targets.programName)) {
        return refuse(QStringLiteral("program name \"%1\" is not a file inside the install location")
                          .arg(targets.programName));
    }
    if (!QFileInfo(folder + QLatin1Char('/') + targets.programName).isFile()) {
        return refuse(QStringLiteral("install location \"%1\" does not hold the client \"%2\"")
                          .arg(folder, targets.programName));
    }
    plan.folder = folder;
    return plan;
}

} // namespace appinstaller
