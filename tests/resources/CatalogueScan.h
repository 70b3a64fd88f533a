#pragma once

// What the source tree names and what it provides: resource paths in the sources against the
// entries of every .qrc, and the translatable texts that lupdate finds.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace catalogue {

struct Reference
{
    QString path;  // ":/..." as written, marks expanded
    QString where; // file:line
};

struct SourceText
{
    QString context;
    QString source;
    bool numerus = false;
    QString where;
};

// The resource paths (":/prefix/alias") of every .qrc below the folders.
QSet<QString> QrcEntries(const QStringList& roots);

// Resource paths written in .cpp, .h, .ui and .qss files below the folders: string literals, url()
// in style sheets and form properties. "@skinName@" is expanded to both skins' names.
QVector<Reference> ResourceReferences(const QStringList& roots);

// True when entries hold the path: exactly, or, for a folder ("...FaceBeauty/") or a path that is
// completed at run time ("...%1"), some entry below it.
bool Provides(const QSet<QString>& entries, const QString& path);

// Runs lupdate over the folders and reads back the texts it found. Empty on failure; error says why.
QVector<SourceText> TranslatableTexts(const QString& lupdate, const QStringList& roots,
                                      const QString& workDir, QString* error);

} // namespace catalogue
