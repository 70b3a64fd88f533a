// The uninstaller's pages, window and start-up under the offscreen platform.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTranslator>

#include <memory>

#include "Catalogue.h"
#include "InstallFixture.h"
#include "TestMain.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/QuilletTestControl.h"
#include "quillet/WindowShadow.h"
#include "steps/InstallProcessMgr.h"
#include "steps/UninstallerTestControl.h"
#include "ui/Application.h"
#include "ui/InstallingPage.h"
#include "ui/MainWindow.h"
#include "ui/UnInstallCompletedPage.h"
#include "ui/UninstallerRun.h"

using namespace appinstaller;
using quillet::ModalKind;
using quillet::ModalScript;

namespace {

// Returns the whole style sheet of the page's child named m_pTopTitleWidget. Tests compare it as
// one string with headerOf, so any change to the sheet's text, even in spacing, fails them.
QString header(QWidget* page)
{
    return page->findChild<QWidget*>(QStringLiteral("m_pTopTitleWidget"))->styleSheet();
}

// Builds the exact sheet the header should carry for one picture of the Uninstall image resources.
// For example, headerOf("img2_lg.png") gives the QWidget#m_pTitleWidget rule with
// url(:/Uninstall/Images/img2_lg.png).
QString headerOf(const char* picture)
{
    return QStringLiteral("QWidget#m_pTitleWidget{background-image:url(:/Uninstall/Images/%1);}")
        .arg(QLatin1String(picture));
}

// Returns the first top-level MainWindow that is visible, or null when there is none. Completer
// polls with it, and startup uses it to check that no window outlives RunUninstaller.
MainWindow* shownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(w); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// Clicks Complete once the window shows its completion page; what a user does at the end.
class Completer : public QObject
{
public:
    // A zero-interval timer fires each time the event loop is free, so poll runs while any loop
    // spins, including the one inside RunUninstaller. The timer starts here, so a Completer must
    // exist before that call.
    Completer()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // Text of the completion page's m_pUnInstallLabel at the moment Complete was clicked. It stays
    // empty when that page never showed, which the startup rows write as an empty result.
    QString resultText;

private:
    // Does nothing until a visible MainWindow has UnInstallCompletedPage as the current page of
    // its m_pInstallStackedWidget. It then stops polling, keeps the label text and clicks Complete
    // once.
    void poll()
    {
        MainWindow* window = shownWindow();
        if (!window) {
            return;
        }
        auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("m_pInstallStackedWidget"));
        if (!qobject_cast<UnInstallCompletedPage*>(stack->currentWidget())) {
            return;
        }
        // Stopped before the click, so a later timeout can neither read the page again nor click a
        // second time.
        m_timer.stop();
        resultText = stack->currentWidget()->findChild<QLabel*>(QStringLiteral("m_pUnInstallLabel"))->text();
        stack->currentWidget()->findChild<QPushButton*>(QStringLiteral("m_pCompleteBtn"))->click();
    }
    QTimer m_timer;
};

} // namespace

// QTest runs each test once per row of its _data function, where it has one.
class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void headerAnimation();
    void neutralHeaderChangesOnceAtStart();
    void progressFillsTheBar_data();
    void progressFillsTheBar();
    void progressTextTranslated();
    void cancel_data();
    void cancel();
    void editionStyleSheet_data();
    void editionStyleSheet();
    void titleBarClosesTheWindow();
    void startup_data();
    void startup();
    void translatorsOfTheSystemLanguage_data();
    void translatorsOfTheSystemLanguage();
    void questionsSpeakTheLanguage_data();
    void questionsSpeakTheLanguage();
    void noDarkBandWithoutACompositor_data();
    void noDarkBandWithoutACompositor();
};

// The default Edition gives the branded header, showing img1 on construction. Each onPixChanged
// steps to the next of three pictures and wraps after img3. The page's 1000 ms timer exists but is
// not running while the page is only constructed.
void TestWindow::headerAnimation()
{
    InstallFixture world;
    world.install();
    InstallingPage page;
    QCOMPARE(header(&page), headerOf("img1_lg.png"));
    // Four steps from img1 give img2, img3, then img1 again on the fourth call.
    const char* expected[] = {"img1_lg.png", "img2_lg.png", "img3_lg.png", "img1_lg.png"};
    for (const char* picture : expected) {
        page.onPixChanged();
        QCOMPARE(header(&page), headerOf(picture));
    }
    auto* timer = page.findChild<QTimer*>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isActive());
}

