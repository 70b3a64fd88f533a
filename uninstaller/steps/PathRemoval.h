#pragma once
// Removal that never leaves the path it is given: symbolic links are removed as links and never
// followed, directories are opened without following links, and one entry that cannot be removed
// does not stop the others.
#include <QString>
#include <QStringList>

namespace appinstaller {

// Removes path: a directory with everything below it, or a file or link. A missing path is not a
// failure. keep, relative to path, names entries that stay, with the folders that lead to them.
// Returns the paths that are still there and should not be.
QStringList RemoveTree(const QString& path, const QStringList& keep = QStringList());
// Removes a file or link (never a directory); true when it is gone or was not there.
bool RemoveFileEntry(const QString& path);

} // namespace appinstaller
