// The preview area on the simulated world: previews in each window, the events the pages get, the
// retries of a failing start, split layouts and maximising, snapshots, rotation and unplugging.
#include <QTest>

#include <atomic>
#include <thread>

#include "PreviewBase.h"
#include "PreviewWorld.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"

#include <QScreen>

using namespace camwise;
using previewtest::manager;

namespace {

using Codes = std::vector<int>;

// Fractions of a picture; the test scene's white bar stands at its left, the blue one at its right.
QRgb pixelAt(const QLabel* surface, double fx, double fy)
{
    // The fractions are scaled to the last pixel index, so 1.0 stays inside the image. For a
    // 1280-wide picture, fx 0.97 reads column int(0.97 × 1279) = 1240.
    const QImage image = surface->pixmap(Qt::ReturnByValue).toImage();
    return image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

bool isWhite(QRgb c)
{
    // Each channel above 200 counts as white, which leaves room for blur in the decoded picture.
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

void doubleClick(QWidget* tile)
{
    // sendEvent delivers the double click synchronously, so the layout has already changed when
    // doubleClick returns. The point (10, 10) lies inside the tile.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPoint(10, 10), tile->mapToGlobal(QPoint(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &click);
}

QList<int> visibleWindows(const PreviewContainerFrame& area)
{
    QList<int> shown;
    for (int w = 1; w <= 4; ++w) {
        // Visibility is taken relative to the area, not the screen, so a tile counts as shown even
        // while the area itself is not on screen.
        if (area.getPreviewWindow(w)->isVisibleTo(&area)) {
            shown << w;
        }
    }
    return shown;
}

// Gives (column, row) so the result compares directly with the QPoint{x, y} cells of
// splitLayouts_data. It gives (-1, -1) when the area's layout is not a grid or the tile is not in
// it.
QPoint cellOf(const PreviewContainerFrame& area, int window)
{
    auto* grid = qobject_cast<QGridLayout*>(area.layout());
    const int index = grid ? grid->indexOf(area.getPreviewWindow(window)) : -1;
    if (index < 0) {
        return QPoint(-1, -1);
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

} // namespace

class TestPreviewContainer : public QObject
{
    Q_OBJECT

private:
    // Built up in init and torn down in cleanup, so every test starts with fresh cameras, tiles
    // and an empty journal.
    previewtest::PreviewWorld m_world;

private slots:
    void init() { QVERIFY(m_world.setUp()); }
    void cleanup() { m_world.tearDown(); }

    void previewInEachWindow_data()
    {
        QTest::addColumn<int>("window");
        for (int w = 1; w <= 4; ++w) {
            QTest::newRow(qPrintable(QString("window %1").arg(w))) << w;
        }
    }
    void previewInEachWindow()
    {
        QFETCH(int, window);
        UsbDev* cam = m_world.cameras[0];
        QVERIFY(m_world.area->startPreview(cam, USB_STREAM_MJPEG, WindowIndex(window)));
        // taken() hands back the page events gathered since its last call and forgets them;
        // badWindowTouchesNothing calls it to discard them.
        QCOMPARE(m_world.page.taken(), Codes{PreviewEvent::PreviewStarted});
        QVERIFY(cam->isPreviewing());
        QCOMPARE(int(cam->windowIndex()), window);
        QVERIFY(cam->previewHandle() >= 0);
        QVERIFY(cam->playerPort() >= 0);
        QVERIFY(m_world.tile(window)->isPreviewing());
        QCOMPARE(m_world.tile(window)->titleBar()->findChild<QLabel*>("CameraName")->text(),
                 QString("Vistro N200"));

        // The request named the tile's own surface, and the camera's picture arrives there.
        const auto calls = trellis::test::Journal("USB_StartPreview");
        QCOMPARE(int(calls.size()), 1);
        QVERIFY(m_world.showFrames(window));
        QLabel* surface = m_world.area->getPreviewVideoWnd(window);
        QVERIFY(isWhite(pixelAt(surface, 0.03, 0.3)));
        QVERIFY(!isWhite(pixelAt(surface, 0.97, 0.3)));
        // Only the requested window gets a picture; the other three surfaces stay empty.
        for (int other = 1; other <= 4; ++other) {
            if (other != window) {
                QVERIFY(!previewtest::hasPicture(m_world.area->getPreviewVideoWnd(other)));
            }
        }

        m_world.area->onStopPreview(window);
        QCOMPARE(m_world.page.taken(), Codes{PreviewEvent::PreviewStopped});
        QVERIFY(!cam->isPreviewing());
        QCOMPARE(int(cam->windowIndex()), 0);
        QVERIFY(!m_world.tile(window)->isPreviewing());
        QVERIFY(!previewtest::hasPicture(surface));
        // Stopping leaves no SDK channel open.
        QCOMPARE(trellis::test::ChannelCount(), 0);
    }

    void restartInTheSameWindowStopsFirst()
    {
        UsbDev* cam = m_world.cameras[1];
        // Choosing source button 2 makes window 2 the one that onPreview uses. The second
        // onPreview of the same camera there stops the first preview before starting again: one
        // StopChannel call, one channel left.
        m_world.sources->onSourceBtnClicked(2);
        m_world.area->onPreview(cam, USB_STREAM_MJPEG);
        m_world.area->onPreview(cam, USB_STREAM_MJPEG);
        QCOMPARE(m_world.page.taken(), (Codes{PreviewEvent::PreviewStarted, PreviewEvent::PreviewStopped,
                                              PreviewEvent::PreviewStarted}));
        QCOMPARE(int(cam->windowIndex()), 2);
        QCOMPARE(trellis::test::ChannelCount(), 1);
        QCOMPARE(int(trellis::test::Journal("USB_StopChannel").size()), 1);
    }

    void startRetries_data()
    {
        // The number of USB_StartPreview calls made to fail. Reading the rows together: a retry
        // line is logged each time an attempt after the first fails, numbered from 0. Two failures
        // log only "Times 0", and four failures fail every attempt, logging 0 to 2.
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("retryLines");
        QTest::addColumn<int>("event");
        QTest::newRow("first attempt") << 0 << true << QStringList() << int(PreviewEvent::PreviewStarted);
        QTest::newRow("second attempt") << 1 << true << QStringList() << int(PreviewEvent::PreviewStarted);
        QTest::newRow("third attempt")
            << 2 << true << QStringList{"ReStartPreview Times 0"} << int(PreviewEvent::PreviewStarted);
        QTest::newRow("never") << 4 << false
                               << QStringList{"ReStartPreview Times 0", "ReStartPreview Times 1",
                                              "ReStartPreview Times 2"}
                               << int(PreviewEvent::PreviewStartFailed);
    }
    void startRetries()
    {
        QFETCH(int, failures);
        QFETCH(bool, started);
        QFETCH(QStringList, retryLines);
        QFETCH(int, event);
        keelson::LogCapture log;
        trellis::test::FailCall(trellis::test::Fault("USB_StartPreview", USB_ERR_INJECTED).times(failures));
        const int64_t before = m_world.clock->sleptMs();
        UsbDev* cam = m_world.cameras[0];
        QCOMPARE(m_world.area->startPreview(cam, USB_STREAM_MJPEG, Window1), started);
        QCOMPARE(m_world.page.taken(), Codes{event});

        QStringList lines;
        for (const auto& record : log.records()) {
            if (QString::fromStdString(record.message).startsWith("ReStartPreview Times")) {
                lines << QString::fromStdString(record.message);
            }
        }
        QCOMPARE(lines, retryLines);
        // At most four attempts are made, so the "never" row's four injected failures use them all
        // up.
        const int attempts = std::min(failures + 1, 4);
        QCOMPARE(int(trellis::test::Journal("USB_StartPreview").size()), attempts);
        // A second apart on the clock, never on the wall.
        QVERIFY(m_world.clock->sleptMs() - before >= int64_t(attempts - 1) * 1000);
        QCOMPARE(cam->isPreviewing(), started);
        QCOMPARE(int(cam->windowIndex()), started ? 1 : 0);
        // The error line is logged only when every attempt has failed.
        QCOMPARE(log.contains(keelson::LogLevel::Error, "startPreview Failed error:99"), !started);
        // The tile keeps what it was told about the camera either way.
        QVERIFY(m_world.tile(1)->isPreviewing());
    }

    void streamObjectPerWindow()
    {
        const PreviewContainerFrame& area = *m_world.area;
        for (int w = 1; w <= 4; ++w) {
            // Each of windows 1 to 4 has its own stream object that knows its index. Indexes 0 and
            // 5 give null from each of the three getters.
            QVERIFY(area.getPreviewBase(w));
            QCOMPARE(area.getPreviewBase(w)->window(), w);
            QCOMPARE(area.getPreviewWindow(w)->objectName(), QString("window%1").arg(w));
        }
        QVERIFY(area.getPreviewBase(1) != area.getPreviewBase(2));
        QVERIFY(!area.getPreviewBase(0));
        QVERIFY(!area.getPreviewBase(5));
        QVERIFY(!area.getPreviewWindow(0));
        QVERIFY(!area.getPreviewVideoWnd(5));
    }

    void processWidePointer()
    {
        // Nothing is registered after setUp. Destroying a frame that was never registered leaves
        // the stored pointer alone, while destroying the registered one clears it. The area is
        // detached from the manager before it is destroyed.
        QVERIFY(!getPreviewContainer());
        setPreviewContainer(m_world.area.get());
        QCOMPARE(getPreviewContainer(), static_cast<QWidget*>(m_world.area.get()));
        auto other = std::make_unique<PreviewContainerFrame>();
        other.reset();
        QCOMPARE(getPreviewContainer(), static_cast<QWidget*>(m_world.area.get()));
        manager()->detach(m_world.area.get());
        m_world.area.reset(); // the stored area goes: the pointer must not dangle
        QVERIFY(!getPreviewContainer());
    }

    void badWindowTouchesNothing_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("none") << 0;
        QTest::newRow("past four") << 5;
        QTest::newRow("negative") << -1;
    }
    void badWindowTouchesNothing()
    {
        QFETCH(int, window);
        UsbDev* cam = m_world.cameras[0];
        QVERIFY(m_world.area->startPreview(cam, USB_STREAM_MJPEG, Window1));
        m_world.page.taken();
        trellis::test::ClearJournal();
        // A window outside 1 to 4 is refused before any SDK call or page event, and the preview
        // already running in window 1 goes on.
        QVERIFY(!m_world.area->startPreview(cam, USB_STREAM_MJPEG, WindowIndex(window)));
        QVERIFY(m_world.page.taken().empty());
        QVERIFY(trellis::test::Journal().empty());
        QVERIFY(cam->isPreviewing());
        QCOMPARE(int(cam->windowIndex()), 1);
    }

    void splitLayouts_data()
    {
        // Types 1 to 4 show only the window of that number. Type 5 shows windows 1 and 2 side by
        // side, type 6 windows 3 and 4, and type 7 all four in a 2×2 grid. Cells are (column,
        // row).
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("windows");
        QTest::addColumn<QList<QPoint>>("cells");
        QTest::newRow("1") << 1 << QList<int>{1} << QList<QPoint>{{0, 0}};
        QTest::newRow("2") << 2 << QList<int>{2} << QList<QPoint>{{0, 0}};
        QTest::newRow("3") << 3 << QList<int>{3} << QList<QPoint>{{0, 0}};
        QTest::newRow("4") << 4 << QList<int>{4} << QList<QPoint>{{0, 0}};
        QTest::newRow("5") << 5 << QList<int>{1, 2} << QList<QPoint>{{0, 0}, {1, 0}};
        QTest::newRow("6") << 6 << QList<int>{3, 4} << QList<QPoint>{{0, 0}, {1, 0}};
        QTest::newRow("7") << 7 << QList<int>{1, 2, 3, 4} << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    }
    void splitLayouts()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, windows);
        QFETCH(QList<QPoint>, cells);
        PreviewContainerFrame& area = *m_world.area;
        area.onSplitTypeChanged(type);
        QCOMPARE(area.splitType(), type);
        QCOMPARE(visibleWindows(area), windows);
        for (int i = 0; i < windows.size(); ++i) {
            QCOMPARE(cellOf(area, windows[i]), cells[i]);
        }
        auto* grid = qobject_cast<QGridLayout*>(area.layout());
        QVERIFY(grid);
        // The grid holds only the shown windows, with one pixel of spacing and margin.
        QCOMPARE(grid->count(), windows.size());
        QCOMPARE(grid->spacing(), 1);
        QCOMPARE(grid->contentsMargins(), QMargins(1, 1, 1, 1));

        // An unknown type keeps the tiles and leaves an empty grid.
        area.onSplitTypeChanged(9);
        QCOMPARE(visibleWindows(area), windows);
        QCOMPARE(area.layout()->count(), 0);
    }

    void doubleClickMaximisesAndRestores()
    {
        PreviewContainerFrame& area = *m_world.area;
        area.onSplitTypeChanged(7);
        // In the 2×2 layout a double click leaves only that tile, at the top-left cell; a second
        // one brings back all four in their cells.
        doubleClick(area.getPreviewWindow(3));
        QCOMPARE(visibleWindows(area), QList<int>{3});
        QCOMPARE(cellOf(area, 3), QPoint(0, 0));
        doubleClick(area.getPreviewWindow(3));
        QCOMPARE(visibleWindows(area), (QList<int>{1, 2, 3, 4}));
        QCOMPARE(cellOf(area, 4), QPoint(1, 1));

        // In a single-window layout nothing changes, but the tile's count still moves on: back in the
        // four-window layout its next double click restores instead of maximising.
        area.onSplitTypeChanged(1);
        doubleClick(area.getPreviewWindow(1));
        QCOMPARE(visibleWindows(area), QList<int>{1});
        area.onSplitTypeChanged(7);
        doubleClick(area.getPreviewWindow(1));
        QCOMPARE(visibleWindows(area), (QList<int>{1, 2, 3, 4}));
        doubleClick(area.getPreviewWindow(1));
        QCOMPARE(visibleWindows(area), QList<int>{1});
    }

    void snapshotOfATile()
    {
        QVERIFY(m_world.area->startPreview(m_world.cameras[1], USB_STREAM_MJPEG, Window2));
        QVERIFY(m_world.showFrames(2));
        m_world.barButton(2, "snapBtn")->click();
        QCOMPARE(m_world.lastTip(), QString("CaptureSucceeded"));
        const QStringList shots = m_world.files("*.jpg");
        QCOMPARE(shots.size(), 1);
        QImage shot(QDir(m_world.folder->path()).filePath(shots.first()));
        // The snapshot has the camera frame's full 1280×720 size, not the tile's size on screen.
        QCOMPARE(shot.size(), QSize(1280, 720));
        m_world.closeTips();

        // A tile without a camera has nothing to take.
        m_world.barButton(3, "snapBtn")->click();
        QCOMPARE(m_world.lastTip(), QString("CaptureFailed"));
        QCOMPARE(m_world.files("*.jpg").size(), 1);
    }

    void rotationTurnsThePicture_data()
    {
        // A row presses the button press + 1 times, so the rotation value after the presses runs
        // 1, 2, 0, -1. "white" is where the white bar should stand after the turn.
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("value");
        QTest::addColumn<QPointF>("white"); // where the scene's white bar now stands
        QTest::newRow("press 0: clockwise") << 0 << 1 << QPointF(0.9, 0.05);
        QTest::newRow("press 1: half turn") << 1 << 2 << QPointF(0.97, 0.6);
        QTest::newRow("press 2: upright") << 2 << 0 << QPointF(0.03, 0.3);
        QTest::newRow("press 3: counter-clockwise") << 3 << -1 << QPointF(0.45, 0.95);
    }
    void rotationTurnsThePicture()
    {
        QFETCH(int, press);
        QFETCH(int, value);
        QFETCH(QPointF, white);
        QVERIFY(m_world.area->startPreview(m_world.cameras[0], USB_STREAM_MJPEG, Window4));
        QVERIFY(m_world.showFrames(4));
        QLabel* surface = m_world.area->getPreviewVideoWnd(4);
        // Before the turn the expected spot is not white, except in the upright row, where it
        // already is.
        QVERIFY(!isWhite(pixelAt(surface, white.x(), white.y())) || press == 2);
        trellis::test::ClearJournal();

        PreviewWinBottom* bar = m_world.tile(4)->bottomBar();
        for (int i = 0; i <= press; ++i) {
            bar->findChild<QPushButton*>("spinBtn")->click();
        }
        const auto writes = trellis::test::Journal("USB_SetDeviceConfig");
        // Every click writes one rotation command to the device, and the simulated camera ends
        // with the row's value.
        QCOMPARE(int(writes.size()), press + 1);
        QCOMPARE(writes.back().command, int(USB_SET_ROTATE));
        QCOMPARE(usbsim::Bus::Instance()->camera(m_world.cameraIds[0])->rotation(), value);
        // The count kept for window 4 is the row's press index, one less than the clicks made.
        QCOMPARE(CPreviewFrame::spinPresses().at(4), press);

        // Waiting for a frame painted after the last click makes the pixel check see the turned
        // picture.
        const qint64 painted = trellis::test::PaintedFrames();
        trellis::test::PumpFrames(1);
        QTRY_VERIFY(trellis::test::PaintedFrames() > painted);
        QVERIFY(isWhite(pixelAt(surface, white.x(), white.y())));
    }

    void rotationNeedsAPreview()
    {
        // With no preview in the window, neither the button of window 1 nor a direct call for
        // window 2 writes any device config.
        m_world.barButton(1, "spinBtn")->click();
        m_world.area->onResizeSpinClick(Window2, 1);
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    void unplugDuringPreview()
    {
        QVERIFY(m_world.area->startPreview(m_world.cameras[0], USB_STREAM_MJPEG, Window1));
        QVERIFY(m_world.area->startPreview(m_world.cameras[1], USB_STREAM_MJPEG, Window2));
        QVERIFY(m_world.showFrames(1));
        QVERIFY(m_world.showFrames(2));
        m_world.page.taken();

        // Camera of another window than the current one (1): only 2, and its tile is cleared on the GUI
        // thread after the refresh thread's pass.
        usbsim::Bus::Instance()->unplug(m_world.cameraIds[1]);
        // The pass runs on a thread of its own, as a refresh thread would, and is joined before
        // the events are checked. The tile is cleared later on the GUI thread, hence QTRY_VERIFY.
        std::thread([] { manager()->updateDevInfo(false); }).join();
        QCOMPARE(m_world.page.taken(), Codes{PreviewEvent::CameraRemoved});
        QTRY_VERIFY(!m_world.tile(2)->isPreviewing());
        QVERIFY(!previewtest::hasPicture(m_world.area->getPreviewVideoWnd(2)));
        QVERIFY(m_world.tile(1)->isPreviewing());

        // The current window's camera: 2, then 7.
        usbsim::Bus::Instance()->unplug(m_world.cameraIds[0]);
        std::thread([] { manager()->updateDevInfo(false); }).join();
        // Unplugging the current window's camera gives a stop event as well as the removal.
        QCOMPARE(m_world.page.taken(), (Codes{PreviewEvent::CameraRemoved, PreviewEvent::PreviewStopped}));
        QTRY_VERIFY(!m_world.tile(1)->isPreviewing());
    }

    void pagesMayLookUpDevicesWhileNotified()
    {
        QVERIFY(m_world.area->startPreview(m_world.cameras[0], USB_STREAM_MJPEG, Window1));
        std::atomic<int> lookups{0};
        // This runs while a page is being notified; the device lookups must not block the pass
        // that notifies it.
        m_world.page.during = [&lookups] {
            manager()->getUsbDevList();
            manager()->getUsbDev(1);
            ++lookups;
        };
        std::atomic<bool> done{false};
        usbsim::Bus::Instance()->unplug(m_world.cameraIds[0]);
        std::thread pass([&done] {
            manager()->updateDevInfo(false);
            done = true;
        });
        // QTRY_VERIFY_WITH_TIMEOUT keeps the GUI event loop running, so whatever the pass hands to
        // the GUI thread can run while it waits. The count of 2 matches the two events that
        // unplugging the current window's camera gives.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        pass.join();
        m_world.page.during = nullptr;
        QCOMPARE(lookups.load(), 2);
    }

    // Pictures of the area with two live cameras in both skins, for a person to look at; run under a
    // real display (xvfb-run) with VISTRO_PREVIEW_SHOTS naming the folder they go to.
    void screenshotsInBothSkins()
    {
        const QString folder = qEnvironmentVariable("VISTRO_PREVIEW_SHOTS");
        if (folder.isEmpty()) {
            QSKIP("VISTRO_PREVIEW_SHOTS names no folder");
        }
        PreviewContainerFrame& area = *m_world.area;
        area.onSplitTypeChanged(7);
        area.move(0, 0);
        QVERIFY(area.startPreview(m_world.cameras[0], USB_STREAM_MJPEG, Window1));
        QVERIFY(area.startPreview(m_world.cameras[1], USB_STREAM_MJPEG, Window4));
        for (int skin : {0, 1}) {
            QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
            for (int i = 0; i < 5; ++i) {
                QVERIFY(m_world.showFrames(1));
                QTest::qWait(50);
            }
            // The Enter event and onStartRecord(true) put window 1's bars into their hover and
            // recording look before the screen is grabbed.
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(area.getPreviewWindow(1), &enter);
            area.getPreviewWindow(1)->bottomBar()->onStartRecord(true);
            QTest::qWait(300);
            // The area sits at (0, 0), so grabbing the desktop (window id 0) from the origin at
            // the area's size takes just the area.
            const QPixmap shot =
                QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, area.width(), area.height());
            QVERIFY(shot.save(QDir(folder).filePath(QString("preview-skin%1.png").arg(skin))));
        }
    }
};

VISTRO_TEST_MAIN(TestPreviewContainer)
#include "tst_previewcontainer.moc"
