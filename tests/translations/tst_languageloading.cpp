// The language reaches every text: Basalt installs Qt's own catalogue beside the program's, so the
// standard buttons and the folder chooser follow a language change, and the sign-on program speaks
// the language the host names in its argument.
#include <QTest>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include "SignOnLanguage.h"
#include "SignOnWindow.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"

namespace {

// Both tests read the catalogues from here: the sign-on test reads them directly, and the
// configuration test sets this folder's parent as the program folder.
QString translationsDir()
{
    return qEnvironmentVariable("VISTRO_BIN_DIR") + QStringLiteral("/translations");
}

} // namespace

// Every translator that either test installs is a direct child of the application, so cleanup can
// find and delete them between rows.
class TestLanguageLoading : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every row, so the translators installed by one row cannot answer for the next,
    // and the store and program folders set by a row are emptied again.
    void cleanup()
    {
        // A translator takes itself out of the application when it is destroyed.
        qDeleteAll(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly));
        basalt::test::SetStoreFolder(QString());
        basalt::test::SetProgramFolder(QString());
    }

    // Each row pairs a language with one text from each catalogue, so a row fails if either
    // catalogue is missing or not installed.
    void qtTextsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("cancel");  // a standard button: Qt's catalogue
        QTest::addColumn<QString>("storage"); // a menu entry of the host: the program's catalogue
        QTest::newRow("English") << int(basalt::LanguageEnglish) << "Cancel"
                                 << "File storage folder";
        QTest::newRow("Simplified Chinese") << int(basalt::LanguageSimplifiedChinese) << "取消"
                                            << "文件存储路径";
        QTest::newRow("Russian") << int(basalt::LanguageRussian) << "Отмена"
                                 << "Папка для файлов";
    }
    // The row switches through another language first, so it checks that the translators already
    // installed get replaced, not only the first install.
    void qtTextsFollowTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, cancel);
        QFETCH(QString, storage);
        QTemporaryDir store;
        QVERIFY(store.isValid());
        basalt::test::SetStoreFolder(store.path());
        basalt::test::SetProgramFolder(QFileInfo(translationsDir()).path());
        basalt::AppConfig config;
        // An empty JSON object as the configuration; init must succeed before changeLanguage is
        // used.
        QVERIFY(config.init("{}"));
        // from another language, as the language menu switches
        QVERIFY(config.changeLanguage(language == basalt::LanguageRussian ? basalt::LanguageSimplifiedChinese
                                                                          : basalt::LanguageRussian));
        QVERIFY(config.changeLanguage(language));

        // The button box is built after the switch, so its Cancel text comes from the catalogues
        // installed at that moment.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
        QCOMPARE(QCoreApplication::translate("commontoolsfw::SystemMenu", "FileStoragePath"), storage);
        // English is left out here; for the other languages the name of the Qt catalogue file must
        // not be empty.
        if (language != basalt::LanguageEnglish) {
            QVERIFY(!basalt::AppConfig::qtTranslationFile(language).isEmpty());
        }
    }

    // Arguments come as the host passes them: the program name, then a language number. A missing,
    // out-of-range or non-numeric number must fall back to English.
    void signOnWindowSpeaksItsArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("signOn");
        QTest::addColumn<QString>("question");
        const QString english[] = {"Single sign-on", "Sign on", "Sign on to Vistro as alice?"};
        QTest::newRow("0: English") << QStringList{"QorSSO", "0"} << english[0] << english[1] << english[2];
        QTest::newRow("1: Simplified Chinese") << QStringList{"QorSSO", "1"} << "单点登录"
                                               << "登录"
                                               << "以 alice 的身份登录 Vistro？";
        QTest::newRow("2: Russian") << QStringList{"QorSSO", "2"} << "Единый вход"
                                    << "Войти"
                                    << "Войти в Vistro как alice?";
        QTest::newRow("no argument: English")
            << QStringList{"QorSSO"} << english[0] << english[1] << english[2];
        QTest::newRow("unknown number: English")
            << QStringList{"QorSSO", "7"} << english[0] << english[1] << english[2];
        QTest::newRow("not a number: English")
            << QStringList{"QorSSO", "ru"} << english[0] << english[1] << english[2];
    }
    void signOnWindowSpeaksItsArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, title);
        QFETCH(QString, signOn);
        QFETCH(QString, question);
        // The language is installed before the window is built, so the window's texts are
        // translated when it is constructed.
        const QStringList installed =
            qorsso::InstallLanguage(*qApp, qorsso::LanguageFromArgument(arguments), translationsDir());
        // An empty result fails the row and prints the folder that was searched.
        QVERIFY2(!installed.isEmpty(), qPrintable(translationsDir()));
        // The account name given here is filled into the question label of every row.
        qorsso::SignOnWindow window(QStringLiteral("alice"));
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.findChild<QPushButton*>("signOnBtn")->text(), signOn);
        QCOMPARE(window.findChild<QLabel*>("accountLabel")->text(), question);
    }
};

VISTRO_TEST_MAIN(TestLanguageLoading)
#include "tst_languageloading.moc"
