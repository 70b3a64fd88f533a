// The host's main page: answers to requests raised through the plug-in road, log lines, navigation,
// the stored window state, the exit question, and the update prompt and upgrading page on the
// local update feed.
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCryptographicHash>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "CommonToolsMainPage.h"
#include "CommonToolsTitle.h"
#include "ConfigItemsTree.h"
#include "PluginManager.h"
#include "TabScene.h"
#include "TestMain.h"
#include "UpgradePage.h"
#include "UpgradingPage.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/ErrorInfoMgr.h"
#include "basalt/StateMemoryInterface.h"
#include "basalt/UpgradeManager.h"
#include "gantry/GantryTestControl.h"
#include "keelson/LogTestControl.h"
#include "quillet/CIconTextProgressBar.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CNotificationDlg.h"
#include "quillet/CPopoverDialog.h"
#include "quillet/QuilletTestControl.h"

using namespace commontoolsfw;
using quillet::ModalKind;

// Registers keelson::LogLevel with Qt's meta-type system, which the logLevel column in logs_data
// and its QFETCH need.
Q_DECLARE_METATYPE(keelson::LogLevel)

namespace {

// Says what the requests rows attach as the caller's tip.pWidget: nothing, a new QFrame or a new
// plain QWidget. The data columns carry it as an int.
enum WidgetKind
{
    NoWidget,
    FrameWidget,
    PlainWidget,
};

// Fills in only type, state, title and text, so every other CommonTipInfo field keeps its default.
// Tests that need more fields set them on the returned copy.
CommonTipInfo tipOf(int type, int state, const QString& title, const QString& text)
{
    CommonTipInfo tip;
    tip.iTipType = type;
    tip.iState = state;
    tip.strTitle = title;
    tip.strText = text;
    return tip;
}

// Builds one tree node with one child whose id is ten times the node's. For example, nodeOf(4)
// gives "Node 4" with child 40. The navigation rows count only the top-level nodes, so two such
// nodes give 2 rows.
TabsInfoTree nodeOf(int id)
{
    TabsInfoTree node;
    node.iId = id;
    node.strText = QString("Node %1").arg(id);
    TabsInfo child;
    child.iId = id * 10;
    child.strText = "Child";
    node.vecChildren << child;
    return node;
}

// True while the thread sleeps in the kernel, as one blocked in a join does.
bool threadAsleep(pid_t tid)
{
    // Reads the kernel's per-thread status line for this process. The result is false when the
    // file can't be opened, for example after the thread has ended.
    QFile stat(QString("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself contain ')', so the state letter is found after
    // the last ')'. Two characters on, ") " is skipped: in "1234 (tst) S 1 ...", mid(end + 2, 1)
    // is "S".
    const int end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "S";
}

// Creates the parent folders first; the result of mkpath is not checked. Returns true only when
// the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Counts calls to the restart hook that init installs. init resets it for every test and data row,
// so restartChoices can compare it against its restarts column.
int g_restarts = 0;
void countRestart()
{
    ++g_restarts;
}

// What the page's upgrade pages reported, in order.
struct QuitLog
{
    // The page is also the connection's context object, so the connection goes away when the page
    // is destroyed.
    explicit QuitLog(UpgradingPage* page)
    {
        QObject::connect(page, &UpgradingPage::signalQuit, page,
                         [this](bool reboot, int error) { quits << qMakePair(reboot, error); });
    }
    // Each entry holds one signalQuit's reboot flag and error code, in emission order.
    QList<QPair<bool, int>> quits;
};

} // namespace

// A Qt Test class. Private slots ending in _data supply rows to the slot of the same name, and
// init and cleanup run around every row.
class TestMainPage : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test. The plug-in loaded here serves every test as the sender of
    // requests.
    void initTestCase()
    {
        // The fixture plug-ins are built beside this program.
        quillet::SetTargetPathForTest(QCoreApplication::applicationDirPath());
        QVERIFY(PluginManager::Instance()->loadPlugin("TstGoodPlugin"));
        // dynamic_cast yields null if the loaded plug-in does not implement
        // AbstractBusinessPluginInterface, and the QVERIFY below then stops the whole run.
        m_plugin = dynamic_cast<AbstractBusinessPluginInterface*>(
            PluginManager::Instance()->plugin("TstGoodPlugin"));
        QVERIFY(m_plugin);
    }
    // Clears every path and hook that init pointed at the temporary folder, so nothing that runs
    // after the last test uses the deleted folder.
    void cleanupTestCase()
    {
        quillet::SetTargetPathForTest(QString());
        basalt::test::SetRestartHook(nullptr);
        basalt::test::SetStoreFolder(QString());
        basalt::test::SetProgramFolder(QString());
    }
    // Runs before every test and every data row. A fresh temporary folder means stored window
    // state, configuration and update files from one row never reach the next.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        basalt::test::SetStoreFolder(m_dir->filePath("store"));
        basalt::test::SetProgramFolder(m_dir->filePath("program"));
        basalt::test::SetRestartHook(&countRestart);
        // Installs succeed unless restartChoices asks for a failure.
        basalt::test::FailInstallStep(0);
        // The program folder must exist, because installs put program/Vistro there.
        QDir().mkpath(m_dir->filePath("program"));
        g_restarts = 0;
    }
    // Ends any upgrade a test left running before init replaces the folder it works in.
    void cleanup() { basalt::UpgradeManager::Instance()->cancelUpgrade(true); }

