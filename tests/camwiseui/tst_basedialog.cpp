/*
 * Qt Test cases that drive CBaseDialog, CChaseDialog and CChaseWidget. They check window flags and
 * sizes, title and content handling, which keys are swallowed, progress text, and how a chase
 * dialog or overlay closes. For each data-driven slot, QTest first runs its _data function and
 * then runs the slot once per row. Timed cases build a keelson::VirtualClock, move it by
 * CChaseDialog::kTickMs and call SETTLE, so the dialog's tick runs without real waiting. The class
 * is registered through VISTRO_TEST_MAIN, and the moc include at the end is needed because a
 * Q_OBJECT class is declared in this .cpp file.
 */
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QToolButton>

#include "CBaseDialog.h"
#include "CChaseDialog.h"
#include "CChaseWidget.h"
#include "CMovieLabel.h"
#include "CTitleWidget.h"
#include "ClockSettle.h"
#include "TestMain.h"
#include "keelson/TimeTestControl.h"

using namespace camwise;

class TestBaseDialog : public QObject
{
    Q_OBJECT
private slots:
    void closingKeysAreSwallowed_data()
    {
        QTest::addColumn<bool>("chase");
        QTest::addColumn<int>("key");
        // Each key name is paired with its Qt key code. The loop adds two rows per key, one for
        // the plain dialog and one for the chase dialog, so four keys give eight rows.
        const QList<QPair<const char*, int>> keys = {{"Escape", Qt::Key_Escape},
                                                     {"Return", Qt::Key_Return},
                                                     {"keypad Enter", Qt::Key_Enter},
                                                     {"Select", Qt::Key_Select}};
        for (const auto& key : keys) {
            QTest::newRow(qPrintable(QStringLiteral("base dialog, %1").arg(key.first)))
                << false << key.second;
            QTest::newRow(qPrintable(QStringLiteral("waiting dialog, %1").arg(key.first)))
                << true << key.second;
        }
    }

    void closingKeysAreSwallowed()
    {
        QFETCH(bool, chase);
        QFETCH(int, key);
        // QScopedPointer deletes the dialog at the end of the test whichever branch built it. The
        // false argument gives a chase dialog with no title bar or close button, as
        // chaseDialogLayout checks.
        QScopedPointer<CBaseDialog> dialog(
            chase ? new CChaseDialog(nullptr, QStringLiteral(":/none.gif"), QStringLiteral("Waiting"), false)
                  : new CBaseDialog);
        // a default button would take Return and Enter from a plain QDialog
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        if (chase) {
            // The chase dialog's content frame already has a layout, so the button is added to it
            // directly. The plain dialog takes the button through SetContentWnd instead.
            dialog->GetContentFrame()->layout()->addWidget(ok);
        } else {
            dialog->SetContentWnd(ok);
        }
        // Both spies must stay at zero: no key may reach the default button or finish the dialog.
        QSignalSpy clicked(ok, &QPushButton::clicked);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->show();
        // Waits until the window is exposed, so the key events are sent to a window that is really
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // sent directly: QTest has no key text for Select
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dialog.data(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(dialog.data(), &release);
        // A result of 0 and no finished signal show that neither accept nor reject ran.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(clicked.count(), 0);
    }

    void closeButton()
    {
        CBaseDialog dialog;
        // Only the two flags are masked in, so other flags set on the dialog do not affect the
        // comparison.
        QCOMPARE(dialog.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint),
                 Qt::WindowFlags(Qt::Dialog | Qt::FramelessWindowHint));
        QCOMPARE(dialog.size(), QSize(680, 492));
        dialog.show();
        QToolButton* close = dialog.GetCloseBtn();
        // The close button starts hidden even after show, until SetCloseBtnVisible turns it on.
        QVERIFY(!close->isVisible());
        dialog.SetCloseBtnVisible(true);
        QVERIFY(close->isVisible());
        // the close button comes after the title and the extra title widgets
        auto* extra = new QPushButton;
        dialog.AddTitleWidget(extra);
        // QTRY_VERIFY retries because the layout places the new title widget only once events are
        // processed.
        QTRY_VERIFY(extra->x() < close->x());
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    void titleAndContent()
    {
        CBaseDialog dialog;
        dialog.SetTitle(QStringLiteral("Upgrade"));
        QCOMPARE(dialog.GetTitle(), QStringLiteral("Upgrade"));
        dialog.HideTitleWidget();
        QVERIFY(dialog.titleWidget()->isHidden());

        // ignoreMessage stops the expected warning from failing the test, and the test fails if
        // the warning is not emitted.
        QTest::ignoreMessage(QtWarningMsg, "CBaseDialog::SetContentWnd: Attempt to insert null QWidget");
        dialog.SetContentWnd(nullptr);
        // Passing null leaves the content frame without any layout.
        QVERIFY(!dialog.GetContentFrame()->layout());

        auto* content = new QLabel(QStringLiteral("content"));
        dialog.SetContentWnd(content);
        QVERIFY(dialog.GetContentFrame()->isAncestorOf(content));
        // The layout that SetContentWnd gives the frame has zero margins, so the content fills the
        // frame.
        QCOMPARE(dialog.GetContentFrame()->layout()->contentsMargins(), QMargins());
    }

    void resizeNudge_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("flag clear") << false;
        QTest::newRow("flag set") << true;
    }

