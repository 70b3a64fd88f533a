// The SDK's previews: painted into a window until stopped, bad windows refused, and the player port
// with its overlay and frame hook.
#include "ChannelWorld.h"
#include "TestMain.h"
#include "trellis/TrellisPlayerPort.h"
#include "usbsim/UsbStream.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <memory>

using namespace channeltest;

class tst_Preview : public QObject, private ChannelWorld
{
    Q_OBJECT

private slots:
    void init() { setUpWorld(); }
    void cleanup() { tearDownWorld(); }

    void previewPaintsThePatternAndNothingAfterStop_data();
    void previewPaintsThePatternAndNothingAfterStop();
    void previewRefusesBadWindows_data();
    void previewRefusesBadWindows();
    void playerPortBelongsToThePreview();
    void frameHookChangesThePreviewUntilRemoved();
};

void tst_Preview::previewPaintsThePatternAndNothingAfterStop_data()
{
    QTest::addColumn<bool>("label");
    QTest::newRow("video surface label") << true;
    QTest::newRow("plain widget") << false;
}

void tst_Preview::previewPaintsThePatternAndNothingAfterStop()
{
    QFETCH(bool, label);
    std::unique_ptr<QWidget> window(label ? new QLabel : new QWidget);
    window->resize(320, 180);
    window->show();
    auto* surface = qobject_cast<QLabel*>(window.get());
    UsbPreviewParam p{};
    p.dwSize = sizeof p;
    p.dwPreviewType = USB_STREAM_PS_MJPEG;
    p.hWnd = uintptr_t(window->winId());
    p.byChannel = 1;
    const int handle = USB_StartPreview(m_camera, &p);
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));

    // The first frame goes out at the camera's size; the window's size is learnt when it is painted.
    const int64_t before = trellis::test::PaintedFrames();
    trellis::test::PumpChannel(handle, 1);
    QTRY_VERIFY(trellis::test::PaintedFrames() > before);
    trellis::test::PumpChannel(handle, 1);
    QTRY_VERIFY(trellis::test::PaintedFrames() > before + 1);
    const QImage shot = window->grab().toImage();
    if (surface) {
        QCOMPARE(surface->pixmap(Qt::ReturnByValue).size(), QSize(320, 180));
    }
    // Bars left to right: white, yellow, cyan, green, magenta, red, blue.
    for (int bar = 0; bar < 7; ++bar) {
        const QPoint at(320 * bar / 7 + 320 / 14, 30);
        QVERIFY2(colourNear(shot.pixel(at), usbsim::TestPatternBarColor(bar)),
                 qPrintable(QStringLiteral("bar %1: %2").arg(bar).arg(shot.pixel(at), 8, 16)));
    }

    // A frame already on its way when the preview stops is never painted.
    const int64_t painted = trellis::test::PaintedFrames();
    trellis::test::PumpChannel(handle, 1);
    QVERIFY(USB_StopChannel(m_camera, handle));
    if (surface) {
        surface->clear(); // what the preview area does after a stop
    }
    // Not even a repaint right after the stop, before any event has run, brings the picture back.
    const QImage rightAfter = window->grab().toImage();
    QVERIFY(!colourNear(rightAfter.pixel(320 / 14 + 320 / 7, 30), usbsim::TestPatternBarColor(1)));
    QTest::qWait(20);
    QCOMPARE(trellis::test::PaintedFrames(), painted);
    if (surface) {
        QVERIFY(surface->pixmap(Qt::ReturnByValue).isNull());
    }
    const QImage after = window->grab().toImage();
    QVERIFY(!colourNear(after.pixel(320 / 14 + 320 / 7, 30), usbsim::TestPatternBarColor(1)));
    QCOMPARE(USB_GetPlayerPort(m_camera, handle), -1);
}

void tst_Preview::previewRefusesBadWindows_data()
{
    QTest::addColumn<quint64>("window");
    QTest::addColumn<int>("previewType");
    QTest::addColumn<int>("error");
    QTest::newRow("window 0") << quint64(0) << int(USB_STREAM_PS_MJPEG) << int(USB_ERR_PARAMETER);
    QTest::newRow("unknown window") << quint64(0x7ffffff0) << int(USB_STREAM_PS_MJPEG)
                                    << int(USB_ERR_PARAMETER);
    QTest::newRow("unknown preview type") << quint64(1) << 999 << int(USB_ERR_NOT_SUPPORT);
}

void tst_Preview::previewRefusesBadWindows()
{
    QFETCH(quint64, window);
    QFETCH(int, previewType);
    QFETCH(int, error);
    UsbPreviewParam p{};
    p.dwSize = sizeof p;
    p.dwPreviewType = uint32_t(previewType);
    p.hWnd = uintptr_t(window);
    QCOMPARE(USB_StartPreview(m_camera, &p), -1);
    QCOMPARE(USB_GetLastError(), error);
    QCOMPARE(trellis::test::ChannelCount(), 0);
}