    // Requests travel as a plug-in raises them: its callback, the plug-in manager, the page.
    void requests_data()
    {
        // The columns are: type, a RequestType as an int; widget, a WidgetKind; answer, the
        // scripted reply to a modal tip; result, what onCommonRequest must return; form, one of
        // "modal", "popover", "bar", "note" or "none"; model, the modal's model or the bar's
        // state; and shownText.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<int>("widget");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("shownText");

        // The two rows named as questions share this payload. The "%s" must come through
        // unchanged, so the text is shown and not used as a format.
        const QVariant question = QVariant::fromValue(tipOf(5, 0, "", "Delete %s?"));
        // A confirmed question returns 1 and a refused one returns 0. Every other row expects -1,
        // whatever its scripted answer.
        QTest::newRow("question confirmed")
            << 0 << question << int(NoWidget) << 1 << 1 << "modal" << 3 << "Delete %s?";
        QTest::newRow("question refused")
            << 0 << question << int(NoWidget) << 0 << 0 << "modal" << 3 << "Delete %s?";
        // The row names, taken with the model column, give the mapping: tip state 2 shows model 1,
        // state 4 shows model 4, and the unknown state 9 also falls to 4.
        QTest::newRow("modal tip, error state") << 0 << QVariant::fromValue(tipOf(4, 2, "Title", "Saved"))
                                                << int(NoWidget) << 1 << -1 << "modal" << 1 << "Saved";
        QTest::newRow("modal tip, state 4 information")
            << 0 << QVariant::fromValue(tipOf(4, 4, "Title", "Note")) << int(NoWidget) << 1 << -1 << "modal"
            << 4 << "Note";
        QTest::newRow("modal tip, unknown state") << 0 << QVariant::fromValue(tipOf(4, 9, "T", "x"))
                                                  << int(NoWidget) << 1 << -1 << "modal" << 4 << "x";
        // For the message bar, the model column holds the bar's expected state, 3 here, the same
        // value as the tip's state.
        QTest::newRow("message bar") << 0 << QVariant::fromValue(tipOf(2, 3, "", "Bar text")) << int(NoWidget)
                                     << 0 << -1 << "bar" << 2 << "Bar text";
        // When the caller gives a QFrame, the notification shows that frame. shownText is
        // therefore empty and no label is searched for.
        QTest::newRow("notification with its frame") << 0 << QVariant::fromValue(tipOf(3, 1, "", "Note"))
                                                     << int(FrameWidget) << 0 << -1 << "note" << 0 << "";
        QTest::newRow("notification without widget")
            << 0 << QVariant::fromValue(tipOf(3, 1, "", "Plain note")) << int(NoWidget) << 0 << -1 << "note"
            << 0 << "Plain note";
        QTest::newRow("notification with a non-frame widget")
            << 0 << QVariant::fromValue(tipOf(3, 1, "", "Odd note")) << int(PlainWidget) << 0 << -1 << "note"
            << 0 << "Odd note";
        // Empty title and text: the popover's first label must read empty.
        QTest::newRow("popover, text only") << 0 << QVariant::fromValue(tipOf(6, 0, "", "")) << int(NoWidget)
                                            << 0 << -1 << "popover" << 0 << "";
        // Type 1 shows nothing, even though a scripted answer of 1 is ready.
        QTest::newRow("tip type 1 shows nothing") << 0 << QVariant::fromValue(tipOf(1, 0, "", "x"))
                                                  << int(NoWidget) << 1 << -1 << "none" << 0 << "";
        // A payload that holds no CommonTipInfo shows nothing and returns -1.
        QTest::newRow("tip payload not a tip")
            << 0 << QVariant("text") << int(NoWidget) << 1 << -1 << "none" << 0 << "";
        // Request type 3 with a plain string in place of the expected value.
        QTest::newRow("tabs payload not tabs")
            << 3 << QVariant("text") << int(NoWidget) << 1 << -1 << "none" << 0 << "";
        // A valid tip sent with request type 9 is still ignored.
        QTest::newRow("unknown request type") << 9 << QVariant::fromValue(tipOf(5, 0, "", "q"))
                                              << int(NoWidget) << 1 << -1 << "none" << 0 << "";
    }
    void requests()
    {
        QFETCH(int, type);
        QFETCH(QVariant, payload);
        QFETCH(int, widget);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(QString, form);
        QFETCH(int, model);
        QFETCH(QString, shownText);

        CommonToolsMainPage page;
        // Gives the page the plug-in's widget as its content area. messageBarFollowsThePage
        // positions the bar from this widget.
        page.setPluginWidget(m_plugin->getWidget());
        page.setGeometry(50, 50, 900, 600);
        page.show();
        // QPointer turns null if anything else deletes the widget. The guard's delete then acts on
        // a null pointer, which does nothing.
        QPointer<QWidget> callerWidget;
        // The caller's widget is the test's to free, whatever the request did with it.
        const auto freeCaller = qScopeGuard([&callerWidget] { delete callerWidget.data(); });
        // The widget can only be put into a copy of the tip, so the payload is rebuilt around that
        // copy.
        if (widget != NoWidget) {
            CommonTipInfo tip = payload.value<CommonTipInfo>();
            tip.pWidget = widget == FrameWidget ? new QFrame : new QWidget;
            callerWidget = tip.pWidget;
            payload = QVariant::fromValue(tip);
        }
        // Replies to any ModalTip with the row's answer and records every modal that is shown.
        quillet::ModalScript script;
        script.answer(ModalKind::ModalTip, answer);
        QString popoverText;
        // Captures the first label of each dialog as it appears; only the popover rows compare the
        // captured text.
        script.onShown([&](QWidget* dialog) {
            if (QLabel* label = dialog->findChild<QLabel*>()) {
                popoverText = label->text();
            }
        });

        // The request enters through the plug-in, as a real plug-in would raise it, not through
        // the page directly.
        QCOMPARE(m_plugin->onCommonRequest(static_cast<RequestType>(type), payload), result);

        const QList<quillet::ShownModal> shown = script.shown();
        // The modal and popover forms each need exactly one recorded modal of the matching kind.
        // Every other form needs none.
        if (form == "modal") {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, ModalKind::ModalTip);
            QCOMPARE(shown[0].model, model);
            QCOMPARE(shown[0].text, shownText);
        } else if (form == "popover") {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, ModalKind::Popover);
            QCOMPARE(popoverText, shownText);
        } else {
            QVERIFY(shown.isEmpty());
        }
        if (form == "bar") {
            QVERIFY(page.messageBar() && page.messageBar()->isVisible());
            QCOMPARE(page.messageBar()->msgText(), shownText);
            QCOMPARE(page.messageBar()->state(), model);
            // The bar keeps a fixed 320 by 48 size, whatever its text.
            QCOMPARE(page.messageBar()->size(), QSize(320, 48));
        } else {
            // No bar object is created at all for the other forms, not just a hidden one.
            QVERIFY(!page.messageBar());
        }
        // The label search runs only when a text is expected. In the frame row the card shows the
        // caller's own frame.
        if (form == "note") {
            QVERIFY(page.notification() && page.notification()->isVisible());
            QCOMPARE(page.notification()->noteCount(), 1);
            if (!shownText.isEmpty()) {
                bool found = false;
                for (QLabel* label : page.notification()->findChildren<QLabel*>()) {
                    found = found || label->text() == shownText;
                }
                QVERIFY(found);
            }
        } else {
            QVERIFY(!page.notification());
        }
        // The plain widget was not taken by the card, so it is freed here. The QPointer then turns
        // null, and the scope guard has nothing left to delete.
        if (widget == PlainWidget) {
            QVERIFY(callerWidget); // not taken by the card: still the caller's
            delete callerWidget.data();
        }
    }

    // The content of a popover is the caller's: shown inside it, handed back afterwards.
    void popoverKeepsCallersContent()
    {
        CommonToolsMainPage page;
        page.show();
        // The anchor is a child of the page, so a popover left parented to it would show up in the
        // check at the end.
        QWidget anchor(&page);
        // The content's parent before the request. The content must be back under it once the
        // request returns.
        QWidget owner;
        QPointer<QLabel> content = new QLabel("Content", &owner);
        content->resize(120, 60);
        CommonTipInfo tip = tipOf(6, 0, "", "unused");
        tip.pWidget = &anchor;
        tip.pContentWidget = content;
        tip.iDirection = 3;
        quillet::ModalScript script;
        // Stays at -1 if no popover is ever shown.
        int popoverHeight = -1;
        QWidget* shownContent = nullptr;
        script.onShown([&](QWidget* dialog) {
            popoverHeight = dialog->height();
            // static_cast is used because the row's only modal is a popover, which the checks
            // below require to be a CPopoverDialog.
            shownContent = static_cast<quillet::CPopoverDialog*>(dialog)->contentWnd();
        });
        QCOMPARE(m_plugin->onCommonRequest(RequestShowTip, QVariant::fromValue(tip)), -1);
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].model, 3);
        QCOMPARE(shownContent, content.data());
        // The popover is 100 high even though its content is 60 high.
        QCOMPARE(popoverHeight, 100);
        QVERIFY(content);
        QCOMPARE(content->parentWidget(), &owner);
        // No dialog remains under the anchor once the request has returned.
        QVERIFY(anchor.findChildren<QDialog*>().isEmpty());
    }

    void messageBarFollowsThePage()
    {
        CommonToolsMainPage page;
        page.setPluginWidget(m_plugin->getWidget());
        page.setGeometry(40, 30, 900, 600);
        page.show();
        // mapToGlobal is used for the expected position, so the window must be placed on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        m_plugin->onCommonRequest(RequestShowTip, QVariant::fromValue(tipOf(2, 1, "", "Moved")));
        // Centres the 320-wide bar over the plug-in area, 8 px below the title bar. For a plug-in
        // area at x 200 that is 700 wide, the bar's left edge is at 200 + 350 - 160 = 390 in page
        // coordinates.
        auto expected = [&page] {
            QWidget* plugin = page.pluginWidget();
            return page.mapToGlobal(
                QPoint(plugin->x() + plugin->width() / 2 - 320 / 2, page.title()->height() + 8));
        };
        QCOMPARE(page.messageBar()->pos(), expected());
        page.move(140, 60);
        // Moves go through the window system, so the position is polled rather than read once.
        QTRY_COMPARE(page.messageBar()->pos(), expected());
        // A new size re-lays the plug-in area after the page's own events: the bar follows it.
        page.resize(700, 500);
        QTRY_COMPARE(page.messageBar()->pos(), expected());
        // Called by name as a slot. invokeMethod returns false if no such method exists.
        QVERIFY(QMetaObject::invokeMethod(&page, "onShowMaxOrNormal")); // maximised
        QTRY_COMPARE(page.messageBar()->pos(), expected());
        QVERIFY(QMetaObject::invokeMethod(&page, "onShowMaxOrNormal")); // and back
        QTRY_COMPARE(page.messageBar()->pos(), expected());
    }

    // Dragging the title bar of a maximised page takes it back to its normal size under the pointer
    // (moved at full size it hung off the screen, still showing the restore button).
    void draggingAMaximisedPageRestoresIt()
    {
        CommonToolsMainPage page;
        const QRect normal(40, 30, 700, 500);
        page.setGeometry(normal);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(QMetaObject::invokeMethod(&page, "onShowMaxOrNormal"));
        // The maximised page must fill exactly this available area, so the screen's available area
        // is the reference for the checks.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(page.geometry(), screen);
        CommonToolsTitle* title = page.title();
        // The grip sits three quarters of the way across the title and 20 px down. Restoring must
        // keep the pointer at that same share of the now narrower width.
        const QPoint grip(title->width() * 3 / 4, 20);
        // Press and release carry LeftButton as the button. A move carries NoButton, with the held
        // buttons passed separately as Qt mouse events expect.
        auto send = [title](QEvent::Type type, Qt::MouseButtons buttons, QPoint at) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, title->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(title, &event);
        };
        // Taken while the page is still maximised. The restored page must line up with this point
        // plus the 10 px move.
        const QPoint pressedAt = title->mapToGlobal(grip);
        send(QEvent::MouseButtonPress, Qt::LeftButton, grip);
        send(QEvent::MouseMove, Qt::LeftButton, grip + QPoint(10, 40));
        // The restore may finish after the move event returns, so the size is polled.
        QTRY_COMPARE(page.size(), normal.size());
        // The title's button named m_pMaxBtn must still exist once the page is restored.
        QVERIFY(page.findChild<QToolButton*>("m_pMaxBtn"));
        // The pointer holds the title at the same share of its width, 40 px lower.
        QCOMPARE(page.y(), screen.y() + 40);
        // The right side is the grip's global x after the move. Two pixels of slack allow for
        // integer rounding: with a 700 px normal width, page.x() + 525 must land within 2 px of
        // pressedAt.x() + 10.
        QVERIFY2(qAbs(page.x() + normal.width() * 3 / 4 - (pressedAt.x() + 10)) <= 2,
                 qPrintable(QString::number(page.x())));
        // Ends the drag so no press stays pending on the title.
        send(QEvent::MouseButtonRelease, Qt::NoButton, grip);
    }

    void logs_data()
    {
        // level is the CommonLogInfo level sent. written says whether a record must appear.
        // logLevel, line and logged are the record's expected level, line field and message.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("written");
        QTest::addColumn<keelson::LogLevel>("logLevel");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("logged");
        // Each level from 1 to 5 maps to its own LogLevel and its own line value in the page's
        // source.
        QTest::newRow("1 operation") << 1 << "op" << true << keelson::LogLevel::Operate << 591 << "op";
        QTest::newRow("2 information") << 2 << "info" << true << keelson::LogLevel::Info << 594 << "info";
        QTest::newRow("3 debug") << 3 << "dbg" << true << keelson::LogLevel::Debug << 597 << "dbg";
        QTest::newRow("4 warning") << 4 << "warn" << true << keelson::LogLevel::Warn << 600 << "warn";
        // Printf-style directives come out literally, so the text is never used as a format
        // string.
        QTest::newRow("5 error, printf directives literal")
            << 5 << "50%s done %d %n" << true << keelson::LogLevel::Error << 603 << "50%s done %d %n";
        QTest::newRow("7 writes nothing") << 7 << "never" << false << keelson::LogLevel::Info << 0 << "";
        // Levels outside 1 to 5 write nothing, and the request still returns -1.
        QTest::newRow("0 writes nothing") << 0 << "never" << false << keelson::LogLevel::Info << 0 << "";
        // 4094 ASCII bytes and a two-byte character: the cut falls before the character.
        QTest::newRow("cut at a character boundary")
            << 2 << QString(4094, 'a') + QString::fromUtf8("\xc3\xa9xyz") << true << keelson::LogLevel::Info
            << 594 << QString(4094, 'a');
        // 4093 + 2 = 4095 bytes, exactly the limit, so the text is kept whole, last character
        // included.
        QTest::newRow("exactly 4095 bytes kept")
            << 2 << QString(4093, 'b') + QString::fromUtf8("\xc3\xa9") << true << keelson::LogLevel::Info
            << 594 << QString(4093, 'b') + QString::fromUtf8("\xc3\xa9");
    }
    void logs()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(bool, written);
        QFETCH(keelson::LogLevel, logLevel);
        QFETCH(int, line);
        QFETCH(QString, logged);

        CommonToolsMainPage page;
        // Collects the log records written while it exists, so only this request's records are
        // seen.
        keelson::LogCapture capture;
        CommonLogInfo info;
        info.iLevel = level;
        info.strText = text;
        QCOMPARE(m_plugin->onCommonRequest(RequestPrintLog, QVariant::fromValue(info)), -1);
        const std::vector<keelson::LogRecord> records = capture.records();
        if (!written) {
            // On failure, the message shows what was written.
            QVERIFY2(records.empty(), capture.dump().c_str());
            return;
        }
        QCOMPARE(int(records.size()), 1);
        QCOMPARE(records[0].level, logLevel);
        QCOMPARE(QString::fromStdString(records[0].message), logged);
        QCOMPARE(records[0].line, line);
        // The record must name the page's source file, not the plug-in's, so the page writes it.
        QVERIFY(QString::fromStdString(records[0].file).endsWith("CommonToolsMainPage.cpp"));
    }

    // Tabs and tree items are taken only after their navigation was chosen.
    void navigation_data()
    {
        QTest::addColumn<QVariant>("navigation");
        QTest::addColumn<bool>("tabBar");
        QTest::addColumn<bool>("tree");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("treeRows");
        // An invalid QVariant skips the navigation request entirely, so the page stays on its
        // default.
        QTest::newRow("none chosen") << QVariant() << false << false << 0 << 0;
        QTest::newRow("1 top tabs") << QVariant::fromValue(NavigationTopTabs) << true << false << 2 << 0;
        QTest::newRow("2 left tree") << QVariant::fromValue(NavigationLeftTree) << false << true << 0 << 2;
        // Any value other than the two named types hides both the tab bar and the tree.
        QTest::newRow("other value hides both")
            << QVariant::fromValue(static_cast<NavigationType>(3)) << false << false << 0 << 0;
        QTest::newRow("payload not a navigation type") << QVariant("x") << false << false << 0 << 0;
    }
    // Two tabs and two tree nodes are sent in every row. The row's navigation decides which of
    // them the page takes.
    void navigation()
    {
        QFETCH(QVariant, navigation);
        QFETCH(bool, tabBar);
        QFETCH(bool, tree);
        QFETCH(int, tabs);
        QFETCH(int, treeRows);

        CommonToolsMainPage page;
        page.resize(900, 600);
        page.show();
        if (navigation.isValid()) {
            QCOMPARE(m_plugin->onCommonRequest(RequestNavigationType, navigation), -1);
        }
        TabsInfo tab;
        tab.strText = "Tab";
        tab.strPluginName = "TstGoodPlugin";
        QCOMPARE(m_plugin->onCommonRequest(RequestTopTabs, QVariant::fromValue(QVector<TabsInfo>{tab, tab})),
                 -1);
        // Each node carries one child, yet rowCount counts only the two top-level rows.
        QCOMPARE(m_plugin->onCommonRequest(RequestTreeItems,
                                           QVariant::fromValue(QVector<TabsInfoTree>{nodeOf(1), nodeOf(2)})),
                 -1);

        QCOMPARE(page.title()->isTopTabBarVisible(), tabBar);
        QCOMPARE(page.configItemsTree() && page.configItemsTree()->isVisible(), tree);
        // The tab scene or the tree may not exist when unused, in which case the count is 0.
        QCOMPARE(page.title()->tabScene() ? page.title()->tabScene()->Count() : 0, tabs);
        QCOMPARE(page.configItemsTree() ? page.configItemsTree()->model()->rowCount() : 0, treeRows);
        if (tree) {
            // The tree is 200 px wide and is a direct child of the page.
            QCOMPARE(page.configItemsTree()->width(), 200);
            QCOMPARE(page.configItemsTree()->parentWidget(), &page);
            // Switching to tabs hides the tree and drops later tree items.
            m_plugin->onCommonRequest(RequestNavigationType, QVariant::fromValue(NavigationTopTabs));
            QVERIFY(!page.configItemsTree()->isVisible());
            QVERIFY(page.title()->isTopTabBarVisible());
        }
    }

    // tabChangedCount and lastTab are properties the fixture plug-in exposes on its QObject. They
    // record each tab change the host passes on.
    void treeSelectionReachesThePlugin()
    {
        CommonToolsMainPage page;
        page.show();
        m_plugin->onCommonRequest(RequestNavigationType, QVariant::fromValue(NavigationLeftTree));
        TabsInfoTree node = nodeOf(4);
        node.strPluginName = "TstGoodPlugin";
        m_plugin->onCommonRequest(RequestTreeItems, QVariant::fromValue(QVector<TabsInfoTree>{node}));
        QObject* root = dynamic_cast<QObject*>(m_plugin);
        const int before = root->property("tabChangedCount").toInt();
        // Emitting the signal directly stands in for a user's click on the node.
        emit page.configItemsTree()->signalNodeClicked(node);
        QCOMPARE(root->property("tabChangedCount").toInt(), before + 1);
        // The clicked node reaches the plug-in as a TabsInfo that carries the node's id of 4.
        QCOMPARE(root->property("lastTab").value<TabsInfo>().iId, 4);
    }

    void windowState_data()
    {
        QTest::addColumn<QVariantList>("stored"); // x, y, width, height, maximised; empty: nothing stored
        QTest::addColumn<QString>("expected");    // "start", "stored" or "maximised"
        QTest::newRow("nothing stored") << QVariantList() << "start";
        // The maximised flag is stored as unsigned, as 0u or 1u, and is written at key 5.
        QTest::newRow("normal") << QVariantList{100, 50, 640, 400, 0u} << "stored";
        QTest::newRow("maximised ignores the rectangle")
            << QVariantList{100, 50, 640, 400, 1u} << "maximised";
        // A stored width of 0 is rejected even when the maximised flag is 1, so the page keeps the
        // geometry it was given.
        QTest::newRow("width 0 restores nothing") << QVariantList{100, 50, 0, 400, 1u} << "start";
        QTest::newRow("height -1 restores nothing") << QVariantList{100, 50, 640, -1, 0u} << "start";
        // At 9000,9000 the rectangle is on no screen, so it is not restored.
        QTest::newRow("on no screen any more") << QVariantList{9000, 9000, 640, 400, 0u} << "start";
    }
    void windowState()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QString, expected);
        if (!stored.isEmpty()) {
            // Keys 0 to 3 hold x, y, width and height, and key 5 the maximised flag. They are
            // written under the page's name, in the store folder that init set.
            basalt::StateMemoryInterface record({0, 1, 2, 3, 4, 5}, "CommonToolsMainPage");
            for (int key : {0, 1, 2, 3}) {
                QVERIFY(record.addData(key, stored[key]));
            }
            QVERIFY(record.addData(5, stored[4]));
        }
        const QRect start(20, 10, 700, 500);
        QRect shown;
        {
            CommonToolsMainPage page;
            page.setGeometry(start);
            page.show();
            shown = page.geometry();
        }
        if (expected == "start") {
            QCOMPARE(shown, start);
        } else if (expected == "stored") {
            QCOMPARE(shown,
                     QRect(stored[0].toInt(), stored[1].toInt(), stored[2].toInt(), stored[3].toInt()));
        } else {
            QCOMPARE(shown, QGuiApplication::primaryScreen()->availableGeometry());
        }
        // What the page stored at destruction is what the next page shows.
        CommonToolsMainPage next;
        next.setGeometry(1, 1, 300, 200);
        next.show();
        QCOMPARE(next.geometry(), shown);
    }

    // A rectangle stored on a larger screen comes back inside the screen that shows its title strip.
    void storedRectangleFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        // Rows are built from the primary screen's available area at run time, so they hold on any
        // screen size.
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("larger than the screen")
            << QRect(a.x() - 50, a.y() + 10, a.width() + 400, a.height() + 300) << a;
        // The rectangle moves left until its right edge meets the screen's. On an area of
        // 0,0,1920,1040: x 1719 and width 500 overhang, so the expected x is 1919 + 1 - 500 =
        // 1420.
        QTest::newRow("title buttons off the right edge") << QRect(a.right() - 200, a.y() + 20, 500, 300)
                                                          << QRect(a.right() + 1 - 500, a.y() + 20, 500, 300);
        // The rectangle moves up to the screen's bottom. On an area of 0,0,1920,1040: y 939 with
        // height 300 overhangs, so the expected y is 1040 - 300 = 740.
        QTest::newRow("bottom below the screen") << QRect(a.x() + 30, a.bottom() - 100, 500, 300)
                                                 << QRect(a.x() + 30, a.bottom() + 1 - 300, 500, 300);
    }
    void storedRectangleFitsTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        basalt::StateMemoryInterface record({0, 1, 2, 3, 4, 5}, "CommonToolsMainPage");
        const QVariantList values{stored.x(), stored.y(), stored.width(), stored.height()};
        for (int key : {0, 1, 2, 3}) {
            QVERIFY(record.addData(key, values[key]));
        }
        // Not maximised, so the rectangle itself is what is restored.
        QVERIFY(record.addData(5, 0u));
        CommonToolsMainPage page;
        // The stored rectangle wins over the geometry given before show().
        page.setGeometry(20, 10, 300, 200);
        page.show();
        QCOMPARE(page.geometry(), expected);
    }

    // The same question whichever way the page is closed: the title bar's x, a close() (what the
    // window manager's close and Alt+F4 come to) and a bare close event; only a confirmation closes.
    void exitQuestion_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        // addRow formats row names such as "title confirmed" and "event cancelled". Each way gets
        // one confirmed row and one cancelled row.
        for (const char* way : {"title", "close", "event"}) {
            QTest::addRow("%s confirmed", way) << way << 1 << true;
            QTest::addRow("%s cancelled", way) << way << 0 << false;
        }
    }
    void exitQuestion()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        CommonToolsMainPage page;
        page.show();
        quillet::ModalScript script;
        script.answer(ModalKind::ModalTip, answer);
        if (way == "title") {
            // The same signal the title bar's close button raises.
            emit page.title()->signalCloseApp();
        } else if (way == "close") {
            // close() returns whether the window really closed, which must match the answer.
            QCOMPARE(page.window()->close(), closed);
        } else {
            // A QCloseEvent starts out accepted, so a refusal shows up only if the page ignores
            // it.
            QCloseEvent event;
            QApplication::sendEvent(&page, &event);
            QCOMPARE(event.isAccepted(), closed);
        }
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown()[0].model, 3);
        // The question's text is compared as the exact key shown when no catalogue is loaded.
        QCOMPARE(script.shown()[0].text, QString("ConfirmSoftwareExitFBlNVvTo"));
        // Sending a close event by hand does not hide the page, so visibility is checked only for
        // the other two ways.
        if (way != "event") {
            QCOMPARE(!page.isVisible(), closed);
        }
    }

    // A message bar or a notice the user has yet to close reads in the language the user switches to,
    // and as before once switched back; a caller's own text stays as the caller gave it.
    void hostTipsFollowALanguageSwitch_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Types 2 (bar) and 3 (notice) each get a row with a code-driven message and a row with
        // caller text.
        for (const auto& [name, type] : {std::pair("bar", 2), {"notice", 3}}) {
            // An empty text, so the shown message must come from the error code.
            QTest::addRow("%s, a code's message", name) << type << int(basalt::ErrorWrongPassword) << "";
            QTest::addRow("%s, the caller's own text", name)
                << type << int(basalt::ErrorNone) << "Saved to the card";
        }
    }
    void hostTipsFollowALanguageSwitch()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The catalogues the build made.
        basalt::test::SetProgramFolder(qEnvironmentVariable("VISTRO_BIN_DIR"));
        basalt::AppConfig& config = *basalt::AppConfig::Instance();
        // Back to the test's own program folder, which has no catalogues: the keys again.
        const auto english = qScopeGuard([this, &config] {
            basalt::test::SetProgramFolder(m_dir->filePath("program"));
            (void)config.changeLanguage(basalt::LanguageEnglish);
            QCoreApplication::processEvents();
        });
        QVERIFY(config.changeLanguage(basalt::LanguageEnglish));
        CommonToolsMainPage page;
        page.setGeometry(50, 50, 900, 600);
        page.show();
        CommonTipInfo tip = tipOf(type, 2, "", text);
        tip.iCode = code;
        tip.iSubCode = 2; // the attempts left
        // Closable and not auto-disappearing, so the tip is still on screen through both language
        // switches.
        tip.bCloseEnable = true;
        tip.bAutoDisappear = false;
        page.showTip(QVariant::fromValue(tip));
        // Reads the bar's text, or the text of the one notification label named hostNoteText. It
        // is empty when nothing, or more than one such label, is shown.
        const auto shown = [&page, type]() -> QString {
            if (type == 2) {
                return page.messageBar() && page.messageBar()->isVisible() ? page.messageBar()->msgText()
                                                                           : QString();
            }
            const QList<QLabel*> labels = page.notification()
                                              ? page.notification()->findChildren<QLabel*>("hostNoteText")
                                              : QList<QLabel*>();
            return labels.size() == 1 ? labels.first()->text() : QString();
        };
        const QString inEnglish = shown();
        const char* key = "Wrong user name or password. %1 attempt(s) left.";
        // The key with %1 replaced by the sub-code: "Wrong user name or password. 2 attempt(s)
        // left.".
        QCOMPARE(inEnglish, text.isEmpty() ? QString(key).arg(2) : text);

        QVERIFY(config.changeLanguage(basalt::LanguageSimplifiedChinese));
        QCoreApplication::processEvents(); // the language-change events
        // The expected Chinese comes from the same translation context the page uses.
        const QString chinese = QCoreApplication::translate("basalt::ErrorInfoMgr", key).arg(2);
        // Without a loaded catalogue, translate would return the key itself and the next
        // comparison would prove nothing.
        QVERIFY(chinese != QString(key).arg(2));
        QCOMPARE(shown(), text.isEmpty() ? chinese : text);
        QVERIFY(config.changeLanguage(basalt::LanguageEnglish));
        QCoreApplication::processEvents();
        // Switching back must restore the exact first text, not merely some English.
        QCOMPARE(shown(), inEnglish);
    }

    void neutralTitleSurvivesRetranslate_data()
    {
        // The edition number is written as App/AppType before the page is built. Each row gives
        // the window title that edition must show.
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("title");
        QTest::newRow("brand") << 0 << "Vistro";
        QTest::newRow("neutral") << 1 << "Camlet";
    }
    void neutralTitleSurvivesRetranslate()
    {
        QFETCH(int, edition);
        QFETCH(QString, title);
        // Written to the store folder's AppConfig.ini before the page exists, so the page starts
        // in that edition.
        setEdition(edition);
        CommonToolsMainPage page;
        QCOMPARE(page.windowTitle(), title);
        // Retranslating must keep the edition's title rather than reset it.
        page.retranslate();
        QCOMPARE(page.windowTitle(), title);
        QVERIFY(page.styleSheet().startsWith("font-family: "));
        QVERIFY(page.windowFlags() & Qt::FramelessWindowHint);
        // Puts the edition back to 0 for any page built later in this test.
        setEdition(0);
    }

    // Update modes on the local feed, from the report to the end of the wait.
    void upgradeModes_data()
    {
        // mode goes into the feed's manifest. action is what the prompt's user does. promptShown
        // and skipShown are the expected visibility of the prompt and of its skip and postpone
        // buttons.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("promptShown");
        QTest::addColumn<bool>("skipShown");
        QTest::addColumn<QString>("tipText"); // failure tip after the wait; empty: none
        QTest::newRow("0 postponed") << 0 << "postpone" << true << true << "";
        QTest::newRow("0 skipped") << 0 << "skip" << true << true << "";
        QTest::newRow("0 closed") << 0 << "close" << true << true << "";
        QTest::newRow("1 updated and restarted later") << 1 << "update" << true << false << "";
        // The package is removed after the report but before the update click, so the download
        // fails and a failure tip must follow.
        QTest::newRow("1 download fails") << 1 << "update-missing" << true << false << "NetworkAnomalies";
        // Mode 2 shows no prompt and goes straight to the upgrading page.
        QTest::newRow("2 silent") << 2 << "" << false << false << "";
    }
    void upgradeModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, action);
        QFETCH(bool, promptShown);
        QFETCH(bool, skipShown);
        QFETCH(QString, tipText);

        makeFeed("9.0.0.0", mode);
        basalt::UpgradeManager* manager = basalt::UpgradeManager::Instance();
        // The manager must first know of the newer feed version, or the report below would have
        // nothing to offer.
        QVERIFY(manager->needUpgrade(false));
        CommonToolsMainPage page;
        page.resize(900, 600);
        page.show();
        quillet::ModalScript script;

        bool acted = false;
        // The zero timer fires inside the wait that the report at the emit below starts, while
        // that emit has not yet returned. The prompt can only be driven from here.
        QTimer::singleShot(0, this, [&] {
            // Silent mode shows no prompt, so there is nothing to drive.
            if (!promptShown) {
                return;
            }
            UpgradePage* prompt = page.upgradePage();
            QVERIFY(prompt && prompt->isVisible());
            QVERIFY(page.isWaitingForUpgrade());
            QCOMPARE(prompt->findChild<QLabel*>("updateInfoLabel")->text(),
                     QString("NewVersionFoundNewUpMCqhxxtG9.0.0.0"));
            QCOMPARE(prompt->findChild<QLabel*>("updateContentLabel")->text(), QString("Faster previews."));
            QCOMPARE(prompt->findChild<QPushButton*>("skipVersionBtn")->isVisible(), skipShown);
            QCOMPARE(prompt->findChild<QPushButton*>("cancelBtn")->isVisible(), skipShown);
            // The prompt is centred in the 900 by 600 page: a 400 by 230 prompt sits at 250,185.
            QCOMPARE(prompt->pos(), QPoint((900 - 400) / 2, (600 - 230) / 2));
            // A repeated report while the prompt waits is not a second wait.
            emit manager->signalNeedUpgrade(true);
            QVERIFY(page.isWaitingForUpgrade());
            acted = true;
            if (action == "postpone") {
                prompt->findChild<QPushButton*>("cancelBtn")->click();
            } else if (action == "skip") {
                prompt->findChild<QPushButton*>("skipVersionBtn")->click();
            } else if (action == "close") {
                prompt->findChild<QPushButton*>("closeBtn")->click();
            } else {
                if (action == "update-missing") {
                    // Removing the package makes the download fail, which the failure tip row then
                    // expects.
                    QFile::remove(m_dir->filePath("feed/update.tar.gz"));
                }
                prompt->findChild<QPushButton*>("updateBtn")->click();
                // After the update click the prompt hides, and its upgrading page takes over.
                QVERIFY(!prompt->isVisible());
                if (action == "update") {
                    QPushButton* later = prompt->upgradingPage()->findChild<QPushButton*>("rebootLaterBtn");
                    // The restart buttons appear only once the download and install have finished,
                    // so they are polled.
                    QTRY_VERIFY(later->isVisible());
                    later->click();
                }
            }
        });
        // Does not return until the page's wait is over, whether the prompt was answered or the
        // silent upgrade began.
        emit manager->signalNeedUpgrade(true);
        // The wait has ended: everything below runs after the nested loop returned.
        QVERIFY(!page.isWaitingForUpgrade());
        QCOMPARE(page.upgradePage() != nullptr, true);
        if (!promptShown) {
            QVERIFY(!acted);
            QVERIFY(!page.upgradePage()->isVisible());
            UpgradingPage* upgrading = page.upgradePage()->upgradingPage();
            // In silent mode, the upgrading page runs to its end on its own and offers the restart
            // buttons.
            QTRY_VERIFY(upgrading->isFinished());
            QVERIFY(upgrading->isVisible());
            QVERIFY(upgrading->findChild<QPushButton*>("rebootNowBtn")->isVisible());
            return;
        }
        QVERIFY(acted);
        QVERIFY(!page.upgradePage()->isVisible());
        if (action == "skip") {
            // Skipping records the version so it is not offered again.
            QCOMPARE(basalt::AppConfig::Instance()->ignoredVersion(), QString("9.0.0.0"));
        }
        if (action == "update") {
            // Choosing to restart later still installs the new program file.
            QVERIFY(QFile::exists(m_dir->filePath("program/Vistro")));
        }
        const QList<quillet::ShownModal> shown = script.shown();
        if (tipText.isEmpty()) {
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(shown.size(), 1);
            // The failure tip uses the key DownloadFailed as its title.
            QCOMPARE(shown[0].title, QString("DownloadFailed"));
            QCOMPARE(shown[0].text, tipText);
        }
    }

    // Mandatory mode: closing asks first; a refusal brings the prompt back unchanged.
    void mandatoryCloseAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("refused") << 0;
        QTest::newRow("confirmed") << 1;
    }
    void mandatoryCloseAsks()
    {
        QFETCH(int, answer);
        UpgradePage prompt;
        QSignalSpy quits(&prompt, &UpgradePage::signalQuit);
        // Mode 1 with notes. The close button must ask first, and skip must stay hidden.
        prompt.setNewVersionInfo("9.0.0.0", "Notes", 1);
        prompt.show();
        gantry::TipScript tips;
        tips.answer(answer);
        prompt.findChild<QPushButton*>("closeBtn")->click();
        QCOMPARE(tips.shown().size(), 1);
        // The question shown on close uses picture 4.
        QCOMPARE(tips.shown()[0].picture, 4);
        QCOMPARE(prompt.isVisible(), answer != 1);
        if (answer == 1) {
            QCOMPARE(quits.size(), 1);
            // A confirmed close quits with reboot true and error 0.
            QCOMPARE(quits[0][0].toBool(), true);
            QCOMPARE(quits[0][1].toInt(), 0);
        } else {
            QVERIFY(quits.isEmpty());
            QVERIFY(prompt.findChild<QPushButton*>("skipVersionBtn")->isHidden());
        }
        // A later optional report offers skip and postpone again.
        prompt.setNewVersionInfo("9.0.0.1", "Notes", 0);
        QVERIFY(!prompt.findChild<QPushButton*>("skipVersionBtn")->isHidden());
        QVERIFY(!prompt.findChild<QPushButton*>("cancelBtn")->isHidden());
    }

    // The upgrading page's reactions to the manager's reports, driven directly.
    void upgradingReactions_data()
    {
        // script steps are split on ';' and their words on ' '. "end a b" sends success when a is
        // "1", with error code b.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("percent"); // -1: not checked
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("restartButtons");
        QTest::addColumn<QString>("quits"); // "reboot,error;..."
        // The shown percentage drops the fraction: 0.999 gives 99, where rounding 99.9 would give
        // 100.
        QTest::newRow("0.999 shows 99") << "start;progress 0.999" << 99 << true << false << "";
        QTest::newRow("1.0 shows 100") << "start;progress 1.0" << 100 << true << false << "";
        QTest::newRow("success shows the restart buttons") << "start;end 1 0" << -1 << true << true << "";
        // A failed end with error -1 hides the page and quits with reboot false and error -1.
        QTest::newRow("network failure hides") << "start;end 0 -1" << -1 << false << false << "0,-1";
        // A failure that carries error 0 is reported as -3.
        QTest::newRow("failure without a code is unknown")
            << "start;end 0 0" << -1 << false << false << "0,-3";
        // Closing during the download quits once with error 0. The end that follows adds no second
        // quit.
        QTest::newRow("close while downloading cancels")
            << "start;close;end 0 0" << -1 << false << false << "0,0";
        // The close button is disabled while unpacking and enabled again after it. The final start
        // of unpacking leaves the page showing, without quits.
        QTest::newRow("unpacking disables close") << "start;unzip" << -1 << true << false << "";
    }
    void upgradingReactions()
    {
        QFETCH(QString, script);
        QFETCH(int, percent);
        QFETCH(bool, visible);
        QFETCH(bool, restartButtons);
        QFETCH(QString, quits);

        // Gives the upgrading page a parent widget, as it has inside the prompt.
        QWidget owner;
        UpgradingPage page(&owner);
        QuitLog log(&page);
        basalt::UpgradeManager* manager = basalt::UpgradeManager::Instance();
        for (const QString& step : script.split(';')) {
            const QStringList w = step.split(' ');
            if (w[0] == "start") {
                emit manager->signalStart();
            } else if (w[0] == "progress") {
                emit manager->signalDownloadProgress(w[1].toDouble());
            } else if (w[0] == "end") {
                emit manager->signalEnd(w[1] == "1", w[2].toInt());
            } else if (w[0] == "close") {
                page.findChild<QPushButton*>("closeBtn")->click();
            } else if (w[0] == "unzip") {
                emit manager->signalStartUnzip();
                QVERIFY(!page.findChild<QPushButton*>("closeBtn")->isEnabled());
                emit manager->signalFinishUnzip();
                QVERIFY(page.findChild<QPushButton*>("closeBtn")->isEnabled());
                emit manager->signalStartUnzip();
            }
        }
        if (percent >= 0) {
            // qRound turns the bar's stored percentage into the whole number the row expects.
            QCOMPARE(qRound(page.findChild<quillet::CIconTextProgressBar*>("progressBar")->percentage()),
                     percent);
        }
        QCOMPARE(page.isVisible(), visible);
        QCOMPARE(page.findChild<QPushButton*>("rebootNowBtn")->isVisible(), restartButtons);
        QCOMPARE(page.findChild<QPushButton*>("rebootLaterBtn")->isVisible(), restartButtons);
        QStringList got;
        for (const auto& q : log.quits) {
            // The bool is passed to arg as an integer, so reboot appears as 0 or 1.
            got << QString("%1,%2").arg(q.first).arg(q.second);
        }
        QCOMPARE(got.join(';'), quits);
    }

    // After a real download: how the restart choices end, by mode, and a failed install.
    void restartChoices_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("failInstall");
        QTest::addColumn<bool>("reboot");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("restarts");
        // Closing after the download finished quits with reboot true and error 0, but does not
        // restart.
        QTest::newRow("close after finishing defers") << "closeBtn" << 0 << false << true << 0 << 0;
        // In mode 0, "later" quits with reboot false. In mode 1, "later" quits with reboot true.
        QTest::newRow("later, optional") << "rebootLaterBtn" << 0 << false << false << 0 << 0;
        QTest::newRow("later, mandatory") << "rebootLaterBtn" << 1 << false << true << 0 << 0;
        QTest::newRow("now") << "rebootNowBtn" << 0 << false << true << 0 << 1;
        // A failing install quits with error -3, leaves no program file and does not restart.
        QTest::newRow("now, install fails") << "rebootNowBtn" << 0 << true << false << -3 << 0;
        QTest::newRow("later, install fails") << "rebootLaterBtn" << 1 << true << false << -3 << 0;
    }
    void restartChoices()
    {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(bool, failInstall);
        QFETCH(bool, reboot);
        QFETCH(int, error);
        QFETCH(int, restarts);

        makeFeed("9.0.0.0", mode);
        basalt::UpgradeManager* manager = basalt::UpgradeManager::Instance();
        QVERIFY(manager->needUpgrade(false));
        QWidget owner;
        UpgradingPage page(&owner);
        page.setUpdateMode(mode);
        QuitLog log(&page);
        // Starts a real download and install of the feed's package into the upgrading page.
        QVERIFY(manager->upgradeNow(false));
        QTRY_VERIFY(page.isFinished());
        QVERIFY(page.findChild<QPushButton*>("rebootLaterBtn")->isVisible());
        // Set only after the download, so just the install that the button triggers fails.
        basalt::test::FailInstallStep(failInstall ? 1 : 0);
        page.findChild<QPushButton*>(button)->click();
        QCOMPARE(log.quits.size(), 1);
        QCOMPARE(log.quits[0].first, reboot);
        QCOMPARE(log.quits[0].second, error);
        // Counts calls to the restart hook that init installed, so no process really restarts.
        QCOMPARE(g_restarts, restarts);
        QCOMPARE(QFile::exists(m_dir->filePath("program/Vistro")), !failInstall);
    }

    // A check runs on a thread of its own and the click returns at once; the page waits for a check
    // that still runs when it goes, so the check never outlives the update manager at exit. The
    // manifest is a pipe: the check stays in its read until the closing page waits (its thread asleep).
    void closingWaitsForARunningCheck()
    {
        makeFeed("9.0.0.0", 0);
        // The manifest is read, deleted and replaced by a FIFO with the same content held back.
        // Opening the FIFO for reading blocks until the feeder writes.
        const QString manifest = m_dir->filePath("feed/manifest.json");
        QFile written(manifest);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray json = written.readAll();
        written.close();
        QVERIFY(QFile::remove(manifest));
        QCOMPARE(::mkfifo(QFile::encodeName(manifest).constData(), 0600), 0);
        // The check answers on its own thread; the manager's lock is held while it reads.
        std::atomic<bool> answered{false};
        QObject watcher;
        // A direct connection makes the lambda run on the check's own thread, so answered is an
        // atomic.
        connect(
            basalt::UpgradeManager::Instance(), &basalt::UpgradeManager::signalNeedUpgrade, &watcher,
            [&answered](bool) { answered = true; }, Qt::DirectConnection);

        // Built on the heap so its destruction happens at a chosen point, after the check is known
        // to be blocked.
        auto* page = new CommonToolsMainPage;
        // The kernel thread id of this thread, the one that deletes the page.
        const pid_t closer = static_cast<pid_t>(::syscall(SYS_gettid));
        std::atomic<bool> closing{false};
        // The feeder writes only once closing is set and this thread sleeps in the kernel. That
        // is, only while the page's destruction waits for the check. Writing earlier would let the
        // check finish before the close.
        std::thread feeder([&] {
            while (!closing || !threadAsleep(closer)) {
                std::this_thread::yield();
            }
            QFile pipe(manifest);
            if (pipe.open(QIODevice::WriteOnly)) {
                pipe.write(json);
            }
        });
        // Ends the feeder on every path out of the test. Joining puts this thread to sleep, which
        // is what lets the feeder's loop finish.
        auto joinFeeder = qScopeGuard([&] {
            closing = true;
            feeder.join();
        });
        emit page->title()->signalCheckUpdate();
        QVERIFY(!answered); // the click returned while the check waits on the feed
        closing = true;
        // The destructor waits for the running check. The check receives the manifest only while
        // that wait is in progress.
        delete page;
        QVERIFY(answered);
        QCOMPARE(basalt::UpgradeManager::Instance()->getNewVersion(), QString("9.0.0.0"));
    }