    void resizeNudge()
    {
        QFETCH(bool, enabled);
        CBaseDialog dialog;
        dialog.resize(400, 300);
        dialog.SetResizeDlgEnabled(enabled);
        dialog.show();
        // The size is 400x300 in both rows. The flag only decides whether the minimum and maximum
        // sizes are pinned to the same value.
        QCOMPARE(dialog.size(), QSize(400, 300));
        // only the nudge fixes the size
        QCOMPARE(dialog.minimumSize() == dialog.maximumSize(), enabled);
    }

    void backgroundColour()
    {
        CBaseDialog dialog;
        // The panel is found by the same object name that the style rule below selects on.
        QWidget* panel = dialog.findChild<QWidget*>(QStringLiteral("m_pNoBottomWidget"));
        QVERIFY(panel);
        // SetBackgroundColor logs a debug line, and the regex matches only its prefix.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^CBaseDialog::SetBackgroundColor: "));
        dialog.SetBackgroundColor(QStringLiteral("#202020"));
        // The rule is scoped by the class name, with "::" written as "--", and by the panel's
        // object name, so it colours only that panel.
        QCOMPARE(
            panel->styleSheet(),
            QStringLiteral("camwise--CBaseDialog QWidget#m_pNoBottomWidget{background-color: #202020;}"));
    }

    void chaseDialogLayout()
    {
        CChaseDialog dialog(nullptr, QStringLiteral(":/none.gif"), QStringLiteral("Waiting"), false);
        // The chase dialog is fixed at 200x140: its minimum and maximum sizes are equal.
        QCOMPARE(dialog.size(), QSize(200, 140));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        QVERIFY(dialog.titleWidget()->isHidden());
        QVERIFY(dialog.GetCloseBtn()->isHidden());
        QCOMPARE(dialog.textLabel()->text(), QStringLiteral("Waiting"));
        QVERIFY(dialog.movieLabel()->movie());
        QCOMPARE(dialog.movieLabel()->movie()->scaledSize(), QSize(54, 54));

        // Passing true as the last argument keeps the title bar and close button visible.
        CChaseDialog titled(nullptr, QStringLiteral(":/none.gif"), QStringLiteral("Waiting"), true);
        QVERIFY(!titled.titleWidget()->isHidden());
        QVERIFY(!titled.GetCloseBtn()->isHidden());
    }