void tst_Preview::playerPortBelongsToThePreview()
{
    QLabel label;
    label.resize(160, 90);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.show();
    UsbPreviewParam p{};
    p.dwSize = sizeof p;
    p.dwPreviewType = USB_STREAM_PS_H264;
    p.hWnd = uintptr_t(label.winId());
    const int handle = USB_StartPreview(m_camera, &p);
    QVERIFY(handle >= 0);
    QVERIFY(USB_GetPlayerPort(m_camera, handle) >= 0);
    // Another login's handle, or a stream that is no preview, has no port.
    QCOMPARE(USB_GetPlayerPort(m_otherCamera, handle), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_CHANNEL));
    // The port lays a picture over the preview.
    const int port = USB_GetPlayerPort(m_camera, handle);
    QImage mark(8, 8, QImage::Format_RGB32);
    mark.fill(Qt::black);
    QVERIFY(trellis::SetPortOverlay(port, mark, QRectF(0, 0, 0.5, 0.5), 1.0));
    QVERIFY(!trellis::SetPortOverlay(port + 1000, mark, QRectF(0, 0, 0.5, 0.5), 1.0));
    const int64_t before = trellis::test::PaintedFrames();
    trellis::test::PumpChannel(handle, 1);
    QTRY_VERIFY(trellis::test::PaintedFrames() > before);
    trellis::test::PumpChannel(handle, 1);
    QTRY_VERIFY(trellis::test::PaintedFrames() > before + 1);
    const QImage shot = label.grab().toImage();
    QVERIFY(colourNear(shot.pixel(10, 10), qRgb(0, 0, 0)));                   // under the overlay
    QVERIFY(colourNear(shot.pixel(150, 10), usbsim::TestPatternBarColor(6))); // beside it

    Sink sink;
    const int stream = startStream(m_camera, USB_STREAM_MJPEG, &sink);
    QVERIFY(stream >= 0);
    QCOMPARE(USB_GetPlayerPort(m_camera, stream), -1);
    QVERIFY(USB_StopChannel(m_camera, stream));
    QVERIFY(USB_StopChannel(m_camera, handle));
}

void tst_Preview::frameHookChangesThePreviewUntilRemoved()
{
    QLabel label;
    label.resize(160, 90);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.show();
    UsbPreviewParam p{};
    p.dwSize = sizeof p;
    p.dwPreviewType = USB_STREAM_PS_MJPEG;
    p.hWnd = uintptr_t(label.winId());
    const int handle = USB_StartPreview(m_camera, &p);
    QVERIFY(handle >= 0);
    const int port = USB_GetPlayerPort(m_camera, handle);
    QVERIFY(!trellis::SetPortFrameHook(port + 1000, [](int, QImage&) {}));

    // The hook sees each frame before the overlay, which stays on top of what the hook made.
    std::atomic<int> calls{0};
    std::atomic<int> seenPort{-1};
    QVERIFY(trellis::SetPortFrameHook(port, [&](int hookPort, QImage& frame) {
        seenPort = hookPort;
        ++calls;
        frame.invertPixels();
    }));
    QImage mark(8, 8, QImage::Format_RGB32);
    mark.fill(Qt::black);
    QVERIFY(trellis::SetPortOverlay(port, mark, QRectF(0, 0, 0.25, 0.25), 1.0));
    const auto showFrame = [&] {
        const int64_t before = trellis::test::PaintedFrames();
        trellis::test::PumpChannel(handle, 1);
        QTRY_VERIFY(trellis::test::PaintedFrames() > before);
    };
    showFrame();
    showFrame(); // the second frame is drawn at the window's size
    QCOMPARE(seenPort.load(), port);
    const QRgb blue = usbsim::TestPatternBarColor(6);
    const QRgb inverted = qRgb(255 - qRed(blue), 255 - qGreen(blue), 255 - qBlue(blue));
    QImage shot = label.grab().toImage();
    QVERIFY2(colourNear(shot.pixel(150, 10), inverted), qPrintable(QString::number(shot.pixel(150, 10), 16)));
    QVERIFY(colourNear(shot.pixel(10, 10), qRgb(0, 0, 0)));

    // Removed: the next frame is the camera's own again, and the hook is never called after.
    QVERIFY(trellis::SetPortFrameHook(port, nullptr));
    const int callsAtRemoval = calls;
    showFrame();
    shot = label.grab().toImage();
    QVERIFY(colourNear(shot.pixel(150, 10), blue));
    QCOMPARE(calls.load(), callsAtRemoval);
    QVERIFY(USB_StopChannel(m_camera, handle));
    QVERIFY(!trellis::SetPortFrameHook(port, [](int, QImage&) {}));
}

VISTRO_TEST_MAIN(tst_Preview)
#include "tst_preview.moc"
