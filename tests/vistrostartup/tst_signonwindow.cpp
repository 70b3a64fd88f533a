// The stand-in sign-on window: its result is the sign-on program's exit code, 1 only when the user
// signs on with the session's account.
#include <QTest>
#include <QTimer>

#include <QLabel>
#include <QPushButton>

#include "SignOnWindow.h"
#include "TestMain.h"

using qorsso::SignOnWindow;

// Each row opens a window for one account, performs one action, and compares the window's exec()
// result with the expected exit code.
class SignOnWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void result_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("sign on") << "alice"
                                 << "signOnBtn" << 1;
        QTest::newRow("cancel") << "alice"
                                << "cancelBtn" << 0;
        QTest::newRow("window closed") << "alice"
                                       << "close" << 0;
        QTest::newRow("Escape") << "alice"
                                << "escape" << 0;
        // With an empty account the sign-on click must not end the window, so the lambda closes it
        // and the result is still 0.
        QTest::newRow("no session account: sign on is off") << ""
                                                            << "signOnBtn" << 0;
    }
    void result()
    {
        QFETCH(QString, account);
        QFETCH(QString, action);
        QFETCH(int, result);
        SignOnWindow window(account);
        // A zero-delay single shot runs only once exec() has started its event loop, so the action
        // reaches a visible window instead of running before it opens.
        QTimer::singleShot(0, &window, [&] {
            if (action == "close") {
                window.close();
            } else if (action == "escape") {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else {
                QTest::mouseClick(window.findChild<QPushButton*>(action), Qt::LeftButton);
                // If the click left the window open, exec() would never return; closing it makes
                // the run end with 0.
                if (window.isVisible()) {
                    window.close(); // the click did nothing
                }
            }
        });
        QCOMPARE(window.exec(), result);
        // An empty account is skipped because any text contains the empty string, so the check
        // would prove nothing.
        if (!account.isEmpty()) {
            QVERIFY(window.findChild<QLabel*>("accountLabel")->text().contains(account));
        }
    }

    // Only non-emptiness is checked, since the account depends on who runs the tests.
    void sessionAccountIsTheProcessUser() { QVERIFY(!SignOnWindow::sessionAccount().isEmpty()); }
};

VISTRO_TEST_MAIN(SignOnWindowTest)
#include "tst_signonwindow.moc"
