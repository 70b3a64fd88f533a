#include "CatalogueScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace catalogue {

namespace {

// cleanPath folds the doubled slash: prefix "/images" and name "images/logo.ico" give
// "//images/images/logo.ico", then ":/images/images/logo.ico". An empty prefix gives ":/name".
QString joinResourcePath(const QString& prefix, const QString& name)
{
    QString path = QLatin1Char('/') + prefix + QLatin1Char('/') + name;
    path = QDir::cleanPath(path);
    return QLatin1Char(':') + path;
}

void readQrc(const QString& file, QSet<QString>& entries)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    QXmlStreamReader xml(&f);
    QString prefix;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("qresource")) {
            prefix = xml.attributes().value(QLatin1String("prefix")).toString();
        } else if (xml.name() == QLatin1String("file")) {
            const QString alias = xml.attributes().value(QLatin1String("alias")).toString();
            const QString name = xml.readElementText();
            entries.insert(joinResourcePath(prefix, alias.isEmpty() ? name : alias));
        }
    }
}

QStringList filesBelow(const QStringList& roots, const QStringList& patterns)
{
    QStringList files;
    for (const QString& root : roots) {
        QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
    }
    // Sorting across all roots fixes the order of files, and so the order of the references
    // reported from them.
    files.sort();
    return files;
}

} // namespace

QSet<QString> QrcEntries(const QStringList& roots)
{
    QSet<QString> entries;
    for (const QString& file : filesBelow(roots, {QStringLiteral("*.qrc")})) {
        readQrc(file, entries);
    }
    return entries;
}

QVector<Reference> ResourceReferences(const QStringList& roots)
{
    // a literal, a style-sheet url() or a form property (<normaloff>:/x</normaloff>)
    static const QRegularExpression ref(QStringLiteral(R"re((?:"|url\(|>)(:/[^"<>()\s]+))re"));
    QVector<Reference> refs;
    const QStringList patterns{QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                               QStringLiteral("*.qss")};
    for (const QString& file : filesBelow(roots, patterns)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        int lineNo = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine());
            ++lineNo;
            // A line can hold several references, so every match is taken. The capture stops at a
            // quote, angle bracket, parenthesis or whitespace: "url(:/a/b.png)" yields
            // ":/a/b.png".
            auto it = ref.globalMatch(line);
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                if (path.size() <= 2) {
                    continue;
                }
                const QString where = QStringLiteral("%1:%2").arg(file).arg(lineNo);
                // ":/x/@skinName@/y.png" becomes ":/x/black/y.png" and ":/x/white/y.png", and both
                // carry the same location.
                if (path.contains(QLatin1String("@skinName@"))) {
                    for (const char* skin : {"black", "white"}) {
                        refs.push_back(
                            {QString(path).replace(QLatin1String("@skinName@"), QLatin1String(skin)), where});
                    }
                } else {
                    refs.push_back({path, where});
                }
            }
        }
    }
    return refs;
}

// With a '%', the part before it is a prefix: ":/img/a_%1.png" matches any entry that starts with
// ":/img/a_". A path ending in '/' is itself the prefix. Any other path must equal an entry after
// cleanPath. Prefix matching compares characters, not folder names, and scans every entry.
bool Provides(const QSet<QString>& entries, const QString& path)
{
    QString stem = path;
    const int placeholder = stem.indexOf(QLatin1Char('%'));
    if (placeholder >= 0) {
        stem.truncate(placeholder);
    } else if (!stem.endsWith(QLatin1Char('/'))) {
        return entries.contains(QDir::cleanPath(stem));
    }
    for (const QString& entry : entries) {
        if (entry.startsWith(stem)) {
            return true;
        }
    }
    return false;
}

// error must point to a QString and is written only on failure. The .ts file lands in workDir, and
// each location's file name is resolved against workDir, so where holds absolute paths.
QVector<SourceText> TranslatableTexts(const QString& lupdate, const QStringList& roots,
                                      const QString& workDir, QString* error)
{
    const QString ts = QDir(workDir).filePath(QStringLiteral("scan.ts"));
    QProcess process;
    QStringList args{QStringLiteral("-silent"), QStringLiteral("-recursive")};
    args << roots << QStringLiteral("-ts") << ts;
    process.start(lupdate, args);
    // Fails when the tool cannot start, runs past 120 s, crashes or exits non-zero.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed: %1 %2")
                     .arg(process.errorString(), QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    QFile f(ts);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("lupdate wrote no %1").arg(ts);
        return {};
    }
    QVector<SourceText> texts;
    QXmlStreamReader xml(&f);
    QString context;
    SourceText current;
    // context carries over to every following message until the next <name>. Each <message> start
    // rebuilds current, so no field leaks from the previous message.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                current = SourceText{context, QString(),
                                     xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"),
                                     QString()};
            } else if (xml.name() == QLatin1String("location") && current.where.isEmpty()) {
                const QString file = xml.attributes().value(QLatin1String("filename")).toString();
                current.where =
                    QStringLiteral("%1:%2").arg(QDir::cleanPath(QDir(workDir).absoluteFilePath(file)),
                                                xml.attributes().value(QLatin1String("line")).toString());
            } else if (xml.name() == QLatin1String("source")) {
                current.source = xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("message")) {
            if (!current.source.isEmpty()) {
                texts.push_back(current);
            }
        }
    }
    // A malformed .ts discards every text gathered so far.
    if (xml.hasError()) {
        *error = xml.errorString();
        return {};
    }
    return texts;
}

} // namespace catalogue
