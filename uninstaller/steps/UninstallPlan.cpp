/*
 * Decides, before anything is removed, whether the recorded location and names may be acted on,
 * and returns either a refusal with its reason or the canonical folder to remove with the mount
 * points below it. PlanUninstall checks the display names first, then the location in order:
 * absolute, not the root, not a link, existing, a folder, clear of system folders, pseudo file
 * systems and kept user folders, and holding both the client program and this uninstaller. Only
 * when every check passes are folder and mounts filled, the mounts read from the process's mount
 * table by MountPointsBelow. An empty or already vanished location gives an unrefused plan with no
 * folder.
 */
#include "UninstallPlan.h"

#include <QDir>
#include <QFile>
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

// True when folder is of itself or one of its ancestors, with "/" the ancestor of everything; the
// added "/" keeps "/opt" from matching "/opt2". Example: folder "/usr", of "/usr/lib" gives true;
// folder "/usr/lib/app", of "/usr/lib" gives false.
bool isSameOrAncestor(const QString& folder, const QString& of)
{
    if (of.isEmpty()) {
        return false;
    }
    return of == folder || folder == QLatin1String("/") || of.startsWith(folder + QLatin1Char('/'));
}

// Links are resolved when the path exists; a missing path falls back to its cleaned form so it can
// still be compared.
QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

UninstallPlan refuse(const QString& reason, UninstallPlan::Refusal refusal = UninstallPlan::UnsafeTarget)
{
    UninstallPlan plan;
    plan.refused = true;
    plan.refusal = refusal;
    plan.reason = reason;
    return plan;
}

// A mount point as the mount table writes it: space, tab, newline and backslash as octal escapes.
QByteArray unescapeMountPath(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // A backslash with three octal digits after it becomes one byte, e.g. "\040" is code 32, a
        // space; i + 3 < size requires all three digits to be present, and anything else is copied
        // as written.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

// A relative path in which every part is a real name, so "a//b", "./a" and "../a" are refused and
// the name cannot step outside the location.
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

QStringList MountPointsBelow(const QString& folder)
{
    QStringList below;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (folder.isEmpty() || !table.open(QIODevice::ReadOnly)) {
        return below;
    }
    // The trailing slash makes the match strictly below: neither the folder's own mount point nor
    // "/opt/app2" for "/opt/app" is listed.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // "id parent major:minor root mount-point options ..."
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The mount point is the fifth field; because the table escapes spaces inside paths,
        // splitting on spaces keeps it whole.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) {
            continue;
        }
        const QString point = QFile::decodeName(unescapeMountPath(fields.at(4)));
        if (point.startsWith(prefix) && !below.contains(point)) {
            below << point;
        }
    }
    return below;
}

// Any ".." is refused, even inside a name such as "a..b", together with separators and null
// characters.
bool IsSafeDisplayName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

UninstallPlan PlanUninstall(const UninstallTargets& targets)
{
    // Names are checked before the location, so a bad name refuses even when no location is
    // recorded.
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
    // The link check runs on the cleaned path before canonicalizing, which would follow the link
    // and hide it.
    if (info.isSymLink()) {
        return refuse(QStringLiteral("install location \"%1\" is a symbolic link").arg(clean));
    }
    if (!info.exists()) {
        return plan; // already gone: nothing of it left to remove
    }
    // The canonical path also resolves links in parent folders, so every later check sees the real
    // place.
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
        // Only entries strictly below are matched here; the pseudo folders themselves are already
        // in kSystemFolders.
        if (folder.startsWith(QLatin1String(pseudo) + QLatin1Char('/'))) {
            return refuse(QStringLiteral("install location \"%1\" is a system folder").arg(folder));
        }
    }
    QStringList kept = targets.keptDirs;
    // The home folder is always kept, whatever the caller passed.
    kept << QDir::homePath();
    for (const QString& dir : qAsConst(kept)) {
        // Example: folder "/home/u" with kept "/home/u/Desktop" is refused, because the location
        // holds the kept folder.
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
    // A location that does not hold this uninstaller belongs to some other copy or program, even
    // when a file there has the client's name.
    const QString self = QFileInfo(targets.uninstaller).canonicalFilePath();
    // The added "/" requires the uninstaller to lie strictly inside the folder, not in a sibling
    // such as "/opt/app2" for "/opt/app".
    if (self.isEmpty() || !self.startsWith(folder + QLatin1Char('/'))) {
        return refuse(QStringLiteral("install location \"%1\" does not hold this uninstaller \"%2\"")
                          .arg(folder, targets.uninstaller),
                      UninstallPlan::NotThisCopy);
    }
    plan.folder = folder;
    // Mounts are read only for an accepted folder, as the last step.
    plan.mounts = MountPointsBelow(folder);
    return plan;
}

} // namespace appinstaller
