// Pictures from V4L2 frames: the DCT scale for a tile, MJPEG decoded to a tile, and snapshot JPEGs from
// frames with and without their Huffman tables.
#include <QTest>

#include <map>

#include "ScriptedDevice.h"
#include "TestMain.h"
#include "usbsim/UsbStream.h"
#include "v4l2/V4l2Picture.h"

using namespace trellis::v4l2;

namespace {

std::vector<uint8_t> PatternJpeg(int w, int h)
{
    const usbsim::VideoMode mode{USB_STREAM_MJPEG, w, h, 30};
    std::vector<uint8_t> jpeg;
    usbsim::EncodeJpeg(usbsim::RenderTestPattern(QStringLiteral("Picture"), mode, 0, 0), 80, &jpeg);
    return jpeg;
}

// Every Huffman table of a JPEG's header by class and id, as its code counts and values.
std::map<int, QByteArray> Tables(const std::vector<uint8_t>& jpeg)
{
    std::map<int, QByteArray> tables;
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xC4) {
            size_t k = i + 4;
            while (k < i + 2 + length) {
                int count = 0;
                for (int b = 0; b < 16; ++b) {
                    count += jpeg[k + 1 + size_t(b)];
                }
                tables[jpeg[k]] = QByteArray(reinterpret_cast<const char*>(&jpeg[k + 1]), 16 + count);
                k += 17 + size_t(count);
            }
        }
        i += 2 + length;
    }
    return tables;
}

int MaxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); y += 7) {
        for (int x = 0; x < a.width(); x += 7) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

} // namespace

class TestV4l2Picture : public QObject
{
    Q_OBJECT

private slots:
    void dctScale_data();
    void dctScale();
    void decodeForTile_data();
    void decodeForTile();
    void decodeRefusesBrokenFrames();
    void snapshotTables();
};

void TestV4l2Picture::dctScale_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("tile");
    QTest::addColumn<int>("scale");
    QTest::newRow("1080p in a 640x360 tile: 3/8 gives 720x405") << QSize(1920, 1080) << QSize(640, 360) << 3;
    QTest::newRow("720p in a 640x360 tile: 4/8 exactly") << QSize(1280, 720) << QSize(640, 360) << 4;
    QTest::newRow("tile as large as the picture") << QSize(640, 360) << QSize(640, 360) << 8;
    QTest::newRow("tile larger than the picture") << QSize(640, 360) << QSize(1280, 720) << 8;
    QTest::newRow("a thumbnail") << QSize(1920, 1080) << QSize(200, 100) << 1;
    QTest::newRow("rounding up counts: 1080 * 1/8 = 135") << QSize(1920, 1080) << QSize(240, 135) << 1;
    QTest::newRow("a wide tile decides by width") << QSize(1280, 720) << QSize(1000, 100) << 7;
}

void TestV4l2Picture::dctScale()
{
    QFETCH(QSize, source);
    QFETCH(QSize, tile);
    QFETCH(int, scale);
    QCOMPARE(DctScaleFor(source, tile), scale);
}

void TestV4l2Picture::decodeForTile_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("tile");
    QTest::addColumn<bool>("noHuffman");
    QTest::newRow("1080p to 640x360") << QSize(1920, 1080) << QSize(640, 360) << false;
    QTest::newRow("720p to 640x360, tables left out") << QSize(1280, 720) << QSize(640, 360) << true;
    QTest::newRow("640x360 to a larger tile") << QSize(640, 360) << QSize(960, 540) << false;
}

void TestV4l2Picture::decodeForTile()
{
    QFETCH(QSize, source);
    QFETCH(QSize, tile);
    QFETCH(bool, noHuffman);
    std::vector<uint8_t> jpeg = PatternJpeg(source.width(), source.height());
    if (noHuffman) {
        jpeg = test::StripHuffmanTables(jpeg);
    }
    const QImage picture = DecodeMjpegForTile(jpeg.data(), jpeg.size(), tile);
    QCOMPARE(picture.size(), tile);
    // The same picture as a full decode scaled smoothly, within what the scaled DCT rounds.
    const QImage reference = usbsim::DecodeJpeg(jpeg.data(), jpeg.size())
                                 .scaled(tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(!reference.isNull());
    QVERIFY2(MaxDifference(picture, reference) < 48, "the tile differs from the full decode");
    // The pattern's first bar sits at the left, a sixth of the way down.
    const QRgb bar = usbsim::TestPatternBarColor(0);
    const QRgb seen = picture.pixel(tile.width() / 28, tile.height() / 6);
    QVERIFY(std::abs(qRed(seen) - qRed(bar)) < 24 && std::abs(qGreen(seen) - qGreen(bar)) < 24);
}

void TestV4l2Picture::decodeRefusesBrokenFrames()
{
    const std::vector<uint8_t> jpeg = PatternJpeg(640, 360);
    QVERIFY(DecodeMjpegForTile(jpeg.data(), 100, QSize(320, 180)).isNull());
    const uint8_t junk[] = {0x00, 0x01, 0x02, 0x03};
    QVERIFY(DecodeMjpegForTile(junk, sizeof junk, QSize(320, 180)).isNull());
    QVERIFY(DecodeMjpegForTile(jpeg.data(), jpeg.size(), QSize()).isNull());
}

void TestV4l2Picture::snapshotTables()
{
    const std::vector<uint8_t> original = PatternJpeg(640, 360);
    std::vector<uint8_t> out;
    // A frame with its tables is stored as delivered.
    QVERIFY(MjpegFrameToJpeg(original.data(), original.size(), &out));
    QVERIFY(out == original);

    // Without them it gets the standard tables: the very ones the encoder used, so the picture is the same.
    const std::vector<uint8_t> uvc = test::StripHuffmanTables(original);
    QVERIFY(Tables(uvc).empty());
    QVERIFY(MjpegFrameToJpeg(uvc.data(), uvc.size(), &out));
    QCOMPARE(Tables(out), Tables(original));
    QCOMPARE(Tables(out).size(), size_t(4));
    QCOMPARE(usbsim::DecodeJpeg(out.data(), out.size()),
             usbsim::DecodeJpeg(original.data(), original.size()));

    // A header that runs past the frame, or no scan, is no frame.
    QVERIFY(!MjpegFrameToJpeg(uvc.data(), 30, &out));
    std::vector<uint8_t> noScan(uvc.begin(), uvc.begin() + 2);
    QVERIFY(!MjpegFrameToJpeg(noScan.data(), noScan.size(), &out));
    const uint8_t junk[] = {0x89, 'P', 'N', 'G'};
    QVERIFY(!MjpegFrameToJpeg(junk, sizeof junk, &out));
}

VISTRO_TEST_GUILESS_MAIN(TestV4l2Picture)
#include "tst_v4l2picture.moc"