// Edition versionType 1 gives the neutral header with no picture timer at all. Starting the
// uninstall changes the header once, from NeturalImage to NeturalUninstall. The work then runs to
// signalunInstallFinished and removes the registry entry.
void TestWindow::neutralHeaderChangesOnceAtStart()
{
    InstallFixture world;
    Edition e;
    e.versionType = 1;
    world.install(e);
    auto page = std::make_unique<InstallingPage>();
    QCOMPARE(header(page.get()), headerOf("NeturalImage.png"));
    QVERIFY(!page->findChild<QTimer*>());
    QSignalSpy finished(page.get(), &InstallingPage::signalunInstallFinished);
    page->startUnInstall();
    QCOMPARE(header(page.get()), headerOf("NeturalUninstall.png"));
    // Allows up to 20 s for the uninstall work to finish.
    QVERIFY(finished.wait(20000));
    page.reset(); // joins the worker
    // Checked after the page is destroyed, so the worker has been joined and its registry change
    // is done.
    QVERIFY(!RegistryHelper::instance()->isInstalled());
}

// Bar fill in pixels for a bar fixed at 600 px. The rows agree with process per cent of 594 px,
// truncated: 10 gives 59.4, so 59; 60 gives 356.4, so 356; 100 gives 594.
void TestWindow::progressFillsTheBar_data()
{
    QTest::addColumn<int>("process");
    QTest::addColumn<int>("filled");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("10") << 10 << 59;
    QTest::newRow("30") << 30 << 178;
    QTest::newRow("60") << 60 << 356;
    QTest::newRow("100") << 100 << 594;
}

// The page must be shown and exposed so its layout gives the inner frame a real width before it is
// measured. Without a translator the label shows its untranslated key, and only the 100 row emits
// signalInstallFinished.
void TestWindow::progressFillsTheBar()
{
    QFETCH(int, process);
    QFETCH(int, filled);
    InstallingPage page;
    // Fixes the bar's width so the filled widths don't depend on the page's default size.
    page.findChild<QWidget*>(QStringLiteral("m_pWidgetProcessBar"))->setFixedWidth(600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy finished(&page, &InstallingPage::signalInstallFinished);
    page.onProcessInfo(process, QStringLiteral("ignored"), true);
    QCOMPARE(page.findChild<QFrame*>(QStringLiteral("frame"))->width(), filled);
    // Untranslated keys show as they are; the percentage key has no placeholder to fill.
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("m_pInstallProgressLabel"))->text(),
             QStringLiteral("UnloadedYObmaxvEbg(%%RuCBWwqgZlOPBLWi)"));
    // Finished is emitted once, and only when progress reaches 100.
    QCOMPARE(finished.count(), process == 100 ? 1 : 0);
}

// With the English catalogue installed, the label's key becomes a format filled with the
// percentage, so 60 reads Uninstalling(60%). The translator is removed at the end so later tests
// see untranslated keys again.
void TestWindow::progressTextTranslated()
{
    QTranslator english;
    QVERIFY(vistro::test::LoadCatalogue(english, "uninstaller", "en"));
    QCoreApplication::installTranslator(&english);
    InstallingPage page;
    page.onProcessInfo(60, QString(), true);
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("m_pInstallProgressLabel"))->text(),
             QStringLiteral("Uninstalling(60%)"));
    QCoreApplication::removeTranslator(&english);
}

// answer is the button index the scripted modal returns: 0 declines the cancel question and 1
// confirms it.
void TestWindow::cancel_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("declined: progress goes on") << 0;
    QTest::newRow("confirmed: the page freezes") << 1;
}

