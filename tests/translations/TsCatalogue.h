#pragma once
// The committed catalogues as written: a .ts file read into (context, source) -> translation.

#include <QHash>
#include <QPair>
#include <QString>

namespace tscatalogue {

struct Entry
{
    QString translation;
    QString type; // "unfinished", "obsolete", "vanished", or empty when finished
};

using Key = QPair<QString, QString>; // context, source
using Catalogue = QHash<Key, Entry>;

// The folder of the committed .ts files.
QString Folder();

// Reads a .ts file; a file that is missing or not well-formed sets error.
Catalogue Read(const QString& path, QString* error);

} // namespace tscatalogue
