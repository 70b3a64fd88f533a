// The main page's title bar: edition, user button and auto-login switch, top tabs, dragging the
// window, the licence, and the dialogs it opens.
#include <QSignalSpy>
#include <QTest>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>

#include "AboutDialog.h"
#include "Catalogue.h"
#include "CommonToolsTitle.h"
#include "DesktopTestControl.h"
#include "FileSaveDialog.h"
#include "NoFileManager.h"
#include "SystemMenu.h"
#include "TabItem.h"
#include "TabScene.h"
#include "TabView.h"
#include "TestMain.h"
#include "UrlSink.h"
#include "VersionDialog.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/UserManager.h"
#include "quillet/QuilletTestControl.h"

using namespace commontoolsfw;

namespace {

// Tests the title bar on its own or in a shown window: edition name, logo and menu; the user
// button and auto-login action; the top tab bar; dragging the parent window with the mouse; the
// window buttons; the licence menu item; and the dialogs the system menu opens. initTestCase sets
// up a temporary store and program folder, logs in a local account, and sends QDesktopServices
// file URLs to m_sink, so no real program opens them. init resets faults, caught URLs, edition,
// user type and language before each test, and cleanupTestCase undoes the run-wide settings.
// Results are read from signals, from child widgets found by object name, and from the URLs the
// sink caught.
const char* const kUser = "alice";

// The title bar in a shown window, as the main page holds it.
struct Window
{
    // The title is placed across the top of the window at the bar's 48-pixel height, as the main
    // page holds it.
    Window()
    {
        window.resize(1100, 300);
        title = new CommonToolsTitle(&window);
        title->setGeometry(0, 0, 1100, 48);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    // Builds the global position with the title's own mapToGlobal and sends the event straight to
    // the title. This drives window dragging without moving the real pointer.
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at)
    {
        QMouseEvent event(type, at, title->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &event);
    }