    void progress_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << 0 << "0%";
        QTest::newRow("100") << 100 << "100%";
        // Values outside 0..100 leave the label with the text given at construction.
        QTest::newRow("-1 changes nothing") << -1 << "Waiting";
        QTest::newRow("101 changes nothing") << 101 << "Waiting";
    }

    void progress()
    {
        QFETCH(int, value);
        QFETCH(QString, shown);
        CChaseDialog dialog(nullptr, QStringLiteral(":/none.gif"), QStringLiteral("Waiting"), false);
        dialog.OnSetProgressValue(value);
        QCOMPARE(dialog.textLabel()->text(), shown);
    }

    void stopAtTheNextTick_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("cancelled");
        // A stop by accept gives Accepted with no SignalCancel. A stop by reject gives Rejected
        // and exactly one SignalCancel.
        QTest::newRow("by accept") << "accept" << int(QDialog::Accepted) << 0;
        QTest::newRow("by reject") << "reject" << int(QDialog::Rejected) << 1;
    }

    void stopAtTheNextTick()
    {
        QFETCH(QString, stop);
        QFETCH(int, result);
        QFETCH(int, cancelled);
        // The VirtualClock lives for the whole test, and moving it is what drives the dialog's
        // ticks here.
        keelson::VirtualClock clock;
        CChaseDialog dialog(nullptr, QStringLiteral(":/none.gif"), QStringLiteral("Waiting"), false);
        QSignalSpy cancel(&dialog, &CChaseDialog::SignalCancel);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();

        // ticks without a stop request do nothing
        clock.advance(CChaseDialog::kTickMs);
        SETTLE(&dialog);
        QVERIFY(dialog.isVisible());

        // A stop request does not close the dialog by itself. The dialog closes only at the next
        // full tick.
        stop == QLatin1String("accept") ? dialog.OnStopChaseByAccept() : dialog.OnStopChaseByReject();
        // Moving the clock by kTickMs - 1 leaves it one ms short of the tick, so the dialog stays
        // open. The single extra ms below completes the tick and closes it.
        clock.advance(CChaseDialog::kTickMs - 1);
        SETTLE(&dialog);
        QVERIFY(dialog.isVisible());
        clock.advance(1);
        SETTLE(&dialog);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        QCOMPARE(cancel.count(), cancelled);
    }

    void overlayCoversItsParent()
    {
        QWidget area;
        area.resize(500, 320);
        // QPointer becomes null when the overlay deletes itself after a cancel, which the last
        // check relies on.
        QPointer<CChaseWidget> overlay = new CChaseWidget(&area, QStringLiteral(":/none.gif"));
        // Until it paints, the overlay keeps its 400x300 form size. After show it grows to fill
        // its 500x320 parent.
        QCOMPARE(overlay->size(), QSize(400, 300)); // the form's size until it paints
        QSignalSpy cancel(overlay.data(), &CChaseWidget::SignalCancel);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_COMPARE(overlay->geometry(), QRect(0, 0, 500, 320));
        QWidget* cancelButton = overlay->cancelButton();
        // The cancel button sits 1 px in from the top-right corner: x = 500 - width - 1 and y = 1.
        QCOMPARE(cancelButton->pos(), QPoint(500 - cancelButton->width() - 1, 1));
        QCOMPARE(overlay->movieLabel()->geometry().center(), overlay->rect().center());

        // A Leave event hides the cancel button and an Enter event shows it again.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(overlay.data(), &leave);
        QVERIFY(cancelButton->isHidden());
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(overlay.data(), &enter);
        QVERIFY(!cancelButton->isHidden());

        QTest::mouseClick(cancelButton, Qt::LeftButton);
        QCOMPARE(cancel.count(), 1);
        // QTRY waits because the overlay may be deleted later from the event loop rather than
        // during the click.
        QTRY_VERIFY(overlay.isNull());
    }

    void immediateStopAccepts()
    {
        CChaseDialog dialog(nullptr, QStringLiteral(":/none.gif"), QStringLiteral("Waiting"), false);
        QSignalSpy cancel(&dialog, &CChaseDialog::SignalCancel);
        // A zero single-shot timer fires only once exec's modal loop is running, so the stop
        // arrives while the dialog is executing. exec returns Accepted and no cancel is signalled.
        QTimer::singleShot(0, &dialog, &CChaseDialog::OnImmediatelyStopChase);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(cancel.count(), 0);
    }
};

VISTRO_TEST_MAIN(TestBaseDialog)
#include "tst_basedialog.moc"