// ModalScript answers the confirmation without a user. Clicking cancel asks once, with model 3.
// Confirming emits signalCancelInstall and sets the manager's cancelRequested, after which the
// page ignores progress and the bar keeps its width. Declining leaves both untouched, and the next
// progress widens the bar.
void TestWindow::cancel()
{
    QFETCH(int, answer);
    InstallFixture world;
    world.install();
    ModalScript script;
    script.answer(ModalKind::ModalTip, answer);
    InstallingPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy cancelled(&page, &InstallingPage::signalCancelInstall);
    // Sets progress to 30 first, so the bar has a nonzero width to compare with after the click.
    page.onProcessInfo(30, QString(), true);
    page.findChild<QPushButton*>(QStringLiteral("m_pCancleBtn"))->click();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("ConfirmUninstallOemAjtmnj"));
    QCOMPARE(script.shown().first().model, 3);
    // Emitted once on confirm and never on decline, so the count equals the answer.
    QCOMPARE(cancelled.count(), answer);
    QCOMPARE(InstallProcessMgr::instance()->cancelRequested(), answer == 1);

    auto* bar = page.findChild<QFrame*>(QStringLiteral("frame"));
    const int before = bar->width();
    QVERIFY(before > 0);
    // Sent through the manager's signal, the path progress takes to the page during an uninstall,
    // rather than by calling onProcessInfo directly.
    emit InstallProcessMgr::instance()->signalProcess(60, QString(), true);
    QCOMPARE(bar->width() == before, answer == 1);
}

// For each edition, gives the bar colour rule expected in the window's sheet and the completion
// page's header. versionType 2 gets neither: an empty window sheet and an empty header sheet.
void TestWindow::editionStyleSheet_data()
{
    QTest::addColumn<int>("versionType");
    QTest::addColumn<QString>("barColour");
    QTest::addColumn<QString>("completedHeader");
    QTest::newRow("branded") << 0 << "#5864FF" << headerOf("img3_lg.png");
    QTest::newRow("neutral") << 1 << "#4a4f5a" << headerOf("NeturalImage.png");
    QTest::newRow("other edition: none") << 2 << ""
                                         << "";
}

// A MainWindow is frameless and translucent at 744 by 504. It holds the installing page first and
// the completion page second, in a stack with a graphics effect, and carries the edition's bar
// colour in its sheet.
void TestWindow::editionStyleSheet()
{
    QFETCH(int, versionType);
    QFETCH(QString, barColour);
    InstallFixture world;
    Edition e;
    e.versionType = versionType;
    world.install(e);
    MainWindow window;
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window.size(), QSize(744, 504));
    if (barColour.isEmpty()) {
        QVERIFY(window.styleSheet().isEmpty());
    } else {
        QVERIFY(
            window.styleSheet().contains(QStringLiteral("QFrame#frame { background-color: ") + barColour));
    }
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("m_pInstallStackedWidget"));
    QCOMPARE(stack->count(), 2);
    QVERIFY(qobject_cast<InstallingPage*>(stack->currentWidget()));
    QVERIFY(stack->graphicsEffect());
    // QTEST fetches completedHeader from the current row itself, so it needs no QFETCH above.
    QTEST(header(stack->widget(1)), "completedHeader");
}

// Uses a fresh window for each of the two pages, since the click closes the window. The close
// button on either page hides it.
void TestWindow::titleBarClosesTheWindow()
{
    InstallFixture world;
    world.install();
    for (int page = 0; page < 2; ++page) {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("m_pInstallStackedWidget"));
        // Shows page 0 (installing), then page 1 (completed), so each page's own close button is
        // clicked.
        stack->setCurrentIndex(page);
        stack->currentWidget()->findChild<QPushButton*>(QStringLiteral("m_pClosePushbutton"))->click();
        QVERIFY(!window.isVisible());
    }
}

// Rows of the start-up path. exitCode -1 is what RunUninstaller returns when it stops at a dialog
// before the window. removed says whether the program directory is gone afterwards.
void TestWindow::startup_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("clientRunning");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("refuseRemoval");
    QTest::addColumn<QStringList>("dialogs"); // texts of the modal tips, in order
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result"); // what the completion page says; empty: no window
    QTest::addColumn<bool>("removed");

    // Key of the confirmation question, the only dialog shown with model 3.
    const QString confirm = QStringLiteral("DetermineTheUninstalfYANYiIa");
    QTest::newRow("not installed") << false << false << 1 << false
                                   << QStringList{"ThisSoftwareIsNotCurmXqDCfI"} << -1 << "" << false;
    QTest::newRow("client running") << true << true << 1 << false
                                    << QStringList{"TheClientIsRunningPrnptTrdtT"} << -1 << "" << false;
    QTest::newRow("installed, declined")
        << true << false << 0 << false << QStringList{confirm} << -1 << "" << false;
    QTest::newRow("installed, confirmed")
        << true << false << 1 << false << QStringList{confirm} << 0 << "Uninstalled" << true;
    QTest::newRow("confirmed, a file could not be removed")
        << true << false << 1 << true << QStringList{confirm} << kExitUninstallFailed
        << "UninstallIncompleteRunAgain" << false;
}