private:
    void makeFeed(const QString& version, int mode)
    {
        // A 100 KiB file named Vistro becomes the package's only content. A successful install
        // puts it at program/Vistro.
        QVERIFY(writeFile(m_dir->filePath("content/Vistro"), QByteArray(100 * 1024, 'v')));
        QDir().mkpath(m_dir->filePath("feed"));
        const QString package = m_dir->filePath("feed/update.tar.gz");
        // tar must be on the PATH. execute returns the exit code, and only 0 is accepted.
        QCOMPARE(QProcess::execute("tar", {"-czf", package, "-C", m_dir->filePath("content"), "."}), 0);
        QFile f(package);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The manifest gives the package's exact size and its SHA-256 in hex, computed from the
        // bytes just written. A changed package would no longer match it.
        const QString json = QString("{\"version\":\"%1\",\"mode\":%2,\"notes\":\"Faster previews.\","
                                     "\"package\":\"update.tar.gz\",\"size\":%3,\"sha256\":\"%4\"}")
                                 .arg(version)
                                 .arg(mode)
                                 .arg(bytes.size())
                                 .arg(QString::fromLatin1(
                                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        QVERIFY(writeFile(m_dir->filePath("feed/manifest.json"), json.toUtf8()));
        // The update manager reads its manifest from this folder.
        basalt::test::SetUpdateFeedFolder(m_dir->filePath("feed"));
    }
    void setEdition(int edition)
    {
        // The same AppConfig.ini in the store folder that init set for this test.
        QSettings settings(m_dir->filePath("store/AppConfig.ini"), QSettings::IniFormat);
        settings.setValue("App/AppType", edition);
        // sync writes the setting to disk now, before the page is built.
        settings.sync();
    }

    // Replaced in init before every row. Resetting it deletes the previous QTemporaryDir and, by
    // default, its folder.
    QScopedPointer<QTemporaryDir> m_dir;
    // Set once in initTestCase. Every request in the tests goes out through this plug-in.
    AbstractBusinessPluginInterface* m_plugin = nullptr;
};

VISTRO_TEST_MAIN(TestMainPage)
#include "tst_mainpage.moc"
