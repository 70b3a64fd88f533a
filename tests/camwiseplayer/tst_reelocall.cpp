/*
 * Checks ReeloCall's static pixel helpers and two of its refusal and comparison paths against
 * hand-computed bytes. rgb24ToYv12 reads packed blue-green-red pixels and, as the expected layouts
 * show, writes a full-size Y plane, then one V byte and one U byte for each 2 x 2 block. swapRgb
 * reverses the byte order of every three-byte pixel, whether into a second buffer or in place. A
 * PreviewBase that cannot load the overlay library reports kOverlayFailed and holds no port, and
 * isSameHeader refuses both a shorter length and a changed last byte.
 */
#include <QTest>

#include <vector>

#include "PreviewBase.h"
#include "ReeloCall.h"
#include "TestMain.h"

using camwise::ReeloCall;

class TestReeloCall : public QObject
{
    Q_OBJECT

private slots:
    void rgb24ToYv12_data()
    {
        QTest::addColumn<QByteArray>("bgr"); // 2 x 2 pixels, blue-green-red
        QTest::addColumn<QByteArray>("yuv"); // Y Y Y Y V U
        QTest::newRow("white: 255 x the Y sum + 16 truncates to 234")
            << QByteArray(12, char(255)) << QByteArray("\xEA\xEA\xEA\xEA\x80\x80", 6);
        QTest::newRow("black") << QByteArray(12, 0) << QByteArray("\x10\x10\x10\x10\x80\x80", 6);
        QTest::newRow("red: input bytes 0, 0, 255")
            << QByteArray("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF", 12)
            << QByteArray("\x51\x51\x51\x51\xF0\x5A", 6);
        // Red, green, blue, white: Y per pixel in place; V and U the floored means of the four.
        // V: 240, 34, 109, 128 -> 511 / 4 = 127; U: 90, 53, 240, 128 -> 511 / 4 = 127.
        QTest::newRow("uneven block") << QByteArray("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\xFF\xFF", 12)
                                      << QByteArray("\x51\x90\x28\xEA\x7F\x7F", 6);
    }

    void rgb24ToYv12()
    {
        QFETCH(QByteArray, bgr);
        QFETCH(QByteArray, yuv);
        // The output is filled with 0xAA first, so any byte the conversion leaves unwritten shows
        // up as a mismatch instead of passing as a zero.
        std::vector<unsigned char> out(6, 0xAA);
        ReeloCall::rgb24ToYv12(out.data(), reinterpret_cast<const unsigned char*>(bgr.constData()), 2, 2);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out.data()), 6).toHex(' '), yuv.toHex(' '));
    }

    // Row stride is 4 pixels x 3 bytes = 12. The output is 8 Y bytes, then 2 V and 2 U bytes, one
    // per 2 x 2 block, so V lands at out[8..9] and U at out[10..11].
    void yv12PlanesOfAWiderFrame()
    {
        // 4 x 2: two chroma blocks, left black and right white; V plane before U plane.
        QByteArray bgr(24, 0);
        // Bytes 6..11 of each row are pixels 2 and 3, which makes the right half of the frame
        // white.
        for (int row = 0; row < 2; ++row) {
            for (int i = 6; i < 12; ++i) {
                bgr[row * 12 + i] = char(255);
            }
        }
        std::vector<unsigned char> out(12, 0);
        ReeloCall::rgb24ToYv12(out.data(), reinterpret_cast<const unsigned char*>(bgr.constData()), 4, 2);
        // out[0] is the Y of the black top-left pixel and out[3] the Y of the white top-right one,
        // matching 16 and 234 in the data rows above.
        QCOMPARE(int(out[0]), 16);
        QCOMPARE(int(out[3]), 234);
        QCOMPARE(int(out[8]), 128); // V of the left block
        QCOMPARE(int(out[9]), 128); // V of the right block
        QCOMPARE(int(out[10]), 128);
        QCOMPARE(int(out[11]), 128);
    }

    // The width and height arguments count pixels, so (2, 1) converts six bytes. The second call
    // passes the same buffer as source and destination.
    void swapRgbReversesEveryPixel()
    {
        const unsigned char in[] = {1, 2, 3, 4, 5, 6};
        unsigned char out[6] = {};
        ReeloCall::swapRgb(in, out, 2, 1);
        const unsigned char expected[] = {3, 2, 1, 6, 5, 4};
        QVERIFY(std::equal(out, out + 6, expected));
        unsigned char inPlace[] = {1, 2, 3};
        ReeloCall::swapRgb(inPlace, inPlace, 1, 1);
        QCOMPARE(int(inPlace[0]), 3);
        QCOMPARE(int(inPlace[2]), 1);
    }

    // Window 2 is set first so the overlay has a target. The expected result is the failure code,
    // with getPort still at -1.
    void withoutTheLibraryAnOverlayIsAFailure()
    {
        // The test folder has no "Reelctl" folder: the library is missing.
        camwise::PreviewBase base;
        base.setWindow(2);
        const unsigned char pixel[4] = {0, 0, 255, 255};
        QCOMPARE(base.overlayPicture(pixel, 4, 1, 1, 1, 3, 50, 1.0f, 1.0f, 1.0f, 1.0f, 0),
                 ReeloCall::kOverlayFailed);
        QCOMPARE(base.getPort(), -1);
    }

    // Only the length argument changes between the first two checks, so 39 is refused on its
    // length alone. Changing byte 39 then shows that the last of the forty bytes is compared too.
    void streamHeaderComparesFortyBytes()
    {
        ReeloCall call;
        const QByteArray zeros(40, 0);
        QVERIFY(call.isSameHeader(reinterpret_cast<const unsigned char*>(zeros.constData()), 40));
        QVERIFY(!call.isSameHeader(reinterpret_cast<const unsigned char*>(zeros.constData()), 39));
        QByteArray other = zeros;
        other[39] = 1;
        QVERIFY(!call.isSameHeader(reinterpret_cast<const unsigned char*>(other.constData()), 40));
    }
};

VISTRO_TEST_MAIN(TestReeloCall)
#include "tst_reelocall.moc"