// Prepares an install, then optionally deletes its registry key or starts a process under the
// client's file name, and runs the whole uninstaller. ModalScript answers its dialogs and
// Completer ends the window, so RunUninstaller returns without a user.
void TestWindow::startup()
{
    QFETCH(bool, installed);
    QFETCH(bool, clientRunning);
    QFETCH(int, answer);
    QFETCH(bool, refuseRemoval);
    QFETCH(QStringList, dialogs);
    QFETCH(QString, result);
    QFETCH(bool, removed);

    InstallFixture world;
    Edition e;
    // The client's program name. The running-client row starts a process with this file name.
    e.program = QStringLiteral("bin/VistroStartupClient");
    world.install(e);
    if (!installed) {
        QVERIFY(RegistryHelper::instance()->deleteKey());
    }
    QProcess client;
    if (clientRunning) {
        const QString copy = world.path(QStringLiteral("running/VistroStartupClient"));
        QDir().mkpath(QFileInfo(copy).path());
        // Copied under the client's name and run for 600 s, so it is still running when
        // RunUninstaller looks.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        client.start(copy, {QStringLiteral("600")});
        QVERIFY(client.waitForStarted());
    }
    // Makes removal refuse libCamwise.so for the failed-removal row and nothing otherwise. It is
    // reset right after the run so the refusal can't reach later rows.
    appinstaller::SetRemovalRefusedForTest(refuseRemoval ? QStringLiteral("libCamwise.so") : QString());

    ModalScript script;
    script.answer(ModalKind::ModalTip, answer);
    // Both must exist before RunUninstaller, which keeps control until the uninstall is over.
    Completer completer;
    const int code = RunUninstaller(*qApp);
    appinstaller::SetRemovalRefusedForTest(QString());
    if (clientRunning) {
        client.kill();
        client.waitForFinished();
    }

    QTEST(code, "exitCode");
    QStringList shown;
    for (const quillet::ShownModal& modal : script.shown()) {
        shown << modal.text;
        // The confirmation question uses model 3, and every other tip uses model 2.
        QCOMPARE(modal.model, modal.text == QLatin1String("DetermineTheUninstalfYANYiIa") ? 3 : 2);
    }
    QCOMPARE(shown, dialogs);
    QCOMPARE(completer.resultText, result);
    QVERIFY(!shownWindow()); // the window went before RunUninstaller returned
    // The program directory is gone exactly when the row says removed. The registry still reports
    // an install only when there was one and removal did not complete.
    QCOMPARE(!QFileInfo::exists(world.programDir), removed);
    QCOMPARE(RegistryHelper::instance()->isInstalled(), installed && !removed);
}

// Chinese for China and for Taiwan both load the zh catalogue. German falls to the English one, in
// which Complete reads Finish.
void TestWindow::translatorsOfTheSystemLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("uninstalled");
    QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << QStringLiteral("已卸载");
    QTest::newRow("Chinese, Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan)
                                     << QStringLiteral("已卸载");
    QTest::newRow("German") << QLocale(QLocale::German) << QStringLiteral("Finish");
    QTest::newRow("English") << QLocale(QLocale::English) << QStringLiteral("Finish");
}

// Builds a program directory holding only the en and zh catalogues from VISTRO_BIN_DIR and points
// the target path at it. The default locale is set to the row's only while installTranslators
// runs. Exactly one translator must end up as a direct child of the application.
void TestWindow::translatorsOfTheSystemLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, uninstalled);
    QTemporaryDir program;
    const QString source = qEnvironmentVariable("VISTRO_BIN_DIR") + QStringLiteral("/translations/");
    QDir().mkpath(program.filePath(QStringLiteral("translations")));
    for (const char* name : {"uninstaller_en.qm", "uninstaller_zh.qm"}) {
        QVERIFY(QFile::copy(source + QLatin1String(name),
                            program.filePath(QStringLiteral("translations/")) + QLatin1String(name)));
    }
    quillet::SetTargetPathForTest(program.path());
    // A default-constructed QLocale is the current default, kept here to be put back.
    const QLocale saved;
    QLocale::setDefault(locale);
    Application::installTranslators(*qApp);
    QLocale::setDefault(saved);
    quillet::SetTargetPathForTest(QString());

    // Only direct children are taken: the translators that installTranslators parented to the
    // application.
    const QList<QTranslator*> installed =
        qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(installed.size(), 1);
    const QString complete = QCoreApplication::translate("UnInstallCompletedUI", "Complete");
    const QString done = QCoreApplication::translate("UnInstallCompletedUI", "Uninstalled");
    // Deleting a QTranslator also removes it from the application, so both translations are read
    // before this.
    qDeleteAll(installed);
    // Chinese rows compare the translation of Uninstalled, and the other rows that of Complete.
    QCOMPARE(locale.language() == QLocale::Chinese ? done : complete, uninstalled);
}

