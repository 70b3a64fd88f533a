// Both skins, as Basalt applies them, name only pictures that the running suite has: the skin's
// controls, the windows' rules and the pictures they point at, with the skin's marks filled in.
#include <QTest>

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"

class TestSkins : public QObject
{
    Q_OBJECT
private slots:
    // Store and program folders point into the temporary folder before any AppConfig is built, so
    // the skin code reads and writes only there.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        basalt::test::SetStoreFolder(m_dir.filePath(QStringLiteral("store")));
        basalt::test::SetProgramFolder(m_dir.filePath(QStringLiteral("program")));
    }
    void cleanupTestCase()
    {
        // The skins set the application's style sheet, which outlives the test case. Clearing it
        // and the folders leaves later tests a neutral state.
        qApp->setStyleSheet(QString());
        basalt::test::SetStoreFolder(QString());
        basalt::test::SetProgramFolder(QString());
    }

    void everyPictureOfTheSkinExists_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("white-red") << int(basalt::SkinWhiteRed);
        QTest::newRow("black-red") << int(basalt::SkinBlackRed);
    }
    void everyPictureOfTheSkinExists()
    {
        QFETCH(int, skin);
        basalt::AppConfig config;
        // "{}" is an empty JSON configuration, so the defaults apply, and changeSkin applies the
        // skin's sheet to qApp.
        QVERIFY(config.init(QStringLiteral("{}")));
        QVERIFY(config.changeSkin(skin));
        const QString sheet = qApp->styleSheet();
        // Comments may contain '@' legitimately, so they are stripped, across lines and
        // non-greedily, before looking for a mark the skin left unfilled.
        static const QRegularExpression comment(QStringLiteral(R"(/\*.*?\*/)"),
                                                QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(!QString(sheet).remove(comment).contains(QLatin1Char('@')),
                 "a mark of the skin was left unfilled");

        // Only ":/" paths are captured, up to the closing parenthesis. A url to a file on disk is
        // not checked.
        static const QRegularExpression url(QStringLiteral(R"(url\((:/[^)]+)\))"));
        QStringList missing;
        int pictures = 0;
        auto it = url.globalMatch(sheet);
        while (it.hasNext()) {
            const QString path = it.next().captured(1);
            ++pictures;
            if (!QFile::exists(path)) {
                missing << path;
            }
        }
        // Every url is counted, repeats included. Too few shows the windows' rules never reached
        // the sheet, which would leave nothing to check.
        QVERIFY2(pictures > 40, "the windows' rules were not applied");
        // One picture is often named by many rules, so each missing path is listed once.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing pictures:\n") + missing.join('\n')));
    }

    // A window's look that follows an object name switch: the two names give two different pictures.
    void objectNameSwitchesChangeThePicture_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("maximise / restore") << "QToolButton#m_pMaxBtn"
                                            << "QToolButton#m_pRestoreBtn";
        QTest::newRow("tip success / failure") << "QPushButton#iconBtnSuccess"
                                               << "QPushButton#iconBtnFailed";
        QTest::newRow("tip warning / question") << "QPushButton#iconBtnWarning"
                                                << "QPushButton#iconBtnQuestion";
    }
    void objectNameSwitchesChangeThePicture()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        basalt::AppConfig config;
        QVERIFY(config.init(QStringLiteral("{}")));
        QVERIFY(config.changeSkin(basalt::SkinWhiteRed));
        const QString sheet = qApp->styleSheet();
        const auto pictureOf = [&sheet](const QString& selector) {
            // The selector is escaped so its '#' and other characters match literally. [^}]* keeps
            // the match inside that selector's own rule block. The first matching rule wins, and
            // its url text is captured as written.
            const QRegularExpression rule(QRegularExpression::escape(selector) +
                                          QStringLiteral(R"(\s*\{[^}]*image:\s*url\(([^)]+)\))"));
            return rule.match(sheet).captured(1);
        };
        QVERIFY2(!pictureOf(first).isEmpty(), qPrintable(first));
        QVERIFY2(!pictureOf(second).isEmpty(), qPrintable(second));
        // Only the white-red skin is compared. Equal pictures would mean switching the object name
        // changes nothing the user sees.
        QVERIFY(pictureOf(first) != pictureOf(second));
    }

private:
    // Lives as long as the test object, so the store and program folders set in initTestCase stay
    // valid through cleanupTestCase.
    QTemporaryDir m_dir;
};

VISTRO_TEST_MAIN(TestSkins)
#include "tst_skins.moc"
