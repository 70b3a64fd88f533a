// The host's menus: items per edition, language and skin choices, and the help menu's files.
#include <QSignalSpy>
#include <QTest>

#include <QDesktopServices>
#include <QLabel>
#include <QSettings>

#include "DesktopTestControl.h"
#include "HelpMenu.h"
#include "LanguageMenu.h"
#include "SkinMenu.h"
#include "SystemMenu.h"
#include "TestMain.h"
#include "UrlSink.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/ITranslationSupport.h"
#include "quillet/QuilletTestControl.h"

using namespace commontoolsfw;

namespace {

// Counts how often a language change reaches the live widgets.
class RetranslateProbe : public QLabel, public basalt::ITranslationSupport
{
public:
    void retranslate() override { ++calls; }
    int calls = 0;
};

// Pairs the request type with the tip info decoded from one signalBasaltRequst emission; type
// stays -1 until a real emission fills it.
struct Tip
{
    int type = -1;
    CommonTipInfo info;
};

} // namespace

class TestHostMenus : public QObject
{
    Q_OBJECT
private slots:
    // File URLs passed to QDesktopServices go to m_sink's open slot for the whole test case, so no
    // desktop program starts and the tests read the opened URLs from m_sink.urls.
    void initTestCase() { QDesktopServices::setUrlHandler("file", &m_sink, "open"); }
    // Removes the handler set in initTestCase, so later test cases get the normal desktop handling
    // again.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init()
    {
        // Each row gets a new temporary folder; resetting the pointer deletes the previous row's
        // folder with all files the menus created there.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // The stored configuration lives inside the temporary folder, so setEdition's ini file and
        // the language and skin changes touch only this row's copy.
        basalt::test::SetStoreFolder(m_dir->filePath("store"));
        // The program folder name holds '#', '%' and spaces, characters that a URL reads as
        // fragment and escape, so userManual checks that the manual's path survives the trip
        // through a file URL.
        QVERIFY(QDir().mkpath(m_dir->filePath("program #1 100%")));
        m_program = m_dir->filePath("program #1 100%");
        // The help menu looks for the manual and the licences in this folder, as userManual and
        // helpMenuLicencesAndAbout build their expected paths from m_program.
        quillet::SetTargetPathForTest(m_program);
        test::Reset();
        // m_sink lives for the whole test case, so the URLs recorded by the previous row are
        // dropped here.
        m_sink.urls.clear();
    }
    void cleanup()
    {
        // Points the target path and the store folder away from the temporary folder, which the
        // next init or the test object's destruction deletes.
        test::Reset();
        quillet::SetTargetPathForTest(QString());
        basalt::test::SetStoreFolder(QString());
    }