// The dialogs before the window (warning, confirmation) speak the language of the rest: their title
// and buttons too, not only their message.
void TestWindow::questionsSpeakTheLanguage_data()
{
    // texts is the dialog's title followed by each visible button, every part ending in a
    // semicolon.
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("texts"); // title, then the buttons shown
    QTest::newRow("en: not installed") << "en" << false << "Warning;Confirm;";
    QTest::newRow("en: confirmation") << "en" << true << "Information;Cancel;Confirm;";
    QTest::newRow("zh: not installed") << "zh" << false << "警告;确定;";
    QTest::newRow("zh: confirmation") << "zh" << true << "信息;取消;确定;";
}

// Answer 0 ends both rows at the dialog before the window, so RunUninstaller returns -1.
// CModalTipDialog's fixed strings are saved before the run and set back after it, so whatever the
// run puts there doesn't carry into later tests.
void TestWindow::questionsSpeakTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, installed);
    InstallFixture world;
    Edition e;
    e.program = QStringLiteral("bin/VistroLanguageClient");
    world.install(e);
    if (!installed) {
        QVERIFY(RegistryHelper::instance()->deleteKey());
    }
    QTranslator translator;
    QVERIFY(vistro::test::LoadCatalogue(translator, "uninstaller", language));
    QCoreApplication::installTranslator(&translator);
    const QStringList fixedTexts = CModalTipDialog::constStrings();

    ModalScript script;
    script.answer(ModalKind::ModalTip, 0);
    QString seen;
    // Called for each dialog shown, and seen keeps only the last one's texts. That suffices
    // because each row shows one dialog.
    script.onShown([&](QWidget* dialog) {
        seen = dialog->findChild<QLabel*>(QStringLiteral("quilletTipTitle"))->text() + QLatin1Char(';');
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            // isVisibleTo counts the buttons the dialog itself shows, even before it is on screen,
            // and skips those it hides.
            if (b->isVisibleTo(dialog)) {
                seen += b->text() + QLatin1Char(';');
            }
        }
    });
    QCOMPARE(RunUninstaller(*qApp), -1);
    QCoreApplication::removeTranslator(&translator);
    CModalTipDialog::setConstStrings(fixedTexts);
    QTEST(seen, "texts");
}

// Without a compositor (the off-screen platform is such a screen) the shadow margin's clear pixels
// would show as a black band round the panel: the window is cut to its panel, and every pixel left
// is opaque.
void TestWindow::noDarkBandWithoutACompositor_data()
{
    QTest::addColumn<int>("versionType");
    QTest::newRow("branded") << 0;
    QTest::newRow("neutral") << 1;
}

// Requires that window shadows are off on this platform. The window's mask must then be exactly
// the stack's rectangle, and every grabbed pixel inside the mask must have an alpha of at least
// 250.
void TestWindow::noDarkBandWithoutACompositor()
{
    QFETCH(int, versionType);
    QVERIFY(!quillet::WindowShadowsShown());
    InstallFixture world;
    Edition e;
    e.versionType = versionType;
    world.install(e);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage picture = window.grab().toImage();

    const QRect panel =
        window.findChild<QStackedWidget*>(QStringLiteral("m_pInstallStackedWidget"))->geometry();
    const QRegion cut = window.mask();
    QCOMPARE(cut.boundingRect(), panel);
    int clear = 0;
    // Iterating a QRegion gives its rectangles. right() and bottom() are inclusive, hence the <=
    // bounds.
    for (const QRect& r : cut) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                clear += qAlpha(picture.pixel(x, y)) < 250 ? 1 : 0;
            }
        }
    }
    QCOMPARE(clear, 0);
}

VISTRO_TEST_MAIN(TestWindow)
#include "tst_window.moc"
