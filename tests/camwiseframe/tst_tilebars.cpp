// The tiles' floating bars in the whole plug-in window, driven as the user drives it: the split bar,
// the source buttons, a maximised tile and the main window's maximise and restore. Only a shown tile's
// bar is ever on screen, it sits on its tile, the title bars span their tiles, and a bar's buttons act
// on the camera shown under it and on no other.
#include <QScreen>
#include <QSignalSpy>
#include <QToolTip>

#include "FrameWorld.h"
#include "PreviewWinBottom.h"
#include "PreviewWinTitle.h"
#include "TestMain.h"

using namespace frametest;
using camwise::CPreviewFrame;

namespace {

void sendEvent(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

void doubleClick(QWidget* tile)
{
    QMouseEvent click(QEvent::MouseButtonDblClick, QPoint(10, 10), tile->mapToGlobal(QPoint(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &click);
}

QRect barPlace(const CPreviewFrame* tile)
{
    const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
    return QRect(origin + QPoint((tile->width() - CPreviewFrame::kBottomWidth) / 2,
                                 tile->height() - CPreviewFrame::kBottomOffset),
                 QSize(CPreviewFrame::kBottomWidth, CPreviewFrame::kBottomHeight));
}

} // namespace

class tst_TileBars : public QObject
{
    Q_OBJECT

private:
    FrameWorld world;

    CPreviewFrame* tile(int window) const { return world.area()->getPreviewWindow(window); }
    QPushButton* barButton(int window, const char* name) const
    {
        return tile(window)->bottomBar()->findChild<QPushButton*>(name);
    }

    // Cameras 1 to 4 previewing in windows 1 to 4, all four shown, window 1 current.
    bool setUpFourPreviews()
    {
        if (!world.setUp(4)) {
            return false;
        }
        for (int window = 1; window <= 4; ++window) {
            world.clickSource(window);
            if (!world.startPreview("Camera " + std::to_string(window))) {
                return false;
            }
        }
        world.clickSplit(7);
        return world.frame()->currentWindow() == 1;
    }

    // The pointer passes over every tile, shown or not: an enter a hidden tile still gets must not
    // bring its bar up.
    void hoverAll() const
    {
        for (int window = 1; window <= 4; ++window) {
            sendEvent(tile(window), QEvent::Enter);
        }
    }

    QList<int> shownBars() const
    {
        QList<int> out;
        for (int window = 1; window <= 4; ++window) {
            if (tile(window)->bottomBar()->isVisible()) {
                out << window;
            }
        }
        return out;
    }

    // Empty when every bar on screen belongs to a shown tile and sits on it, and every shown tile's
    // title bar spans it; else what is wrong.
    QString barFault() const
    {
        for (int window = 1; window <= 4; ++window) {
            CPreviewFrame* t = tile(window);
            if (t->bottomBar()->isVisible() && !t->isVisible()) {
                return QStringLiteral("bar of hidden window %1 on screen").arg(window);
            }
            if (t->titleBar()->isVisible() && !t->isVisible()) {
                return QStringLiteral("title of hidden window %1 on screen").arg(window);
            }
            if (t->bottomBar()->isVisible() && t->bottomBar()->geometry() != barPlace(t)) {
                return QStringLiteral("bar of window %1 off its tile").arg(window);
            }
            if (t->isVisible() &&
                t->titleBar()->geometry() != QRect(0, 0, t->width() - 1, CPreviewFrame::kTitleHeight)) {
                return QStringLiteral("title of window %1 does not span its tile").arg(window);
            }
        }
        return QString();
    }

    // The login the window's snapshot button reached, -1 for none.
    int snapshotLogin(int window) const
    {
        trellis::test::ClearJournal();
        barButton(window, "snapBtn")->click();
        world.closeTips();
        const auto calls = trellis::test::Journal("USB_Capture");
        return calls.empty() ? -1 : calls.front().loginId;
    }
    int loginOf(int window) const { return world.cameraNamed("Camera " + std::to_string(window))->loginId(); }

private slots:
    void cleanup() { world.tearDown(); }

    void onlyShownTilesHaveBars_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("window 1 alone") << 1 << QList<int>{1};
        QTest::newRow("window 2 alone") << 2 << QList<int>{2};
        QTest::newRow("window 3 alone") << 3 << QList<int>{3};
        QTest::newRow("window 4 alone") << 4 << QList<int>{4};
        QTest::newRow("windows 1 and 2") << 5 << QList<int>{1, 2};
        QTest::newRow("windows 3 and 4") << 6 << QList<int>{3, 4};
        QTest::newRow("all four") << 7 << QList<int>{1, 2, 3, 4};
    }
    void onlyShownTilesHaveBars()
    {
        QFETCH(int, split);
        QFETCH(QList<int>, shown);
        QVERIFY(setUpFourPreviews());
        world.clickSplit(6);
        hoverAll();
        QCOMPARE(shownBars(), (QList<int>{3, 4}));

        world.clickSplit(split);
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));
        for (int window : shownBars()) {
            QVERIFY(shown.contains(window));
        }
        hoverAll();
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));
        QCOMPARE(shownBars(), shown);

        // Each bar acts on the camera under it; a hidden tile's buttons reach no camera.
        for (int window = 1; window <= 4; ++window) {
            QCOMPARE(snapshotLogin(window), shown.contains(window) ? loginOf(window) : -1);
        }
        for (int window = 1; window <= 4; ++window) {
            if (!shown.contains(window)) {
                barButton(window, "recordBtn")->click();
                QVERIFY(!world.frame()->isRecording(window));
                QVERIFY(!barButton(window, "recordBtn")->isChecked());
            }
        }
    }

    // The bar is a tool window of its own that never becomes the active window; its buttons still
    // show their tips while the pointer rests on them.
    void barButtonsShowTheirTips_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("snapshot") << "snapBtn";
        QTest::newRow("record") << "recordBtn";
        QTest::newRow("rotate") << "spinBtn";
    }
    void barButtonsShowTheirTips()
    {
        QFETCH(QString, button);
        QVERIFY(world.setUp(1));
        QVERIFY(world.startPreview("Camera 1"));
        QWidget* main = world.frame()->window();
        // The whole window on the screen, so the pointer can reach the bar.
        main->setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(20, 20, -20, -20));
        sendEvent(tile(1), QEvent::Enter);
        QWidget* bar = tile(1)->bottomBar();
        QTRY_VERIFY(bar->isVisible());
        QApplication::setActiveWindow(main);
        QTRY_VERIFY(main->isActiveWindow());
        QVERIFY(!bar->isActiveWindow());
        QPushButton* target = barButton(1, qPrintable(button));
        QVERIFY(target && !target->toolTip().isEmpty());
        // The pointer comes over the bar and rests on the button: moves the window system delivers
        // to the bar (the first one into a window only enters it).
        const QPoint rest = target->mapTo(bar, target->rect().center());
        QTest::mouseMove(bar->windowHandle(), rest - QPoint(2, 2));
        QTest::mouseMove(bar->windowHandle(), rest);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), target->toolTip());
        QToolTip::hideText();
    }

    void barsFollowMaximisedTilesAndTheMainWindow()
    {
        QVERIFY(setUpFourPreviews());
        hoverAll();
        QCOMPARE(shownBars(), (QList<int>{1, 2, 3, 4}));

        doubleClick(tile(3));
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));
        QCOMPARE(shownBars(), QList<int>{3});
        QCOMPARE(snapshotLogin(1), -1);
        QCOMPARE(snapshotLogin(3), loginOf(3));
        doubleClick(tile(3));
        hoverAll();
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));
        QCOMPARE(shownBars(), (QList<int>{1, 2, 3, 4}));

        const QRect before = tile(4)->bottomBar()->geometry();
        world.main->showMaximized();
        QTRY_VERIFY(tile(4)->bottomBar()->geometry() != before);
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));
        const QRect maximised = tile(4)->bottomBar()->geometry();
        world.main->showNormal();
        QTRY_VERIFY(tile(4)->bottomBar()->geometry() != maximised);
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));
        const QRect restored = tile(4)->bottomBar()->geometry();
        world.main->move(world.main->pos() + QPoint(40, 30));
        QTRY_COMPARE(tile(4)->bottomBar()->geometry(), restored.translated(40, 30));

        // The parameter column folding away moves every tile.
        QTest::mouseClick(world.ui()->shrinkBtn, Qt::LeftButton);
        QTRY_VERIFY(tile(4)->bottomBar()->geometry() != restored.translated(40, 30));
        QTRY_VERIFY2(barFault().isEmpty(), qPrintable(barFault()));

        world.main->hide();
        QCOMPARE(shownBars(), QList<int>());
    }

    // A recording must never run unseen: leaving its window hides its bar with the other tile on screen,
    // and coming back shows its clock at once. Pages stay usable for the window on screen meanwhile.
    void recordingInAWindowThatGoesAway()
    {
        QVERIFY(setUpFourPreviews());
        world.clickSource(1);
        hoverAll();
        barButton(1, "recordBtn")->click();
        QVERIFY(world.frame()->isRecording(1));
        QVERIFY(!world.previewPage()->isEnabled());

        world.clickSource(2);
        QVERIFY(tile(1)->bottomBar()->isHidden());
        QVERIFY(world.previewPage()->isEnabled());
        hoverAll();
        QCOMPARE(shownBars(), QList<int>{2});
        QCOMPARE(snapshotLogin(2), loginOf(2));
        world.clock->advance(5000);
        QTRY_VERIFY(world.frame()->isRecording(1));

        world.clickSource(1);
        QCOMPARE(shownBars(), QList<int>{1}); // without the pointer
        QVERIFY(barFault().isEmpty());
        QVERIFY(!tile(1)->bottomBar()->findChild<QLabel*>("timeLabel")->isHidden());
        QVERIFY(!world.previewPage()->isEnabled());
        barButton(1, "recordBtn")->click();
        QVERIFY(!world.frame()->isRecording(1));
        QVERIFY(world.previewPage()->isEnabled());
    }
};

VISTRO_TEST_MAIN(tst_TileBars)
#include "tst_tilebars.moc"
