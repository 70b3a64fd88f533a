// A preview tile on its own: title bar texts, the bottom bar's buttons and recording clock, where the
// bars appear, how the video surface fits a stream, and which rotations a resize sends again.
#include <QSignalSpy>
#include <QTest>

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstring>
#include <memory>

#include "CLabel.h"
#include "CPreviewFrame.h"
#include "ClockSettle.h"
#include "ClockTimer.h"
#include "DevRecordAccess.h"
#include "PreviewWinBottom.h"
#include "PreviewWinTitle.h"
#include "SourceBtnFrame.h"
#include "TestMain.h"
#include "keelson/TimeTestControl.h"

using namespace camwise;

namespace {

std::unique_ptr<UsbDev> camera(const char* name, int type, int width, int height, int fps)
{
    tagUSB_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.szDeviceName, name, sizeof info.szDeviceName - 1);
    auto dev = std::make_unique<UsbDev>(info);
    camwise::test::DevRecordAccess::edit(*dev, [&](const auto& f) {
        f.videoParam().dwStreamType = type;
        f.videoParam().dwWidth = width;
        f.videoParam().dwHeight = height;
        f.videoParam().dwFrameRate = fps;
    });
    return dev;
}

QString labelText(QWidget* bar, const char* name)
{
    auto* label = bar->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

void moveMouse(QWidget* widget, const QPoint& pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

QPushButton* button(QWidget* bar, const char* name)
{
    return bar->findChild<QPushButton*>(name);
}

void sendEvent(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

// A previewing tile filling a window of its own at a known place on the screen.
// Counts the events of one type that reach an object.
struct EventCounter : QObject
{
    EventCounter(QObject* target, QEvent::Type counted) : type(counted) { target->installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        count += event->type() == type ? 1 : 0;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

struct TileInWindow
{
    explicit TileInWindow(const QSize& tileSize)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        tile = new CPreviewFrame(&window);
        layout->addWidget(tile);
        window.setGeometry(QRect(QPoint(100, 100), tileSize));
        window.show();
        tile->setPreviewInfo(nullptr, true);
    }
    bool ready() { return QTest::qWaitForWindowExposed(&window); }
    // Where the bottom bar belongs for the tile as it now stands.
    QRect barPlace() const
    {
        const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
        return QRect(origin + QPoint((tile->width() - CPreviewFrame::kBottomWidth) / 2,
                                     tile->height() - CPreviewFrame::kBottomOffset),
                     QSize(CPreviewFrame::kBottomWidth, CPreviewFrame::kBottomHeight));
    }
    QWidget window;
    CPreviewFrame* tile = nullptr;
};

} // namespace

class TestPreviewTile : public QObject
{
    Q_OBJECT

private slots:
    void titleShowsTheStream()
    {
        PreviewWinTitle title;
        title.setInfo("Desk Cam", "MJPEG", 1280, 720, 25);
        QCOMPARE(labelText(&title, "CameraName"), QString("Desk Cam"));
        QCOMPARE(labelText(&title, "StreamValue"), QString("MJPEG"));
        QCOMPARE(labelText(&title, "PixValue"), QString("1280 * 720"));
        QCOMPARE(labelText(&title, "FrameRatesValue"), QString("25fps"));
        QCOMPARE(title.findChild<QLabel*>("PixValue")->toolTip(), QString("1280 * 720"));
        // The captions come from their keys and a language change keeps the camera's values.
        QVERIFY(!labelText(&title, "StreamType").isEmpty());
        title.retranslate();
        QCOMPARE(labelText(&title, "CameraName"), QString("Desk Cam"));
    }

    void recordTimeText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "00:00";
        QTest::newRow("negative") << -5 << "00:00";
        QTest::newRow("one") << 1 << "00:01";
        QTest::newRow("two minutes five") << 125 << "02:05";
        QTest::newRow("limit") << 180 << "03:00";
        QTest::newRow("past an hour") << 3725 << "62:05";
    }
    void recordTimeText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(PreviewWinBottom::recordTimeText(seconds), text);
    }

    void clockStopsTheRecordingOnTick181()
    {
        keelson::VirtualClock clock;
        PreviewWinBottom bar;
        QSignalSpy record(&bar, &PreviewWinBottom::signalRecordBtnClick);
        button(&bar, "recordBtn")->click();
        QCOMPARE(record.count(), 1);
        QCOMPARE(record.takeFirst().at(0).toBool(), true);
        // Nothing runs until the area accepts the recording.
        QVERIFY(bar.findChild<QLabel*>("timeLabel")->isHidden());

        bar.onStartRecord(true);
        QVERIFY(!bar.findChild<QLabel*>("timeLabel")->isHidden());
        QVERIFY(!bar.findChild<QLabel*>("redLabel")->isHidden());
        QCOMPARE(labelText(&bar, "timeLabel"), QString("00:00"));
        for (int tick = 1; tick <= 181; ++tick) {
            clock.advance(1000);
            SETTLE(&bar);
            QCOMPARE(labelText(&bar, "timeLabel"), PreviewWinBottom::recordTimeText(tick));
            if (tick == 125) {
                QCOMPARE(labelText(&bar, "timeLabel"), QString("02:05"));
            }
            QCOMPARE(record.count(), tick == 181 ? 1 : 0);
        }
        QCOMPARE(record.takeFirst().at(0).toBool(), false);
        QVERIFY(!button(&bar, "recordBtn")->isChecked());
        QVERIFY(bar.findChild<QLabel*>("timeLabel")->isHidden());
        clock.advance(5000);
        SETTLE(&bar);
        QCOMPARE(record.count(), 0);
        QCOMPARE(labelText(&bar, "timeLabel"), QString("03:01"));
    }

    // On the real clock a tick must not come late: Qt's default coarse timer may fire 5 % after its
    // time, which let the 60 s microphone test run on into a 60.3 s WAV.
    void clockWaitsPrecisely()
    {
        PreviewWinBottom bar;
        auto* clockTimer = bar.findChild<ClockTimer*>();
        QVERIFY(clockTimer);
        auto* wait = clockTimer->findChild<QTimer*>();
        QVERIFY(wait);
        QCOMPARE(wait->timerType(), Qt::PreciseTimer);
    }

    void recordButtonPaths()
    {
        PreviewWinBottom bar;
        QSignalSpy record(&bar, &PreviewWinBottom::signalRecordBtnClick);
        QPushButton* recordBtn = button(&bar, "recordBtn");

        // A refused start only resets the button.
        recordBtn->click();
        bar.onStartRecord(false);
        QVERIFY(!recordBtn->isChecked());
        QCOMPARE(record.count(), 1);

        // The user's stop and endRecord both stop once; endRecord on an idle bar does nothing.
        recordBtn->click();
        bar.onStartRecord(true);
        recordBtn->click();
        QCOMPARE(record.count(), 3);
        QCOMPARE(record.last().at(0).toBool(), false);
        QVERIFY(bar.findChild<QLabel*>("timeLabel")->isHidden());
        bar.endRecord();
        QCOMPARE(record.count(), 3);

        recordBtn->click();
        bar.onStartRecord(true);
        bar.endRecord();
        QCOMPARE(record.count(), 5);
        QCOMPARE(record.last().at(0).toBool(), false);
        QVERIFY(!recordBtn->isChecked());
    }

    void spinButtonCycles()
    {
        PreviewWinBottom bar;
        QSignalSpy spin(&bar, &PreviewWinBottom::signalSpinBtnClick);
        for (int i = 0; i < 5; ++i) {
            button(&bar, "spinBtn")->click();
        }
        QList<int> presses;
        for (const auto& args : spin) {
            presses << args.at(0).toInt();
        }
        QCOMPARE(presses, (QList<int>{0, 1, 2, 3, 0}));
    }

    void barsFollowTheMouse()
    {
        CPreviewFrame tile;
        tile.setGeometry(100, 100, 640, 360);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QEvent enter(QEvent::Enter);

        // Not previewing: no bars.
        QApplication::sendEvent(&tile, &enter);
        QVERIFY(tile.bottomBar()->isHidden());
        QVERIFY(tile.titleBar()->isHidden());

        tile.setPreviewInfo(nullptr, true);
        const QPoint origin = tile.mapToGlobal(QPoint(0, 0));
        QApplication::sendEvent(&tile, &enter);
        QVERIFY(tile.bottomBar()->isVisible());
        QVERIFY(tile.titleBar()->isVisible());
        QCOMPARE(tile.bottomBar()->geometry(), QRect(origin + QPoint(192, 310), QSize(256, 40)));
        QCOMPARE(tile.titleBar()->geometry(), QRect(0, 0, 639, 40));

        // Leaving through the lower middle keeps them; through the top hides them.
        moveMouse(&tile, QPoint(320, 300));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&tile, &leave);
        QVERIFY(tile.bottomBar()->isVisible());
        moveMouse(&tile, QPoint(320, 20));
        QApplication::sendEvent(&tile, &leave);
        QTRY_VERIFY(tile.bottomBar()->isHidden());
        QVERIFY(tile.titleBar()->isHidden());
    }

    // A leave takes the bars away only after a moment: an enter on the tile or on the bar meanwhile
    // (the pointer passing between them, a window manager mapping the bar under it) keeps them.
    void leaveHidesAfterAMoment_data()
    {
        QTest::addColumn<QString>("leaving");
        QTest::addColumn<QString>("entering"); // "" for none
        QTest::newRow("tile, nothing entered") << "tile"
                                               << "";
        QTest::newRow("tile, then the bar") << "tile"
                                            << "bar";
        QTest::newRow("tile, then back on it") << "tile"
                                               << "tile";
        QTest::newRow("bar, nothing entered") << "bar"
                                              << "";
        QTest::newRow("bar, then back on it") << "bar"
                                              << "bar";
    }
    void leaveHidesAfterAMoment()
    {
        QFETCH(QString, leaving);
        QFETCH(QString, entering);
        TileInWindow host(QSize(640, 360));
        QVERIFY(host.ready());
        CPreviewFrame* tile = host.tile;
        PreviewWinBottom* bar = tile->bottomBar();
        auto* hideTimer = tile->findChild<QTimer*>("barHideTimer");
        QVERIFY(hideTimer);
        sendEvent(tile, QEvent::Enter);
        QVERIFY(bar->isVisible());

        // Off the tile and off the bar, through the tile's top.
        QCursor::setPos(host.window.geometry().bottomRight() + QPoint(50, 50));
        moveMouse(tile, QPoint(320, 20));
        sendEvent(leaving == "tile" ? static_cast<QWidget*>(tile) : bar, QEvent::Leave);
        QVERIFY(bar->isVisible());
        QVERIFY(hideTimer->isActive());
        if (entering.isEmpty()) {
            QTRY_VERIFY(bar->isHidden());
            QVERIFY(tile->titleBar()->isHidden());
            return;
        }
        sendEvent(entering == "tile" ? static_cast<QWidget*>(tile) : bar, QEvent::Enter);
        QVERIFY(!hideTimer->isActive());
        QVERIFY(bar->isVisible());
        QVERIFY(tile->titleBar()->isVisible());
    }

    // The bar belongs to the tile's window, so a window manager keeps it above that window; a hover
    // raises it again even while it is shown (a click in the window may have put it under).
    void hoverRaisesTheBarOverItsWindow()
    {
        TileInWindow host(QSize(640, 360));
        QVERIFY(host.ready());
        CPreviewFrame* tile = host.tile;
        PreviewWinBottom* bar = tile->bottomBar();
        EventCounter raises(bar, QEvent::ZOrderChange);
        sendEvent(tile, QEvent::Enter);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->windowHandle());
        QCOMPARE(bar->windowHandle()->transientParent(), host.window.windowHandle());
        const int first = raises.count;
        QVERIFY(first >= 1);
        sendEvent(tile, QEvent::Leave);
        sendEvent(tile, QEvent::Enter);
        QVERIFY(raises.count > first);
    }

    // The bar is a window of its own: it goes wherever the tile goes and away whenever the tile does.
    void barsFollowTheTile()
    {
        TileInWindow host(QSize(640, 360));
        QVERIFY(host.ready());
        CPreviewFrame* tile = host.tile;
        PreviewWinBottom* bar = tile->bottomBar();
        sendEvent(tile, QEvent::Enter);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->geometry(), host.barPlace());

        const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
        host.window.move(host.window.pos() + QPoint(200, 100));
        QTRY_COMPARE(tile->mapToGlobal(QPoint(0, 0)), origin + QPoint(200, 100));
        QTRY_COMPARE(bar->geometry(), host.barPlace());
        host.window.resize(400, 300);
        QTRY_COMPARE(tile->size(), QSize(400, 300));
        QTRY_COMPARE(bar->geometry(), host.barPlace());
        QCOMPARE(tile->titleBar()->geometry(), QRect(0, 0, 399, CPreviewFrame::kTitleHeight));

        // Hidden with the tile, and with the window that holds it.
        tile->hide();
        QVERIFY(bar->isHidden());
        QVERIFY(tile->titleBar()->isHidden());
        QVERIFY(!tile->barsAllowed());
        sendEvent(tile, QEvent::Enter);
        QVERIFY(bar->isHidden());
        tile->show();
        QVERIFY(bar->isHidden()); // nothing records: the pointer brings it back
        sendEvent(tile, QEvent::Enter);
        QVERIFY(bar->isVisible());
        host.window.hide();
        QVERIFY(bar->isHidden());
    }

    // Showing the bar under a pointer that rests on it takes the pointer from the tile; that leave
    // must not hide the bar, or enter and leave alternate for as long as the pointer rests. Only
    // leaving the bar for somewhere off the tile takes it away.
    void barStaysUnderARestingPointer_data()
    {
        QTest::addColumn<QSize>("tileSize");
        QTest::addColumn<QPoint>("onBar"); // in the bar
        QTest::newRow("narrow tile, bar end outside the hover band") << QSize(300, 200) << QPoint(6, 20);
        QTest::newRow("low tile, bar top above the hover band") << QSize(640, 80) << QPoint(128, 4);
        QTest::newRow("pointer came in without a move") << QSize(640, 360) << QPoint(128, 20);
    }
    void barStaysUnderARestingPointer()
    {
        QFETCH(QSize, tileSize);
        QFETCH(QPoint, onBar);
        TileInWindow host(tileSize);
        QVERIFY(host.ready());
        CPreviewFrame* tile = host.tile;
        PreviewWinBottom* bar = tile->bottomBar();
        QCursor::setPos(host.barPlace().topLeft() + onBar);
        QCoreApplication::processEvents();

        int changes = 0;
        bool shown = false;
        for (int round = 0; round < 5; ++round) {
            // What the window system sends while the pointer rests on the bar's place.
            sendEvent(tile, bar->isVisible() ? QEvent::Leave : QEvent::Enter);
            changes += bar->isVisible() != shown ? 1 : 0;
            shown = bar->isVisible();
        }
        QVERIFY(bar->isVisible());
        QCOMPARE(changes, 1);

        // Back onto the tile from the bar keeps both; off the tile hides both.
        QCursor::setPos(tile->mapToGlobal(QPoint(tile->width() / 2, 10)));
        sendEvent(bar, QEvent::Leave);
        QVERIFY(bar->isVisible());
        QCursor::setPos(host.window.geometry().bottomRight() + QPoint(50, 50));
        sendEvent(bar, QEvent::Leave);
        QTRY_VERIFY(bar->isHidden());
        QVERIFY(tile->titleBar()->isHidden());
    }

    void recordingShowsItsClockWhenShownAgain()
    {
        keelson::VirtualClock clock;
        TileInWindow host(QSize(640, 360));
        QVERIFY(host.ready());
        CPreviewFrame* tile = host.tile;
        PreviewWinBottom* bar = tile->bottomBar();
        button(bar, "recordBtn")->click();
        tile->onStartRecord(true);
        QVERIFY(tile->isRecording());
        tile->hide();
        QVERIFY(bar->isHidden());
        for (int second = 0; second < 3; ++second) {
            clock.advance(1000);
            SETTLE(bar);
        }
        tile->show();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->geometry(), host.barPlace());
        QVERIFY(!bar->findChild<QLabel*>("timeLabel")->isHidden());
        QCOMPARE(labelText(bar, "timeLabel"), QString("00:03"));
    }

    void fitVideoWnd_data()
    {
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<QSize>("stream");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QRect>("surface");
        QTest::newRow("wide tile") << QSize(600, 400) << QSize(1920, 1080) << false << QRect(0, 31, 600, 337);
        QTest::newRow("wide tile forced")
            << QSize(600, 400) << QSize(1920, 1080) << true << QRect(0, 31, 600, 337);
        QTest::newRow("tall tile keeps its width")
            << QSize(300, 600) << QSize(1920, 1080) << false << QRect(0, 33, 300, 533);
        QTest::newRow("tall tile forced")
            << QSize(300, 600) << QSize(1920, 1080) << true << QRect(0, 216, 300, 168);
        QTest::newRow("tall stream in a wide tile")
            << QSize(600, 400) << QSize(1080, 1920) << false << QRect(187, 0, 225, 400);
        QTest::newRow("flat stream in a tall tile")
            << QSize(300, 600) << QSize(1000, 100) << false << QRect(0, 0, 300, 600);
        QTest::newRow("square tile") << QSize(400, 400) << QSize(640, 480) << false << QRect(0, 50, 400, 300);
        QTest::newRow("stream without a width")
            << QSize(600, 400) << QSize(0, 1080) << true << QRect(1, 2, 3, 4);
        QTest::newRow("stream without a height")
            << QSize(600, 400) << QSize(1920, 0) << false << QRect(1, 2, 3, 4);
        QTest::newRow("empty tile") << QSize(0, 0) << QSize(1920, 1080) << true << QRect(0, 0, 0, 0);
    }
    void fitVideoWnd()
    {
        QFETCH(QSize, tile);
        QFETCH(QSize, stream);
        QFETCH(bool, forced);
        QFETCH(QRect, surface);
        CPreviewFrame frame;
        frame.resize(tile);
        frame.videoWnd()->setGeometry(1, 2, 3, 4);
        frame.fitVideoWnd(stream.width(), stream.height(), forced);
        QCOMPARE(frame.videoWnd()->geometry(), surface);
    }

    void previewInfoFillsTheTitleAndFitsTheSurface()
    {
        SourceBtnFrame sources;
        sources.onSourceBtnClicked(3);
        auto dev = camera("Desk Cam", 102, 1280, 720, 30);
        CPreviewFrame tile;
        tile.resize(640, 480);
        CPreviewFrame::saveSpinPress(3, 2);
        tile.setPreviewInfo(dev.get(), true);
        QVERIFY(tile.isPreviewing());
        QCOMPARE(labelText(tile.titleBar(), "CameraName"), QString("Desk Cam"));
        QCOMPARE(labelText(tile.titleBar(), "StreamValue"), QString("H264"));
        QCOMPARE(labelText(tile.titleBar(), "PixValue"), QString("1280 * 720"));
        QCOMPARE(labelText(tile.titleBar(), "FrameRatesValue"), QString("30fps"));
        QCOMPARE(tile.videoWnd()->geometry(), QRect(0, 60, 640, 360));
        QCOMPARE(CPreviewFrame::spinPresses().at(3), -1);

        // A stop changes the flag only.
        tile.setPreviewInfo(dev.get(), false);
        QVERIFY(!tile.isPreviewing());
        QCOMPARE(labelText(tile.titleBar(), "CameraName"), QString("Desk Cam"));
        sources.onSourceBtnClicked(1);
    }

    void resizeSendsOnlyPressedRotationsAgain()
    {
        SourceBtnFrame sources;
        sources.onSourceBtnClicked(4);
        auto dev = camera("Desk Cam", 101, 1920, 1080, 30);
        CPreviewFrame tile;
        tile.resize(600, 400);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        CPreviewFrame::saveSpinPress(2, 1);
        CPreviewFrame::saveSpinPress(3, 0);
        tile.setPreviewInfo(dev.get(), true); // window 4: started, nothing pressed yet
        QSignalSpy resend(&tile, &CPreviewFrame::signalSpinResize);
        tile.resize(300, 600);
        QTRY_COMPARE(resend.count(), 2);
        QCOMPARE(resend.at(0).at(0).value<WindowIndex>(), Window2);
        QCOMPARE(resend.at(0).at(1).toInt(), 1);
        QCOMPARE(resend.at(1).at(0).value<WindowIndex>(), Window3);
        QCOMPARE(resend.at(1).at(1).toInt(), 0);
        QCOMPARE(tile.videoWnd()->geometry(), QRect(0, 33, 300, 533));
        // The table gained no entries for windows nobody pressed in.
        QCOMPARE(CPreviewFrame::spinPresses().count(1), size_t(0));
        sources.onSourceBtnClicked(1);
    }
};

VISTRO_TEST_MAIN(TestPreviewTile)
#include "tst_previewtile.moc"