    QWidget window;
    CommonToolsTitle* title;
    bool exposed = false;
};

// Each tab gets a distinct id and a fixed plugin name, which topTabs reads back from
// signalTopTabChanged.
TabsInfo tabInfo(int id)
{
    TabsInfo info;
    info.iId = id;
    info.strText = QString("Tab %1").arg(id);
    info.strPluginName = "Camwise";
    return info;
}

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The store folder and iteration count are set before the first UserManager call below, so
        // the account is created under the temporary folder.
        basalt::test::SetDigestIterations(1000);
        basalt::test::SetStoreFolder(m_dir.filePath("store"));
        m_program = m_dir.filePath("program");
        QVERIFY(QDir().mkpath(m_program));
        quillet::SetTargetPathForTest(m_program);
        QDesktopServices::setUrlHandler("file", &m_sink, "open");
        // A local account that logged in during this run, so that auto-login can be switched.
        basalt::UserManager* users = basalt::UserManager::Instance();
        QVERIFY(users->signIn(kUser, "Tr0ub4dor&3xyz", {{2, "one"}, {7, "two"}, {11, "three"}}));
        QVERIFY(users->login(kUser, "Tr0ub4dor&3xyz", basalt::UserTypeLocal).success);
        basalt::UserConfig config = users->currentUserConfig();
        config.strUserName = kUser;
        // Auto-login starts switched off, which autoLoginToggledTwice relies on.
        config.bAutoLogin = false;
        QVERIFY(users->updateCurrentUserConfig(config));
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("file");
        quillet::SetTargetPathForTest(QString());
        basalt::test::SetStoreFolder(QString());
        basalt::test::SetDigestIterations(0);
    }
    void init()
    {
        test::Reset();
        m_sink.urls.clear();
        // Each test starts from edition 0, the local user type and English, whatever the last test
        // changed.
        setEdition(0);
        basalt::UserManager::Instance()->setSoftwareUserType(basalt::UserTypeLocal);
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(basalt::LanguageEnglish));
    }

    void edition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logo");
        QTest::addColumn<int>("menuItems");
        // Edition 0 has four system-menu entries and edition 1 has three. Each has its own title
        // text and logo resource.
        QTest::newRow("brand") << 0 << "Vistro"
                               << ":/images/images/logo.ico" << 4;
        QTest::newRow("neutral") << 1 << "Camlet"
                                 << ":/images/images/NeutralLogo.ico" << 3;
    }
    void edition()
    {
        QFETCH(int, edition);
        QFETCH(QString, name);
        QFETCH(QString, logo);
        QFETCH(int, menuItems);
        setEdition(edition);
        CommonToolsTitle title;
        QCOMPARE(title.findChild<QLabel*>("m_pTitleLabel")->text(), name);
        // The logo reaches the icon button only through its style sheet's url().
        QVERIFY(title.findChild<QToolButton*>("m_pIconBtn")->styleSheet().contains("url(" + logo + ")"));
        auto* menuButton = title.findChild<QPushButton*>("m_pMenuBtn");
        QCOMPARE(menuButton->menu(), static_cast<QMenu*>(title.systemMenu()));
        QCOMPARE(title.systemMenu()->actions().size(), menuItems);
        QCOMPARE(title.height(), 48);
    }

    void userButton_data()
    {
        QTest::addColumn<int>("userType");
        QTest::addColumn<bool>("shown");
        // Type 0 (local) shows the user button and creates the auto-login action. Type 1 hides the
        // button and has no action.
        QTest::newRow("local user") << 0 << true;
        QTest::newRow("single-sign-on user") << 1 << false;
    }
    void userButton()
    {
        QFETCH(int, userType);
        QFETCH(bool, shown);
        basalt::UserManager::Instance()->setSoftwareUserType(userType);
        Window w;
        QVERIFY(w.exposed);
        QPushButton* button = w.title->userButton();
        QCOMPARE(button->isVisible(), shown);
        QCOMPARE(w.title->autoLoginAction() != nullptr, shown);
        if (shown) {
            QCOMPARE(button->text(), QString(kUser));
            QVERIFY(button->menu());
            // The auto-login action is the only entry in the user menu.
            QCOMPARE(button->menu()->actions(), QList<QAction*>{w.title->autoLoginAction()});
            QCOMPARE(w.title->autoLoginAction()->text(), QString("EnableAuto-login"));
        }
    }

    void autoLoginToggledTwice()
    {
        CommonToolsTitle title;
        QAction* action = title.autoLoginAction();
        QVERIFY(action);
        basalt::UserManager* users = basalt::UserManager::Instance();
        QVERIFY(!users->currentUserConfig().bAutoLogin);
        // Each trigger flips bAutoLogin in the current user's config and swaps the action's text.
        action->trigger();
        QVERIFY(users->currentUserConfig().bAutoLogin);
        QCOMPARE(action->text(), QString("DisableAuto-Login"));
        action->trigger();
        QVERIFY(!users->currentUserConfig().bAutoLogin);
        QCOMPARE(action->text(), QString("EnableAuto-login"));
        // The slot flips the flag without touching the text.
        QVERIFY(QMetaObject::invokeMethod(&title, "onSwitchAutoLoginState"));
        QVERIFY(users->currentUserConfig().bAutoLogin);
        QCOMPARE(action->text(), QString("EnableAuto-login"));
        QVERIFY(QMetaObject::invokeMethod(&title, "onSwitchAutoLoginState"));
        QVERIFY(!users->currentUserConfig().bAutoLogin);
    }

    void topTabs()
    {
        Window w;
        QVERIFY(w.exposed);
        // addTab refuses with -1 while the top tab bar has never been made visible.
        QCOMPARE(w.title->addTab(tabInfo(0)), -1); // no tab bar yet
        QVERIFY(!w.title->isTopTabBarVisible());
        w.title->setTopTabBarVisible(true);
        QVERIFY(w.title->isTopTabBarVisible());
        CTabView* view = w.title->tabView();
        QCOMPARE(view->objectName(), QString("m_pCTabView"));
        QCOMPARE(view->height(), 48);
        // kMaxTopTabs tabs are accepted at indices 0 upward. The scene then holds seven, and one
        // more is refused.
        for (int i = 0; i < CommonToolsTitle::kMaxTopTabs; ++i) {
            QCOMPARE(w.title->addTab(tabInfo(10 + i)), i);
        }
        QCOMPARE(w.title->addTab(tabInfo(99)), -1); // the eighth is refused
        CTabScene* scene = w.title->tabScene();
        QCOMPARE(scene->Count(), 7);
        // The view is sized to exactly the tabs' total width.
        QCOMPARE(view->width(), scene->TabsWidth());

        QList<TabsInfo> chosen;
        connect(w.title, &CommonToolsTitle::signalTopTabChanged, this,
                [&chosen](TabsInfo info) { chosen << info; });
        QTRY_VERIFY(view->isVisible());
        const CTabItem* tab = scene->TabItem(2);
        const QPoint at = view->mapFromScene(tab->mapToScene(QPointF(20, 30)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!chosen.isEmpty());
        // The click on tab 2 reports the info of the tab added with id 10 + 2.
        QCOMPARE(chosen.last().iId, 12);
        QCOMPARE(chosen.last().strPluginName, QString("Camwise"));

        w.title->setTopTabBarVisible(false);
        QVERIFY(!w.title->isTopTabBarVisible());
    }

    void dragging_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<bool>("moves");
        // Only the left button moves the window, by the same (30, 15) the pointer moved. Other
        // buttons leave it where it stood.
        QTest::newRow("left button drags the window") << int(Qt::LeftButton) << true;
        QTest::newRow("right button does not") << int(Qt::RightButton) << false;
        QTest::newRow("middle button does not") << int(Qt::MiddleButton) << false;
    }
    void dragging()
    {
        QFETCH(int, pressed);
        QFETCH(bool, moves);
        const auto button = Qt::MouseButton(pressed);
        Window w;
        QVERIFY(w.exposed);
        w.window.move(100, 80);
        const QPoint start = w.window.pos();
        const QPoint grip(500, 20);
        w.send(QEvent::MouseButtonPress, button, button, grip);
        w.send(QEvent::MouseMove, Qt::NoButton, button, grip + QPoint(30, 15));
        w.send(QEvent::MouseButtonRelease, button, Qt::NoButton, grip + QPoint(30, 15));
        QCOMPARE(w.window.pos(), moves ? start + QPoint(30, 15) : start);
        // After the release a move with no button held leaves the window alone.
        w.send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, grip + QPoint(80, 40));
        QCOMPARE(w.window.pos(), moves ? start + QPoint(30, 15) : start);
    }

    void doubleClickAndButtons()
    {
        Window w;
        QVERIFY(w.exposed);
        QSignalSpy maxOrNormal(w.title, &CommonToolsTitle::signalMaxmizeOrNormalApp);
        QSignalSpy close(w.title, &CommonToolsTitle::signalCloseApp);
        QSignalSpy minimise(w.title, &CommonToolsTitle::signalMinimizeApp);
        // A double click on the bar and the max button both emit signalMaxmizeOrNormalApp.
        w.send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, QPoint(500, 20));
        QCOMPARE(maxOrNormal.count(), 1);
        w.title->findChild<QToolButton*>("m_pMaxBtn")->click();
        QCOMPARE(maxOrNormal.count(), 2);
        w.title->findChild<QToolButton*>("m_pMinBtn")->click();
        QCOMPARE(minimise.count(), 1);
        w.title->findChild<QToolButton*>("m_pCloseBtn")->click();
        QCOMPARE(close.count(), 1);

        // With setMaxBtnState(false) a child named m_pRestoreBtn exists; with true, one named
        // m_pMaxBtn.
        w.title->setMaxBtnState(false);
        QVERIFY(w.title->findChild<QToolButton*>("m_pRestoreBtn"));
        w.title->setMaxBtnState(true);
        QVERIFY(w.title->findChild<QToolButton*>("m_pMaxBtn"));
    }

    // A menu holds the pointer while it is open, so its button never hears that the pointer left:
    // once an item was chosen and the pointer moved on, the button drops its hover look.
    void menuButtonForgetsTheHover()
    {
        Window w;
        QVERIFY(w.exposed);
        QWindow* window = w.window.windowHandle();
        QPushButton* press = w.title->userButton();
        QVERIFY(press->menu());
        const QPoint onButton = press->mapTo(&w.window, press->rect().center());
        // The real pointer is moved into the window first, so that underMouse follows genuine
        // enter and leave events.
        QCursor::setPos(w.window.mapToGlobal(QPoint(300, 200))); // the pointer comes into the window
        QTest::mouseMove(window, QPoint(300, 210));
        QTest::mouseMove(window, onButton);
        QTRY_VERIFY(press->underMouse());
        bool chosen = false;
        // The click that opens the menu only returns once the menu closes, so the choice is made
        // from a zero timer that runs while the menu is open.
        QTimer::singleShot(0, press, [&] {
            QMenu* menu = press->menu();
            QTRY_VERIFY(menu->isVisible());
            const QPoint item = menu->actionGeometry(w.title->autoLoginAction()).center();
            QTest::mouseMove(menu->windowHandle(), item);
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, item);
            chosen = true;
        });
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onButton);
        QTRY_VERIFY(chosen);
        QTRY_VERIFY(!press->menu()->isVisible());
        QTest::mouseMove(window, QPoint(300, 200));
        QTest::mouseMove(window, QPoint(310, 220));
        QTRY_VERIFY(!press->underMouse());
        // The choice above switched auto-login. Triggering again restores the account's setting
        // for later tests.
        w.title->autoLoginAction()->trigger(); // back as it was
    }

    void licence_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("desktop"); // "" opens files, "fails" as told, "bare" has no program
        QTest::addColumn<QString>("file");    // empty: the failure tip
        const QString en = "/Software Licenses/en/NorvaneSoftwareUserLicenseAgreement.rtf";
        const QString ch = "/Software Licenses/ch/license.rtf";
        // Language 1 opens the ch file. Languages 0 and 2 open the en file.
        QTest::newRow("English") << 0 << true << "" << en;
        QTest::newRow("Simplified Chinese") << 1 << true << "" << ch;
        QTest::newRow("Russian opens the English licence") << 2 << true << "" << en;
        QTest::newRow("missing licence file") << 0 << false << ""
                                              << "";
        QTest::newRow("the desktop cannot open it") << 1 << true << "fails"
                                                    << "";
        QTest::newRow("no program opens files") << 0 << true << "bare"
                                                << "";
    }
    void licence()
    {
        QFETCH(int, language);
        QFETCH(bool, present);
        QFETCH(QString, desktop);
        QFETCH(QString, file);
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(language));
        // The licence folder is cleared for every row, so the missing-file row really has no file.
        QDir(m_program + "/Software Licenses").removeRecursively();
        if (present) {
            for (const char* name : {"/Software Licenses/en/NorvaneSoftwareUserLicenseAgreement.rtf",
                                     "/Software Licenses/ch/license.rtf"}) {
                QVERIFY(QDir().mkpath(QFileInfo(m_program + name).path()));
                QFile licence(m_program + name);
                // An empty file is enough: only the file's presence and path matter here.
                QVERIFY(licence.open(QIODevice::WriteOnly));
            }
        }
        if (desktop == "fails") {
            // OpenDesktopUrl is made to fail as the row asks.
            test::FailCall(keelson::test::Fault("OpenDesktopUrl", 1));
        }
        CommonToolsTitle title;
        QList<CommonTipInfo> tips;
        connect(&title, &CommonToolsTitle::signalBasaltRequst, this,
                [&tips](RequestType type, QVariant data) {
                    QCOMPARE(int(type), int(RequestShowTip));
                    tips << data.value<CommonTipInfo>();
                });
        if (desktop == "bare") {
            // NoFileManager is in effect only for this trigger.
            vistro::test::NoFileManager bare;
            title.systemMenu()->licensesAction()->trigger();
        } else {
            title.systemMenu()->licensesAction()->trigger();
        }
        QDesktopServices::setUrlHandler("file", &m_sink, "open");
        // On success exactly one URL, the licence's local path, reaches the sink, and no tip is
        // raised.
        if (!file.isEmpty()) {
            QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(m_program + file)});
            QVERIFY(tips.isEmpty());
            return;
        }
        QVERIFY(m_sink.urls.isEmpty());
        QCOMPARE(tips.size(), 1);
        // Both failures raise one tip of type 2 and state 2.
        QCOMPARE(tips.first().iTipType, 2);
        QCOMPARE(tips.first().iState, 2);
        if (!present) {
            QCOMPARE(tips.first().strText, QString("OpeningTheOpenSourceZtrbPwwO"));
            return;
        }
        // The file is there: the tip says where, so that it can be opened by other means.
        const QString path =
            m_program + (language == 1 ? "/Software Licenses/ch/license.rtf"
                                       : "/Software Licenses/en/NorvaneSoftwareUserLicenseAgreement.rtf");
        QCOMPARE(tips.first().strText, "LicenceCannotBeOpened:" + path);
        // The en, zh and ru catalogues must keep the %1 placeholder, so the path shows in every
        // language.
        for (const char* code : {"en", "zh", "ru"}) {
            QTranslator catalogue;
            QVERIFY(vistro::test::LoadCatalogue(catalogue, "vistro", code));
            const QString said =
                catalogue.translate("commontoolsfw::CommonToolsTitle", "LicenceCannotBeOpened:%1").arg(path);
            QVERIFY2(said.contains(path), qPrintable(said));
        }
    }

    // The build lays both licence texts out in the program folder, and the menu item asks the
    // desktop to open the one of the language from there.
    void shippedLicences_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("file");
        QTest::newRow("English") << 0 << "/Software Licenses/en/NorvaneSoftwareUserLicenseAgreement.rtf";
        QTest::newRow("Simplified Chinese") << 1 << "/Software Licenses/ch/license.rtf";
    }
    void shippedLicences()
    {
        QFETCH(int, language);
        QFETCH(QString, file);
        // Uses the licence files the build placed in the program folder, not the empty ones the
        // licence test writes.
        const QString program = QStringLiteral(VISTRO_PROGRAM_DIR);
        QFile licence(program + file);
        QVERIFY2(licence.open(QIODevice::ReadOnly), qPrintable(licence.fileName()));
        // The file must begin with the RTF header and be larger than 500 bytes.
        QVERIFY(licence.read(6) == "{\\rtf1");
        QVERIFY(licence.size() > 500);
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(language));
        quillet::SetTargetPathForTest(program);
        CommonToolsTitle title;
        int tips = 0;
        connect(&title, &CommonToolsTitle::signalBasaltRequst, this, [&tips] { ++tips; });
        title.systemMenu()->licensesAction()->trigger();
        // The test path is restored before any comparison, because a failed QCOMPARE returns at
        // once and would leave the shipped folder in place for later tests.
        quillet::SetTargetPathForTest(m_program);
        QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(program + file)});
        QCOMPARE(tips, 0);
    }

    void aboutDialogIsKeptAndReset()
    {
        Window w;
        QVERIFY(w.exposed);
        QVERIFY(!w.title->aboutDialog());
        // Neither call has an effect while no about dialog exists.
        w.title->setNewVersion("9.9.9.9", 0); // no dialog yet: skipped
        w.title->checkUpdateResult(false, QString());
        QVERIFY(QMetaObject::invokeMethod(w.title, "onShowAbout"));
        QPointer<AboutDialog> first = w.title->aboutDialog();
        QVERIFY(first && first->isVisible());
        // The dialog's parent is the window, not the title bar.
        QCOMPARE(first->parentWidget(), &w.window);
        QSignalSpy check(w.title, &CommonToolsTitle::signalCheckUpdate);
        first->findChild<QPushButton*>("ToCheckUpdate")->click(); // renamed by the check state
        QCOMPARE(check.count(), 1);
        w.title->checkUpdateResult(false, QString());
        // After a check reports no update, the dialog's updateState becomes 1.
        QCOMPARE(first->updateState(), 1);

        // Closing hides the dialog but keeps it. Showing it again returns the same object with
        // updateState back at 0.
        w.title->closeAboutDialog();
        QVERIFY(!first->isVisible());
        QVERIFY(QMetaObject::invokeMethod(w.title, "onShowAbout"));
        QCOMPARE(w.title->aboutDialog(), first.data()); // the same dialog, back in its check state
        QCOMPARE(first->updateState(), 0);
        // Reporting the running version as the new one also sets updateState to 1.
        w.title->setNewVersion(basalt::AppConfig::Instance()->getAppBaseInfo().strVersion, 0);
        QCOMPARE(first->updateState(), 1);
        w.title->closeAboutDialog();
    }

    void menuOpensNewDialogsEachTime()
    {
        Window w;
        QVERIFY(w.exposed);
        w.title->systemMenu()->filePathAction()->trigger();
        QPointer<QWidget> files = w.title->fileSaveDialog();
        QVERIFY(qobject_cast<FileSaveDialog*>(files));
        QCOMPARE(files->parentWidget(), &w.window);
        QVERIFY(files->isVisible());
        // Each trigger builds a new file-save dialog instead of reusing the open one.
        w.title->systemMenu()->filePathAction()->trigger();
        QVERIFY(w.title->fileSaveDialog() != files.data());
        w.title->systemMenu()->clientVersionAction()->trigger();
        QPointer<QWidget> version = w.title->versionDialog();
        QVERIFY(qobject_cast<VersionDialog*>(version));
        QVERIFY(version->isVisible());
        version->close();
        // The version dialog is deleted on close. Once deferred deletes run, both the QPointer and
        // the title's getter return null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!version);
        QVERIFY(!w.title->versionDialog()); // the title bar never holds a deleted dialog
    }

    // The storage and version dialogs open centred over the window, wherever it stands.
    void dialogsOpenCentredOverTheWindow()
    {
        Window w;
        QVERIFY(w.exposed);
        w.window.move(300, 200);
        // Lets the window's move take effect before the dialogs place themselves against its
        // frame.
        QCoreApplication::processEvents();
        w.title->systemMenu()->filePathAction()->trigger();
        w.title->systemMenu()->clientVersionAction()->trigger();
        for (QWidget* dialog : {w.title->fileSaveDialog(), w.title->versionDialog()}) {
            QVERIFY(dialog && dialog->isVisible());
            const QPoint offset = dialog->frameGeometry().center() - w.window.frameGeometry().center();
            // A dialog's centre may differ from the window's by at most 2 pixels in total, x plus
            // y.
            QVERIFY2(offset.manhattanLength() <= 2, qPrintable(dialog->objectName()));
            dialog->close();
        }
    }

private:
    void setEdition(int edition)
    {
        // Writes App/AppType into the store's AppConfig.ini and syncs it to disk, so a title built
        // afterwards reads the edition.
        QSettings settings(m_dir.filePath("store/AppConfig.ini"), QSettings::IniFormat);
        settings.setValue("App/AppType", edition);
        settings.sync();
    }

    // Holds the store and program folders for the whole run.
    QTemporaryDir m_dir;
    QString m_program;
    // Collects every file URL opened through QDesktopServices while the handler is set.
    UrlSink m_sink;
};

VISTRO_TEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