    // Edition 0 lists the licences item as the fourth entry; edition 1 has only the first three.
    void systemMenuItemsPerEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("brand edition")
            << 0 << QStringList{"Language", "FileStoragePath", "ClientVersion", "SoftWareLicenses"};
        QTest::newRow("neutral edition has no licences")
            << 1 << QStringList{"Language", "FileStoragePath", "ClientVersion"};
    }
    void systemMenuItemsPerEdition()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, items);
        setEdition(edition);
        SystemMenu menu;
        QStringList texts;
        // Texts are collected in menu order and each tooltip must repeat its text.
        for (const QAction* action : menu.actions()) {
            texts << action->text();
            QCOMPARE(action->toolTip(), action->text());
        }
        QCOMPARE(texts, items);
        // The system menu draws its shadow; the language and help menus below are checked for the
        // opposite.
        QVERIFY(menu.shadowIsShow());
        // The Language item opens the language submenu itself: its QAction::menu() is the same
        // object that languageMenu() returns.
        QCOMPARE(menu.languageAction()->menu(), static_cast<QMenu*>(menu.languageMenu()));

        QSignalSpy filePath(&menu, &SystemMenu::signalShowFilePath);
        QSignalSpy version(&menu, &SystemMenu::signalShowClientVersion);
        QSignalSpy licences(&menu, &SystemMenu::signalOpenSoftwareLicenses);
        menu.filePathAction()->trigger();
        menu.clientVersionAction()->trigger();
        // Guarded because the licences action may be absent; for edition 1 no licences signal may
        // be emitted either way.
        if (menu.licensesAction()) {
            menu.licensesAction()->trigger();
        }
        QCOMPARE(filePath.count(), 1);
        QCOMPARE(version.count(), 1);
        // Edition 0 expects one licences signal, edition 1 none.
        QCOMPARE(licences.count(), edition == 0 ? 1 : 0);
    }

    void languageMenu_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("chosen");
        // Language types 0, 1 and 2 are English, Simplified Chinese and Russian, in the order of
        // the menu's actions.
        QTest::newRow("English to Simplified Chinese") << 0 << 1;
        QTest::newRow("re-choosing the current language") << 1 << 1;
        QTest::newRow("Russian to English") << 2 << 0;
    }
    void languageMenu()
    {
        QFETCH(int, stored);
        QFETCH(int, chosen);
        // The language is stored before the menu is built, so the checks below show that the menu
        // reads its checked item from the configuration when it is created.
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(stored));
        LanguageMenu menu;
        QVERIFY(!menu.shadowIsShow());
        // The index into items equals the language type passed to changeLanguage; both loops below
        // rely on this.
        const QList<QAction*> items{menu.englishAction(), menu.chineseAction(), menu.russianAction()};
        QCOMPARE(menu.actions(), items);
        QCOMPARE(items.at(1)->text(), QString("SimplifiedChinese"));
        // Exactly one item is checked, the stored one: for stored 2 only the Russian action.
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(items.at(k)->isChecked(), k == stored);
        }
        // Created after the menu and just before the trigger, so its count covers only this
        // language change.
        RetranslateProbe probe;
        items.at(chosen)->trigger();
        QCOMPARE(probe.calls, 1); // the change ran, also for the current language
        QCOMPARE(basalt::AppConfig::Instance()->getLanguageType(), chosen);
        // After the trigger the check has moved to the chosen item, and the others are cleared.
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(items.at(k)->isChecked(), k == chosen);
        }
        // The configuration is a shared instance, so English is restored for the next row and
        // test.
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(0));
    }

    void skinMenu_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("chosen");
        // Skin 0 is white-red and skin 1 black-red, as the action checks below confirm.
        QTest::newRow("white-red to black-red") << 0 << 1;
        QTest::newRow("black-red again") << 1 << 1;
        QTest::newRow("black-red to white-red") << 1 << 0;
    }
    void skinMenu()
    {
        QFETCH(int, stored);
        QFETCH(int, chosen);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(stored));
        SkinMenu menu;
        QCOMPARE(menu.blackRedAction()->isChecked(), stored == 1);
        QCOMPARE(menu.whiteRedAction()->isChecked(), stored == 0);
        // Black-red is the first entry of the menu.
        QCOMPARE(menu.actions().first()->text(), QString("BlackredSkin"));
        (chosen == 1 ? menu.blackRedAction() : menu.whiteRedAction())->trigger();
        QCOMPARE(basalt::AppConfig::Instance()->getAppBaseInfo().iSkin, chosen);
        QCOMPARE(menu.blackRedAction()->isChecked(), chosen == 1);
        QCOMPARE(menu.whiteRedAction()->isChecked(), chosen == 0);
        // Skin 0 and an empty application style sheet are restored, so later tests do not start in
        // the chosen skin.
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(0));
        qApp->setStyleSheet(QString());
    }

    void userManual_data()
    {
        // "file:<suffix>" creates an empty file with that suffix, "folder:<suffix>" a folder of
        // that name, and an empty value nothing.
        QTest::addColumn<QString>("present"); // what lies in the program folder
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<QString>("tip"); // empty: opened, no tip
        QTest::newRow("manual present, path with '#', '%' and spaces") << "file:pdf" << false << "";
        QTest::newRow("manual missing") << "" << false << "TheUsersManualWasNothTAveGaC";
        QTest::newRow("manual with another suffix only")
            << "file:txt" << false << "TheUsersManualWasNothTAveGaC";
        QTest::newRow("a folder of the manual's name")
            << "folder:pdf" << false << "TheUsersManualWasNothTAveGaC";
        // Said with where it is, so that the user can open it by other means.
        QTest::newRow("the desktop cannot open it") << "file:pdf" << true << "ManualCannotBeOpened:%1";
    }
    void userManual()
    {
        QFETCH(QString, present);
        QFETCH(bool, openFails);
        QFETCH(QString, tip);
        // Only the "pdf" suffix is accepted as the manual; the rows with a txt file or a pdf-named
        // folder expect the missing-manual tip.
        const QString base = m_program + "/TheUserManualaCFCBnJq.";
        if (present.startsWith("file:")) {
            // mid(5) drops "file:", so "file:pdf" gives base + "pdf"; mid(7) below drops
            // "folder:".
            QFile file(base + present.mid(5));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (present.startsWith("folder:")) {
            QVERIFY(QDir().mkpath(base + present.mid(7)));
        }
        if (openFails) {
            // The desktop open call is made to fail, so the manual exists but cannot be opened.
            test::FailCall(keelson::test::Fault("OpenDesktopUrl", 1));
        }
        HelpMenu menu;
        QList<Tip> tips;
        // Every request is recorded with its decoded tip info, so both the count and the content
        // of the tips can be checked.
        connect(&menu, &HelpMenu::signalBasaltRequst, this, [&tips](RequestType type, QVariant data) {
            tips << Tip{type, data.value<CommonTipInfo>()};
        });
        QCOMPARE(menu.actions().first(), menu.userManualAction());
        menu.userManualAction()->trigger();

        // Taken after the trigger, it lists the desktop open calls made for this row.
        const auto opens = test::Journal("OpenDesktopUrl");
        if (tip.isEmpty()) {
            QCOMPARE(tips.size(), 0);
            // Exactly one URL, built with fromLocalFile; converting it back must give the same
            // path, which shows '#', '%' and the spaces were not read as URL syntax.
            QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(base + "pdf")});
            QCOMPARE(m_sink.urls.first().toLocalFile(), base + "pdf");
            return;
        }
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.first().type, int(RequestShowTip));
        // Both failure cases use tip type 2 and state 2.
        QCOMPARE(tips.first().info.iTipType, 2);
        QCOMPARE(tips.first().info.iState, 2);
        // For the cannot-be-opened row, arg puts the native path where %1 stands; the
        // missing-manual text has no %1, and arg leaves it unchanged.
        QCOMPARE(tips.first().info.strText, tip.arg(QDir::toNativeSeparators(base + "pdf")));
        QVERIFY(m_sink.urls.isEmpty());
        // A missing manual is reported without trying to open anything.
        QCOMPARE(int(opens.size()), openFails ? 1 : 0);
    }

    void helpMenuLicencesAndAbout()
    {
        // One menu goes through three states in turn: licences missing, present, and present but
        // not openable.
        HelpMenu menu;
        QVERIFY(!menu.shadowIsShow());
        QList<CommonTipInfo> tips;
        connect(&menu, &HelpMenu::signalBasaltRequst, this,
                [&tips](RequestType, QVariant data) { tips << data.value<CommonTipInfo>(); });
        QSignalSpy about(&menu, &HelpMenu::signalShowAbout);
        menu.aboutAction()->trigger();
        QCOMPARE(about.count(), 1);

        // Missing, it is not handed to the desktop at all.
        const QString licences = m_program + "/Open Source Software Licenses";
        menu.licenseAction()->trigger();
        QCOMPARE(tips.size(), 1);
        // With the licences folder absent the tip is given and nothing reaches m_sink.
        QCOMPARE(tips.takeFirst().strText, QString("OpeningTheOpenSourceZtrbPwwO"));
        QVERIFY(m_sink.urls.isEmpty());

        // The licences are a folder; once it exists the trigger hands a file URL of that folder to
        // the desktop.
        QVERIFY(QDir().mkpath(licences));
        menu.licenseAction()->trigger();
        QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(licences)});
        QVERIFY(tips.isEmpty());

        // No program opens it: the notice says where it is.
        test::FailCall(keelson::test::Fault("OpenDesktopUrl", 1));
        menu.licenseAction()->trigger();
        QCOMPARE(tips.size(), 1);
        // The notice gives the folder's path with native separators.
        QCOMPARE(tips.first().strText, "LicencesCannotBeOpened:" + QDir::toNativeSeparators(licences));
        // Still only the URL from the successful open, so the failed open added none.
        QCOMPARE(m_sink.urls.size(), 1);
    }

    void retranslateSetsTheKeysAgain()
    {
        SystemMenu menu;
        // The texts are spoiled first, so the comparison below can only pass if retranslate sets
        // both text and tooltip again from their keys.
        menu.filePathAction()->setText("stale");
        menu.filePathAction()->setToolTip("stale");
        menu.retranslate();
        QCOMPARE(menu.filePathAction()->text(), QString("FileStoragePath"));
        QCOMPARE(menu.filePathAction()->toolTip(), QString("FileStoragePath"));
    }

private:
    // The edition is part of the stored application configuration.
    void setEdition(int edition)
    {
        // The same ini file in the store folder that AppConfig reads; sync writes it before the
        // check, so the edition must be visible through AppConfig at once.
        QSettings settings(m_dir->filePath("store/AppConfig.ini"), QSettings::IniFormat);
        settings.setValue("App/AppType", edition);
        settings.sync();
        QCOMPARE(basalt::AppConfig::Instance()->getAppType(), edition);
    }

    // A pointer, so each init can replace the temporary folder with a new one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    // Must outlive the handler registered in initTestCase; as a member it lives across all rows
    // until cleanupTestCase.
    UrlSink m_sink;
};

VISTRO_TEST_MAIN(TestHostMenus)
#include "tst_hostmenus.moc"
