#pragma once
// Removal that never leaves the path it is given: symbolic links are removed as links and never
// followed, directories are opened without following links, nothing on another mount is touched (a
// folder or file mounted below the path stays with everything on it, however it got there, bind
// mounts of the same file system included), and one entry that cannot be removed does not stop the
// others.
#include <QString>
#include <QStringList>

namespace appinstaller {

// Removes path: a directory with everything below it, or a file or link. A missing path is not a
// failure. keep, relative to path, names entries that stay, with the folders that lead to them.
// Returns the paths that are still there and should not be; mount points met below path are among
// them and also listed in mountsLeft when given.
QStringList RemoveTree(const QString& path, const QStringList& keep = QStringList(),
                       QStringList* mountsLeft = nullptr);
// Removes a file or link (never a directory); true when it is gone or was not there.
[[nodiscard]] bool RemoveFileEntry(const QString& path);

} // namespace appinstaller
