/*
 * Tests CWaitWatcher::runWithWaitDialog, which runs a page's member function on the global thread
 * pool while a modal CChaseDialog waits, and hands back the task's bool result when the task has
 * one. FakePage records how often it ran, with what value and on which thread. HangGuard rejects
 * any modal dialog still open after ten seconds, so a stuck run fails the test instead of blocking
 * it. HoldShowUntilPoolIdle forces the race where the task ends before the dialog's event loop
 * starts. The last test checks that Instance() gives one pointer to every pool thread.
 */
#include <QTest>
#include <QTimer>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "CChaseDialog.h"
#include "CWaitWatcher.h"
#include "TestMain.h"

using namespace camwise;

namespace {

// A page's device tasks: they run on the pool and touch no widget.
class FakePage
{
public:
    // Returns false only for zero, so the two data rows (7 and 0) give both results the watcher
    // must pass back.
    bool write(int value)
    {
        // Atomic because the task bumps it on a pool thread while the test reads it on the GUI
        // thread.
        ++calls;
        lastValue = value;
        // Compared with the application's thread so the test can prove the task left the GUI
        // thread.
        onGuiThread = QThread::currentThread() == qApp->thread();
        return value != 0;
    }
    void reset()
    {
        ++calls;
        onGuiThread = QThread::currentThread() == qApp->thread();
    }

    QAtomicInt calls = 0;
    int lastValue = -1;
    // Starts true, so a task that never ran fails the !onGuiThread check.
    bool onGuiThread = true;
};

// Holds the waiting dialog's show (inside exec, before its event loop runs) until every pool task
// has ended: the task then always finishes first.
class HoldShowUntilPoolIdle : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the wait dialog's Show is held; every other event passes untouched.
        if (event->type() == QEvent::Show && qobject_cast<CChaseDialog*>(watched)) {
            // Blocks the GUI thread inside exec until every pool task has ended, so the task's end
            // is always signalled before the dialog's loop runs.
            QThreadPool::globalInstance()->waitForDone();
            ++held;
        }
        // False lets the dialog go on showing after the wait.
        return false;
    }
    // Lets the test prove the hold happened exactly once.
    int held = 0;
};

// The argument is ignored; each call only asks for the instance from whichever pool thread runs
// it.
CWaitWatcher* instanceFor(int)
{
    return CWaitWatcher::Instance();
}

// Ends a run whose dialog never closes, instead of hanging the test; the test checks the flag.
class HangGuard
{
public:
    HangGuard()
    {
        // m_context owns the connection, so a guard destroyed at the end of a test drops the
        // pending shot.
        QTimer::singleShot(10000, &m_context, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                m_hung = true;
                // Rejecting ends the dialog's exec, so the run returns and the test fails on
                // hung() rather than waiting for ever.
                static_cast<QDialog*>(modal)->reject();
            }
        });
    }
    bool hung() const { return m_hung; }

private:
    QObject m_context;
    bool m_hung = false;
};

} // namespace

class TestWaitWatcher : public QObject
{
    Q_OBJECT
private slots:
    void returnsTheTaskResult_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("task succeeds") << 7 << true;
        QTest::newRow("task fails") << 0 << false;
    }

    void returnsTheTaskResult()
    {
        QFETCH(int, value);
        QFETCH(bool, expected);
        QWidget container;
        FakePage page;
        HangGuard guard;
        const bool result = CWaitWatcher::Instance()->runWithWaitDialog(
            &page, &FakePage::write, value, &container,
            QStringLiteral(":/Gantry/images/Gantry/Dialog/Loading.gif"), QStringLiteral("Waiting"));
        QVERIFY(!guard.hung());
        QCOMPARE(result, expected);
        QCOMPARE(page.calls.loadAcquire(), 1);
        QCOMPARE(page.lastValue, value);
        QVERIFY(!page.onGuiThread);
        QVERIFY(!QApplication::activeModalWidget());
        // Even with a parent given, no dialog is left among the container's children once the call
        // returns.
        QVERIFY(container.findChildren<CChaseDialog*>().isEmpty()); // the dialog went with the call
    }

    void taskWithoutResult()
    {
        FakePage page;
        HangGuard guard;
        // A null parent with an empty animation path and text still runs the void task once.
        CWaitWatcher::Instance()->runWithWaitDialog(&page, &FakePage::reset, nullptr, QString(), QString());
        QVERIFY(!guard.hung());
        QCOMPARE(page.calls.loadAcquire(), 1);
        QVERIFY(!page.onGuiThread);
    }

    void taskEndingFirstStillClosesTheDialog_data()
    {
        QTest::addColumn<bool>("withResult");
        QTest::newRow("bool task") << true;
        QTest::newRow("void task") << false;
    }

    void taskEndingFirstStillClosesTheDialog()
    {
        QFETCH(bool, withResult);
        HoldShowUntilPoolIdle hold;
        qApp->installEventFilter(&hold);
        FakePage page;
        HangGuard guard;
        // Starts true: write(0) returns false, so only the bool row can turn it false, which gives
        // the expected value !withResult.
        bool result = true;
        if (withResult) {
            result = CWaitWatcher::Instance()->runWithWaitDialog(&page, &FakePage::write, 0, nullptr,
                                                                 QString(), QString());
        } else {
            CWaitWatcher::Instance()->runWithWaitDialog(&page, &FakePage::reset, nullptr, QString(),
                                                        QString());
        }
        // Removed before any check can return early, since the filter is a local that is destroyed
        // with the test.
        qApp->removeEventFilter(&hold);
        QVERIFY(!guard.hung());
        QCOMPARE(hold.held, 1);
        QCOMPARE(page.calls.loadAcquire(), 1);
        QCOMPARE(result, !withResult);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void oneInstanceForAllThreads()
    {
        const QList<int> runs = {0, 1, 2, 3, 4, 5, 6, 7};
        // Calls instanceFor eight times across pool threads and collects each pointer.
        const QList<CWaitWatcher*> seen = QtConcurrent::blockingMapped(runs, instanceFor);
        for (CWaitWatcher* instance : seen) {
            QCOMPARE(instance, CWaitWatcher::Instance());
        }
        QVERIFY(CWaitWatcher::Instance());
    }
};

VISTRO_TEST_MAIN(TestWaitWatcher)
#include "tst_waitwatcher.moc"
