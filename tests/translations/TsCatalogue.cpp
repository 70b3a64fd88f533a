/*
 * Reads a Qt Linguist .ts file with a streaming XML reader into a hash keyed by context and source
 * text. Each message start clears the source and entry, its child elements fill them, and its end
 * stores them under the context read last.
 */
#include "TsCatalogue.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace tscatalogue {

QString Folder()
{
    return QDir(QStringLiteral(CATALOGUE_SOURCE_DIR)).filePath(QStringLiteral("resources/translations"));
}

// An unopenable file gives an empty catalogue. A parse error keeps the entries read before it.
// error is only written on failure and never cleared.
Catalogue Read(const QString& path, QString* error)
{
    Catalogue entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return entries;
    }
    QXmlStreamReader xml(&f);
    QString context;
    QString source;
    Entry entry;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The last name element read is the context of every message after it.
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                source.clear();
                entry = Entry{};
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                entry.type = xml.attributes().value(QLatin1String("type")).toString();
                // plural forms: their texts joined, so that an empty form still shows as missing
                entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("message")) {
            // insert replaces, so a repeated context and source keeps only the later message's
            // entry.
            entries.insert({context, source}, entry);
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("%1: %2 at line %3").arg(path, xml.errorString()).arg(xml.lineNumber());
    }
    return entries;
}

} // namespace tscatalogue
