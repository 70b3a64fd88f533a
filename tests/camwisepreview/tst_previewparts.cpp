// The preview area's pieces that need no window: stream-type names, the preview request and the
// rotation record a press sends.
#include <QTest>

#include <cstring>

#include "PreviewRequest.h"
#include "StreamTypeName.h"
#include "TestMain.h"

using namespace camwise;

class TestPreviewParts : public QObject
{
    Q_OBJECT

private slots:
    // Named codes map to upper-case tokens, while 0, -1, 105 and 304 expect an empty string, so a
    // value between two known codes (105 sits after 104) gets no name rather than a neighbour's.
    void streamTypeName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("pcm") << 1 << "PCM";
        QTest::newRow("mjpeg") << 101 << "MJPEG";
        QTest::newRow("h264") << 102 << "H264";
        QTest::newRow("yuy2") << 103 << "YUY2";
        QTest::newRow("nv12") << 104 << "NV12";
        QTest::newRow("ps h264") << 201 << "PS_H264";
        QTest::newRow("ps mjpeg") << 202 << "PS_MJPEG";
        QTest::newRow("ps yuy2") << 203 << "PS_YUY2";
        QTest::newRow("ps nv12") << 204 << "PS_NV12";
        QTest::newRow("sdk recording has none") << 304 << "";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("negative") << -1 << "";
        QTest::newRow("between codes") << 105 << "";
    }
    void streamTypeName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(getStreamTypeName(code), name);
        QCOMPARE(getStreamTypeName(code).isEmpty(), name.isEmpty());
    }

    void previewRequestLayout()
    {
        // Builds a request for stream type 203, a window handle and channel 7, then reads its raw
        // bytes, so the check pins the packed layout rather than the field names.
        const UsbPreviewParam param = makePreviewParam(203, 0x1234ABCD, 7);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&param);
        uint32_t word = 0;
        // Copying each word out with memcpy reads the packed bytes without an unaligned access;
        // the words at offsets 0, 4 and 8 are expected to be 144, the stream type and 0.
        std::memcpy(&word, bytes + 0, 4);
        QCOMPARE(word, 144u);
        std::memcpy(&word, bytes + 4, 4);
        QCOMPARE(word, 203u);
        std::memcpy(&word, bytes + 8, 4);
        QCOMPARE(word, 0u);
        const uintptr_t window = param.hWnd; // the record is packed: no reference to the field itself
        QCOMPARE(window, uintptr_t(0x1234ABCD));
        QCOMPARE(int(bytes[offsetof(UsbPreviewParam, byChannel)]), 7);
        // Every byte after byChannel up to the end of the record must be zero, and a failure names
        // the offending offset.
        for (size_t i = offsetof(UsbPreviewParam, byChannel) + 1; i < sizeof param; ++i) {
            QVERIFY2(bytes[i] == 0, qPrintable(QString("byte %1").arg(i)));
        }
    }

    // Presses 0 to 3 cycle through 1, 2, 0 and -1; -1 and 4 fall outside the cycle and also give
    // -1, so the value alone cannot tell them apart from the fourth press.
    void rotationOfPress_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("value");
        QTest::newRow("first press turns clockwise") << 0 << 1;
        QTest::newRow("second a half turn") << 1 << 2;
        QTest::newRow("third upright") << 2 << 0;
        QTest::newRow("fourth counter-clockwise") << 3 << -1;
        QTest::newRow("no press recorded") << -1 << -1;
        QTest::newRow("past the cycle") << 4 << -1;
    }
    void rotationOfPress()
    {
        QFETCH(int, press);
        QFETCH(int, value);
        QCOMPARE(camwise::rotationOfPress(press), value);
        // The record built from a press carries the same value as rotationOfPress, and all of its
        // byRes bytes are zero.
        const UsbRotateParam record = makeRotateParam(press);
        QCOMPARE(record.iRotate, value);
        for (uint8_t b : record.byRes) {
            QCOMPARE(int(b), 0);
        }
    }
};

VISTRO_TEST_GUILESS_MAIN(TestPreviewParts)
#include "tst_previewparts.moc"
