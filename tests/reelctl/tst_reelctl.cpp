// The player library on a running preview: the overlay and the effects show in the window's pixels.
#include "ChannelWorld.h"
#include "PreviewBase.h"
#include "ReeloCall.h"
#include "ReeloLibrary.h"
#include "TestMain.h"
#include "trellis/TrellisPlayerPort.h"
#include "usbsim/UsbStream.h"

#include <QLabel>
#include <QTest>

using namespace channeltest;

// The private base supplies the world that init and cleanup set up and tear down around each test.
// The label is the native window the preview draws into, and m_handle and m_port name the running
// preview and its player port.
class tst_Reelctl : public QObject, private ChannelWorld
{
    Q_OBJECT

    QLabel* m_label = nullptr;
    // Stays -1 until a preview starts; cleanup uses a negative handle to excuse a stop failure
    // when init never got one.
    int m_handle = -1;
    int m_port = -1;

    void showFrame()
    {
        // Counts painted frames first, pumps one frame through the channel, then polls until the
        // count rises, so the pixels read next come from that frame.
        const int64_t before = trellis::test::PaintedFrames();
        trellis::test::PumpChannel(m_handle, 1);
        QTRY_VERIFY(trellis::test::PaintedFrames() > before);
    }
    // Grabs the label afresh on each call, so each read sees the latest painted frame.
    QRgb pixel(int x, int y) { return m_label->grab().toImage().pixel(x, y); }

private slots:
    void init()
    {
        setUpWorld();
        m_label = new QLabel;
        // 160 by 90 pixels with top-left alignment keeps pixel coordinates fixed relative to the
        // picture drawn in it.
        m_label->resize(160, 90);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_label->show();
        UsbPreviewParam p{};
        p.dwSize = sizeof p;
        p.dwPreviewType = USB_STREAM_PS_MJPEG;
        // winId makes the label a native window, and the preview is given that window's handle.
        p.hWnd = uintptr_t(m_label->winId());
        m_handle = USB_StartPreview(m_camera, &p);
        QVERIFY(m_handle >= 0);
        m_port = USB_GetPlayerPort(m_camera, m_handle);
        QVERIFY(m_port >= 0);
    }

    void cleanup()
    {
        // The channel is stopped before the label is deleted, so the preview ends before the
        // window it draws into goes away.
        const bool stopped = USB_StopChannel(m_camera, m_handle) != 0;
        delete m_label;
        m_label = nullptr;
        tearDownWorld();
        QVERIFY2(stopped || m_handle < 0, "the preview channel did not stop");
    }

    void overlayShowsInThePreview()
    {
        camwise::PreviewBase base;
        base.setWindow(1);
        QByteArray red;
        for (int i = 0; i < 8 * 8; ++i) {
            red.append("\x00\x00\xFF\xFF", 4); // blue, green, red, alpha
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(red.constData());
        // The area runs from 0,0 to 0.5,0.5 of the window, so on 160 by 90 the overlay covers the
        // top-left 80 by 45 pixels: 10,10 turns red while 150,10 still shows bar 6 of the test
        // pattern.
        QCOMPARE(base.overlayPicture(bytes, red.size(), 8, 8, REELO_PIC_BGRA32, 0, 0, 0.0f, 0.0f, 0.5f, 0.5f,
                                     m_port),
                 0);
        showFrame();
        showFrame(); // drawn at the window's size
        QVERIFY2(colourNear(pixel(10, 10), qRgb(255, 0, 0)), qPrintable(QString::number(pixel(10, 10), 16)));
        QVERIFY(colourNear(pixel(150, 10), usbsim::TestPatternBarColor(6)));

        // Failures answer their error code, never 0.
        QCOMPARE(base.overlayPicture(bytes, red.size(), 8, 8, REELO_PIC_BGRA32, 0, 0, 0.0f, 0.0f, 0.5f, 0.5f,
                                     m_port + 1000),
                 int(REELO_ERR_NO_PORT));
        // 10 bytes are far fewer than the 8 x 8 x 4 = 256 that an 8 by 8 BGRA picture needs, so
        // the picture is refused.
        QCOMPARE(base.overlayPicture(bytes, 10, 8, 8, REELO_PIC_BGRA32, 0, 0, 0.0f, 0.0f, 0.5f, 0.5f, m_port),
                 int(REELO_ERR_BAD_PICTURE));

        // An empty area removes it.
        QCOMPARE(base.overlayPicture(bytes, red.size(), 8, 8, REELO_PIC_BGRA32, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f,
                                     m_port),
                 0);
        showFrame();
        // With the overlay gone, 10,10 shows the pattern's first bar again.
        QVERIFY(colourNear(pixel(10, 10), usbsim::TestPatternBarColor(0)));
    }

    void effectsChangeThePreview()
    {
        camwise::ReeloLibrary library;
        QVERIFY(library.isLoaded());
        using EnableFn = unsigned char (*)(int, int);
        using BeautyFn = unsigned char (*)(int, const FuBeautyParam*);
        using FilterFn = unsigned char (*)(int, const FuFilterParam*);
        // Each entry point is looked up by name and cast to the typed pointer above; all three
        // must be found before any of them is called.
        const auto enable = library.find<EnableFn>("Reelo_FU_SetFaceBeautyEnable");
        const auto beauty = library.find<BeautyFn>("Reelo_FU_SetFaceBeautyEffect");
        const auto filter = library.find<FilterFn>("Reelo_FU_SetFilterEffect");
        QVERIFY(enable && beauty && filter);
        const QRgb blue = usbsim::TestPatternBarColor(6);

        FuBeautyParam skin{};
        skin.iWhiten = 100;
        QVERIFY(beauty(m_port, &skin));
        QVERIFY(enable(m_port, 1));
        showFrame();
        showFrame();
        // Whitening moves the blue bar halfway to white.
        QVERIFY2(qRed(pixel(150, 10)) > qRed(blue) + 60, qPrintable(QString::number(pixel(150, 10), 16)));

        QVERIFY(enable(m_port, 0));
        FuFilterParam colourTable{3, 100, 6, {0, 0}};
        QVERIFY(filter(m_port, &colourTable));
        showFrame();
        QVERIFY2(!colourNear(pixel(150, 10), blue, 20),
                 qPrintable(QString::number(pixel(150, 10), 16) + " " + QString::number(blue, 16)));
        // Setting iLevel to 0 and applying the filter again brings the bar back near its plain
        // blue.
        colourTable.iLevel = 0;
        QVERIFY(filter(m_port, &colourTable));
        showFrame();
        QVERIFY(colourNear(pixel(150, 10), blue));

        // No preview on that port: refused with its reason.
        using LastErrorFn = int (*)(int);
        // Port m_port + 1000 has no preview, so the call fails, and the library's last error for
        // that port names the reason.
        QVERIFY(!enable(m_port + 1000, 1));
        QCOMPARE(library.find<LastErrorFn>("Reelo_GetLastError")(m_port + 1000), int(REELO_ERR_NO_PORT));
    }
};

VISTRO_TEST_MAIN(tst_Reelctl)
#include "tst_reelctl.moc"
