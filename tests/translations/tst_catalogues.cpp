// Every window speaks every language of its deliverable: lupdate scans the sources (into a scratch
// file; the committed catalogues are only read), and each language file must hold each text that
// the deliverable's English file holds, finished, non-empty, with the English text's place markers,
// and nothing the sources no longer use. The English file is held to the same: an entry it keeps
// after its text left the sources would stay in every catalogue unnoticed.
#include <QTest>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CatalogueScan.h"
#include "TestMain.h"
#include "TsCatalogue.h"

namespace {

using tscatalogue::Catalogue;
using tscatalogue::Key;

QString translationsDir()
{
    return tscatalogue::Folder();
}

QStringList placeMarkers(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(L?\\d{1,2})"));
    QStringList found;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        found << it.next().captured(0);
    }
    found.sort();
    return found;
}

QString describe(const Key& key)
{
    return QStringLiteral("%1 / \"%2\"").arg(key.first, key.second);
}

} // namespace

class TestCatalogues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void languageFileIsComplete_data();
    void languageFileIsComplete();

private:
    QSet<Key> m_sourceTexts;
};

void TestCatalogues::initTestCase()
{
    QStringList roots;
    for (const char* name :
         {"vistro", "camwise", "uninstaller", "include", "platform", "pemberly", "vexlo"}) {
        const QString dir = QDir(QStringLiteral(CATALOGUE_SOURCE_DIR)).filePath(QLatin1String(name));
        if (QDir(dir).exists()) {
            roots << dir;
        }
    }
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QString error;
    const auto texts =
        catalogue::TranslatableTexts(QStringLiteral(CATALOGUE_LUPDATE), roots, work.path(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(!texts.isEmpty(), "lupdate found no texts at all");
    for (const catalogue::SourceText& text : texts) {
        m_sourceTexts.insert({text.context, text.source});
    }
}

void TestCatalogues::languageFileIsComplete_data()
{
    QTest::addColumn<QString>("deliverable");
    QTest::addColumn<QString>("language");
    // The uninstaller speaks English and Chinese only.
    for (const char* deliverable : {"vistro", "camwise", "uninstaller"}) {
        for (const char* language : {"en", "zh", "ru"}) {
            if (qstrcmp(deliverable, "uninstaller") == 0 && qstrcmp(language, "ru") == 0) {
                continue;
            }
            QTest::addRow("%s %s", deliverable, language) << deliverable << language;
        }
    }
}

void TestCatalogues::languageFileIsComplete()
{
    QFETCH(QString, deliverable);
    QFETCH(QString, language);
    QString error;
    const Catalogue english = tscatalogue::Read(
        QDir(translationsDir()).filePath(QStringLiteral("%1_en.ts").arg(deliverable)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Catalogue translated = tscatalogue::Read(
        QDir(translationsDir()).filePath(QStringLiteral("%1_%2.ts").arg(deliverable, language)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList problems;
    // Every text the sources use and the deliverable's English file words.
    QList<Key> wanted;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (m_sourceTexts.contains(it.key())) {
            wanted << it.key();
        }
    }
    std::sort(wanted.begin(), wanted.end());
    QVERIFY2(!wanted.isEmpty(), "the English file holds no text the sources use");
    for (const Key& key : wanted) {
        const auto it = translated.constFind(key);
        if (it == translated.cend()) {
            problems << QStringLiteral("missing: ") + describe(key);
        } else if (!it->type.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(it->type, describe(key));
        } else if (it->translation.trimmed().isEmpty()) {
            problems << QStringLiteral("empty: ") + describe(key);
        } else if (placeMarkers(it->translation) != placeMarkers(english.value(key).translation)) {
            problems << QStringLiteral("place markers differ from the English \"%1\": %2 -> \"%3\"")
                            .arg(english.value(key).translation, describe(key), it->translation);
        }
    }
    // Nothing the sources no longer use, and nothing the program would not find in its own file.
    QList<Key> extra;
    for (auto it = translated.cbegin(); it != translated.cend(); ++it) {
        if (!m_sourceTexts.contains(it.key())) {
            extra << it.key();
        } else if (!english.contains(it.key())) {
            problems << QStringLiteral("not in %1_en.ts: ").arg(deliverable) + describe(it.key());
        }
    }
    std::sort(extra.begin(), extra.end());
    for (const Key& key : extra) {
        problems << QStringLiteral("obsolete: ") + describe(key);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1_%2.ts:\n").arg(deliverable, language) +
                                            problems.join(QLatin1Char('\n'))));
}

VISTRO_TEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
