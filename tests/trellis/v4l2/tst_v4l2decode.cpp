// V4L2 frames of the four stream formats as pictures for tiles and as snapshot JPEGs: colours, sizes
// and the moving box against the test pattern they were made from, H.264 decoding across broken and
// truncated frames, raw frames of the wrong length, and frames as the scripted node delivers them.
#include <QTest>

#include <fcntl.h>
#include <linux/videodev2.h>

#include "H264Frames.h"
#include "ScriptedDevice.h"
#include "TestMain.h"
#include "usbsim/UsbStream.h"
#include "v4l2/V4l2FrameDecoder.h"

using namespace trellis::v4l2;
using trellis::v4l2::test::H264Clip;
using trellis::v4l2::test::ScriptedDevice;

namespace {

// Every made frame and every clip frame has this size, and a picture asked for with an empty tile
// must come back at exactly this size.
const QSize kSource(640, 360);
// The H.264 clip's key-frame interval; the picture tests show the frame before the second key frame,
// whose box has moved a tenth of the way.
constexpr int kKeyInterval = 12;
// Frames 0 to 10 are fed, which is eleven frames, all inside the first group that starts at key
// frame 0, since the next key frame is frame 12.
constexpr int kShown = 10;

// The clip is encoded once, on the first call, and kept in a function-local static. Its 36 frames
// are three groups of kKeyInterval, each group opening with a key frame. initTestCase checks that
// count before any test uses the clip.
const H264Clip& Clip()
{
    static const H264Clip clip = test::MakeH264Clip(kSource, kKeyInterval, 3 * kKeyInterval);
    return clip;
}

// The frame a camera of kSource's size delivers in these bytes.
Frame FrameOf(const std::vector<uint8_t>& bytes, uint32_t pixelFormat, uint32_t sequence = 0,
              bool key = false)
{
    // The frame only points at the vector's bytes, so the vector must outlive every use of the
    // returned frame.
    Frame f;
    f.data = bytes.data();
    f.size = uint32_t(bytes.size());
    f.pixelFormat = pixelFormat;
    f.width = uint32_t(kSource.width());
    f.height = uint32_t(kSource.height());
    f.sequence = sequence;
    f.keyFrame = key;
    return f;
}

// A frame of `pixelFormat` made from the pattern's frame `index`, with the picture it shows.
struct Made
{
    std::vector<uint8_t> bytes;
    QImage shows;
};

Made MakeRaw(uint32_t pixelFormat, int index)
{
    // Any format other than YUYV or NV12 is made as MJPEG, so callers pass H.264 only to Clip(),
    // never here.
    const int32_t type = pixelFormat == V4L2_PIX_FMT_YUYV   ? USB_STREAM_YUY2
                         : pixelFormat == V4L2_PIX_FMT_NV12 ? USB_STREAM_NV12
                                                            : USB_STREAM_MJPEG;
    const usbsim::VideoMode mode{type, kSource.width(), kSource.height(), 30};
    Made m;
    // The picture is rendered first and the bytes are made from it. `shows` is therefore the exact
    // source, and any loss from conversion or JPEG quality 90 is left to the comparison tolerance.
    m.shows = usbsim::RenderTestPattern(QStringLiteral("Decoder"), mode, index * 33, uint32_t(index));
    if (type == USB_STREAM_YUY2) {
        usbsim::ConvertToYuy2(m.shows, &m.bytes);
    } else if (type == USB_STREAM_NV12) {
        usbsim::ConvertToNv12(m.shows, &m.bytes);
    } else {
        usbsim::EncodeJpeg(m.shows, 90, &m.bytes);
    }
    return m;
}

// Mean colours of a grid over the bars and the ramp with the moving box (the text below is left out:
// it is drawn at each size's own font size).
QVector<QRgb> CellMeans(const QImage& picture)
{
    // The grid has 14 columns and 5 rows, giving 70 means in row-major order, so two pictures of
    // any sizes always yield lists of the same length.
    constexpr int kCols = 14;
    constexpr int kRows = 5;
    QVector<QRgb> means;
    const QImage p = picture.convertToFormat(QImage::Format_RGB32);
    // Only the top three quarters are averaged. At a height of 360 the rows span y 0 to 270, 54
    // lines each.
    const int bottom = p.height() * 3 / 4;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            // Integer division places the cell edges. At a width of 640, column 0 covers x 0 to 45
            // and column 1 covers x 45 to 91, so no pixel is counted twice or skipped.
            const int x0 = p.width() * c / kCols;
            const int x1 = p.width() * (c + 1) / kCols;
            const int y0 = bottom * r / kRows;
            const int y1 = bottom * (r + 1) / kRows;
            qint64 sum[3] = {};
            for (int y = y0; y < y1; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(p.constScanLine(y));
                for (int x = x0; x < x1; ++x) {
                    sum[0] += qRed(line[x]);
                    sum[1] += qGreen(line[x]);
                    sum[2] += qBlue(line[x]);
                }
            }
            // The floor of one keeps a picture under 14 pixels wide or 5 high from dividing by
            // zero on an empty cell.
            const qint64 n = qMax<qint64>(1, qint64(x1 - x0) * (y1 - y0));
            means << qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
        }
    }
    return means;
}

// Empty when the two pictures' cells agree within `tolerance` per channel, else the first that does not.
QString CompareCells(const QImage& seen, const QImage& expected, int tolerance = 14)
{
    const QVector<QRgb> a = CellMeans(seen);
    const QVector<QRgb> b = CellMeans(expected);
    for (int i = 0; i < a.size(); ++i) {
        // d is the largest of the three channel differences. For example, red 200 against 190 and
        // green 10 against 30 gives d = 20, which fails the default tolerance of 14.
        const int d = qMax(qAbs(qRed(a[i]) - qRed(b[i])),
                           qMax(qAbs(qGreen(a[i]) - qGreen(b[i])), qAbs(qBlue(a[i]) - qBlue(b[i]))));
        if (d > tolerance) {
            // The message gives the cell's index in row-major order and both means in hex, so a
            // failure points at the region that differs.
            return QStringLiteral("cell %1: %2 against %3 (off by %4)")
                .arg(i)
                .arg(a[i], 6, 16, QLatin1Char('0'))
                .arg(b[i], 6, 16, QLatin1Char('0'))
                .arg(d);
        }
    }
    return QString();
}

// The four stream formats as test rows, then one more H.264 row named `extra` with `flag` set.
const std::pair<const char*, uint32_t> kFormats[] = {{"MJPEG", V4L2_PIX_FMT_MJPEG},
                                                     {"YUY2", V4L2_PIX_FMT_YUYV},
                                                     {"NV12", V4L2_PIX_FMT_NV12},
                                                     {"H.264", V4L2_PIX_FMT_H264}};

// The bool column takes its name from the caller, so each test can QFETCH it under its own name.
// The rows are four with the flag false and the `extra` H.264 row with it true.
void AddFormatRows(const char* flag, const char* extra)
{
    QTest::addColumn<uint32_t>("pixelFormat");
    QTest::addColumn<bool>(flag);
    for (const auto& f : kFormats) {
        QTest::newRow(f.first) << f.second << false;
    }
    QTest::newRow(extra) << uint32_t(V4L2_PIX_FMT_H264) << true;
}

} // namespace

class TestV4l2Decode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picture_data();
    void picture();
    void jpegShowsTheFrame_data();
    void jpegShowsTheFrame();
    void h264AcrossBrokenFrames_data();
    void h264AcrossBrokenFrames();
    void rawFrameOfWrongLength_data();
    void rawFrameOfWrongLength();
    void framesFromTheNode_data();
    void framesFromTheNode();
};

void TestV4l2Decode::initTestCase()
{
    // Skipping in initTestCase skips every test in the class, because none of the H.264 rows could
    // run without the clip.
    if (!usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder to make the clip");
    }
    // This is the first call to Clip(), so the one-time encode happens here rather than inside a
    // timed test row.
    QCOMPARE(int(Clip().frames.size()), 3 * kKeyInterval);
}

void TestV4l2Decode::picture_data()
{
    QTest::addColumn<uint32_t>("pixelFormat");
    QTest::addColumn<QSize>("tile");
    // An empty QSize asks for the frame's own size. With four formats and five tiles there are 20
    // rows.
    const std::pair<const char*, QSize> tiles[] = {{"full size", QSize()},
                                                   {"the frame's size", kSource},
                                                   {"half size", QSize(320, 180)},
                                                   {"smaller, other shape", QSize(250, 200)},
                                                   {"larger", QSize(960, 540)}};
    for (const auto& f : kFormats) {
        for (const auto& t : tiles) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.first), QLatin1String(t.first))))
                << f.second << t.second;
        }
    }
}

void TestV4l2Decode::picture()
{
    QFETCH(uint32_t, pixelFormat);
    QFETCH(QSize, tile);
    // Each row gets a new decoder, so no H.264 reference state carries over from an earlier row.
    FrameDecoder decoder;
    QImage seen;
    QImage expected;
    if (pixelFormat == V4L2_PIX_FMT_H264) {
        // Every frame up to the shown one goes through, as a stream's do.
        for (int i = 0; i <= kShown; ++i) {
            // The frame index doubles as the sequence number, and f.key marks frame 0 as the key
            // frame that the later frames depend on.
            const auto& f = Clip().frames[size_t(i)];
            seen = decoder.picture(FrameOf(f.data, V4L2_PIX_FMT_H264, uint32_t(i), f.key), tile);
            // Every P frame from 1 to 10 must also give a picture, not just the last one.
            QVERIFY2(!seen.isNull(), qPrintable(QStringLiteral("frame %1 gave no picture").arg(i)));
        }
        expected = Clip().picture(kShown);
    } else {
        const Made made = MakeRaw(pixelFormat, kShown);
        seen = decoder.picture(FrameOf(made.bytes, pixelFormat), tile);
        expected = made.shows;
    }
    QVERIFY(!seen.isNull());
    QCOMPARE(seen.format(), QImage::Format_RGB32);
    QCOMPARE(seen.size(), tile.isEmpty() ? kSource : tile);
    const QString difference =
        CompareCells(seen, expected.scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The moving box is where frame kShown has it, not where the first frame had it.
    const QImage first = pixelFormat == V4L2_PIX_FMT_H264 ? Clip().picture(0) : MakeRaw(pixelFormat, 0).shows;
    // The distance is the sum of the absolute channel differences over all 70 cells, at most 70 ×
    // 3 × 255, so a moved box shows up as one number.
    const auto distance = [&](const QImage& to) {
        const QVector<QRgb> a = CellMeans(seen);
        const QVector<QRgb> b =
            CellMeans(to.scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        int sum = 0;
        for (int i = 0; i < a.size(); ++i) {
            sum += qAbs(qRed(a[i]) - qRed(b[i])) + qAbs(qGreen(a[i]) - qGreen(b[i])) +
                   qAbs(qBlue(a[i]) - qBlue(b[i]));
        }
        return sum;
    };
    // Cells that agree within the tolerance could still come from a stale frame, because the box
    // moves only slightly. Being nearer to frame kShown than to frame 0 shows that the decoder
    // kept up.
    QVERIFY2(distance(expected) < distance(first),
             qPrintable(QStringLiteral("%1 from the frame, %2 from the first")
                            .arg(distance(expected))
                            .arg(distance(first))));
}

void TestV4l2Decode::jpegShowsTheFrame_data()
{
    AddFormatRows("pictureFirst", "H.264, a frame already shown in a tile");
}

void TestV4l2Decode::jpegShowsTheFrame()
{
    QFETCH(uint32_t, pixelFormat);
    QFETCH(bool, pictureFirst);
    FrameDecoder decoder;
    std::vector<uint8_t> out;
    QImage expected;
    if (pixelFormat == V4L2_PIX_FMT_H264) {
        // Without pictureFirst only key frame 0 is fed, and it goes straight to jpeg. With it,
        // frames 0 to 10 each go to picture first, and frame 10 then goes to jpeg as well.
        const int last = pictureFirst ? kShown : 0;
        for (int i = 0; i <= last; ++i) {
            const auto& f = Clip().frames[size_t(i)];
            const Frame frame = FrameOf(f.data, V4L2_PIX_FMT_H264, uint32_t(i), f.key);
            if (pictureFirst) {
                // The tile here is 320x180, yet the JPEG must still come out at the full source
                // size, as checked below.
                QVERIFY(!decoder.picture(frame, QSize(320, 180)).isNull());
            }
            if (i == last) {
                // A frame shown and then saved is decoded once; a second decode would fail or show another
                // picture.
                QVERIFY(decoder.jpeg(frame, &out));
            }
        }
        expected = Clip().picture(last);
    } else {
        const Made made = MakeRaw(pixelFormat, 3);
        QVERIFY(decoder.jpeg(FrameOf(made.bytes, pixelFormat), &out));
        expected = made.shows;
        if (pixelFormat == V4L2_PIX_FMT_MJPEG) {
            // MJPEG is passed through byte for byte, with no re-encode.
            QVERIFY(out == made.bytes); // stored as the camera sent it
        }
    }
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    QVERIFY(out.size() > 2 && out[0] == 0xFF && out[1] == 0xD8);
    const QImage decoded = usbsim::DecodeJpeg(out.data(), out.size());
    QCOMPARE(decoded.size(), kSource);
    const QString difference = CompareCells(decoded, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestV4l2Decode::h264AcrossBrokenFrames_data()
{
    // Each row feeds the clip from `first` on with frame `broken` spoilt, and says frame by frame
    // whether a picture came ('P') or none ('-').
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("broken");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");
    // Twenty-four pictures in a row cover the first two groups, frames 0 to 23.
    const QString all = QString(kKeyInterval * 2, QLatin1Char('P'));
    QTest::newRow("an unbroken stream") << 0 << -1 << QString() << all;
    // With first = 3, frames 3 to 11 have no key frame before them, so they give nothing. Key
    // frame 12 restarts pictures through frame 23.
    QTest::newRow("joined mid-stream: nothing before the key frame")
        << 3 << -1 << QString()
        << QString(kKeyInterval - 3, QLatin1Char('-')) + QString(kKeyInterval, QLatin1Char('P'));
    // For a break at frame 3: frames 0 to 2 show, frames 3 to 11 show nothing, and frames 12 to 23
    // show again.
    const QString fromBreak = QString(3, QLatin1Char('P')) + QString(kKeyInterval - 3, QLatin1Char('-')) +
                              QString(kKeyInterval, QLatin1Char('P'));
    QTest::newRow("truncated P frame: to the next key frame")
        << 0 << 3 << QStringLiteral("truncated") << fromBreak;
    QTest::newRow("damaged P frame: to the next key frame")
        << 0 << 3 << QStringLiteral("damaged") << fromBreak;
    QTest::newRow("junk in place of a P frame") << 0 << 3 << QStringLiteral("junk") << fromBreak;
    // A damaged key frame 12 blanks frames 12 to 23, and key frame 24 recovers. The string is 36
    // long, so the whole clip is fed.
    QTest::newRow("damaged key frame: to the one after")
        << 0 << kKeyInterval << QStringLiteral("damaged")
        << QString(kKeyInterval, QLatin1Char('P')) + QString(kKeyInterval, QLatin1Char('-')) +
               QString(kKeyInterval, QLatin1Char('P'));
}

void TestV4l2Decode::h264AcrossBrokenFrames()
{
    QFETCH(int, first);
    QFETCH(int, broken);
    QFETCH(QString, how);
    QFETCH(QString, shown);
    FrameDecoder decoder;
    QString seen;
    // For example, first 3 with 21 entries in `shown` feeds frames 3 to 23.
    const int count = first + shown.size();
    for (int i = first; i < count; ++i) {
        const usbsim::EncodedFrame& f = Clip().frames[size_t(i)];
        std::vector<uint8_t> bytes = f.data;
        if (i == broken) {
            if (how == QLatin1String("truncated")) {
                bytes = test::Truncated(bytes, bytes.size() / 2);
            } else if (how == QLatin1String("damaged")) {
                // Key frames are damaged at half their length and P frames at 16.
                bytes = test::Damaged(bytes, f.key ? bytes.size() / 2 : 16);
            } else {
                // The junk has the frame's length but is made of one byte value throughout, so no
                // valid frame data survives.
                bytes.assign(bytes.size(), 0x5A);
            }
        }
        const QImage picture =
            decoder.picture(FrameOf(bytes, V4L2_PIX_FMT_H264, uint32_t(i), f.key), QSize(320, 180));
        seen += picture.isNull() ? QLatin1Char('-') : QLatin1Char('P');
        if (!picture.isNull()) {
            // Whatever is shown is the frame itself, never one built on a broken reference.
            const QString difference = CompareCells(picture, Clip().picture(i, QSize(320, 180)));
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(difference)));
        }
    }
    QCOMPARE(seen, shown);
}

void TestV4l2Decode::rawFrameOfWrongLength_data()
{
    QTest::addColumn<uint32_t>("pixelFormat");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("length");
    // At 640x360, YUY2 takes 460800 bytes and NV12 takes 345600 bytes.
    const int yuy2 = 640 * 360 * 2;
    const int nv12 = 640 * 360 * 3 / 2;
    QTest::newRow("YUY2 one byte short") << uint32_t(V4L2_PIX_FMT_YUYV) << 640 << 360 << yuy2 - 1;
    // 1280 bytes is one 640-pixel YUY2 line at 2 bytes per pixel.
    QTest::newRow("YUY2 one line long") << uint32_t(V4L2_PIX_FMT_YUYV) << 640 << 360 << yuy2 + 1280;
    QTest::newRow("YUY2 sent as NV12's length") << uint32_t(V4L2_PIX_FMT_YUYV) << 640 << 360 << nv12;
    // The length fits width × height × 2, but YUY2 packs two pixels into four bytes, which an odd
    // width cannot fill.
    QTest::newRow("YUY2 of an odd width") << uint32_t(V4L2_PIX_FMT_YUYV) << 639 << 360 << 639 * 360 * 2;
    QTest::newRow("NV12 without its chroma") << uint32_t(V4L2_PIX_FMT_NV12) << 640 << 360 << 640 * 360;
    QTest::newRow("NV12 one byte short") << uint32_t(V4L2_PIX_FMT_NV12) << 640 << 360 << nv12 - 1;
    // The length is exactly 65536 × 2 × 3 / 2, so only the dimensions themselves make this frame
    // wrong.
    QTest::newRow("NV12 of a size past any camera's")
        << uint32_t(V4L2_PIX_FMT_NV12) << 65536 << 2 << 65536 * 3;
    QTest::newRow("empty frame") << uint32_t(V4L2_PIX_FMT_YUYV) << 640 << 360 << 0;
}

void TestV4l2Decode::rawFrameOfWrongLength()
{
    QFETCH(uint32_t, pixelFormat);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, length);
    // Exactly `length` bytes on the heap: a read past them is the sanitizer's finding.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(qMax(1, length))]());
    Frame f;
    f.data = bytes.get();
    f.size = uint32_t(length);
    f.pixelFormat = pixelFormat;
    f.width = uint32_t(width);
    f.height = uint32_t(height);
    FrameDecoder decoder;
    // Both picture paths and the JPEG path must refuse the same frame.
    QVERIFY(decoder.picture(f, QSize()).isNull());
    QVERIFY(decoder.picture(f, QSize(320, 180)).isNull());
    std::vector<uint8_t> out;
    QVERIFY(!decoder.jpeg(f, &out));
}

void TestV4l2Decode::framesFromTheNode_data()
{
    AddFormatRows("scriptedClip", "H.264 clip with a damaged frame");
}

void TestV4l2Decode::framesFromTheNode()
{
    QFETCH(uint32_t, pixelFormat);
    QFETCH(bool, scriptedClip);
    ScriptedDevice device;
    test::ScriptedFormat format;
    format.pixelFormat = pixelFormat;
    format.sizes = {{uint32_t(kSource.width()), uint32_t(kSource.height())}};
    format.intervals = {{1, 30}};
    device.addFormat(format);
    // Raw formats run 8 frames and every one of them must give a picture.
    std::vector<bool> expectShown(8, true);
    if (scriptedClip) {
        auto frames = Clip().scripted();
        // Fourteen frames are kept: frames 0 to 11 from the first group, then key frame 12 and
        // frame 13.
        frames.resize(kKeyInterval + 2);
        // Damaging frame 2 leaves frames 0 and 1 shown, blanks frames 2 to 11, and frames 12 and
        // 13 show again after the new key frame.
        frames[2].first = test::Damaged(frames[2].first, 16);
        device.setFrames(frames);
        expectShown.assign(frames.size(), false);
        for (size_t i = 0; i < expectShown.size(); ++i) {
            expectShown[i] = i < 2 || i >= size_t(kKeyInterval);
        }
    }
    const int fd = device.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture capture(device, fd);
    QCOMPARE(capture.start(), 0);
    FrameDecoder decoder;
    for (size_t i = 0; i < expectShown.size(); ++i) {
        QImage picture;
        // next is called with a wait of 0 and must return 1, meaning one frame was handed to the
        // callback.
        QCOMPARE(capture.next(0, [&](const Frame& f) { picture = decoder.picture(f, QSize(320, 180)); }), 1);
        QCOMPARE(!picture.isNull(), bool(expectShown[i]));
        if (picture.isNull()) {
            continue;
        }
        QCOMPARE(picture.size(), QSize(320, 180));
        // The seven bars in their colours, whatever the frame.
        for (int bar = 0; bar < 7; ++bar) {
            const QRgb want = usbsim::TestPatternBarColor(bar);
            // Each sample is taken at the centre of a bar and a third of the way down. At a width
            // of 320, bar 0 is at x 22 and bar 6 at x 297, both at y 60.
            const QRgb got = picture.pixel(picture.width() * (2 * bar + 1) / 14, picture.height() / 3);
            QVERIFY2(qAbs(qRed(got) - qRed(want)) < 20 && qAbs(qGreen(got) - qGreen(want)) < 20 &&
                         qAbs(qBlue(got) - qBlue(want)) < 20,
                     qPrintable(QStringLiteral("frame %1, bar %2: %3").arg(i).arg(bar).arg(got, 8, 16)));
        }
    }
    // Capture is stopped before the handle is closed.
    capture.stop();
    device.close(fd);
}

VISTRO_TEST_MAIN(TestV4l2Decode)
#include "tst_v4l2decode.moc"
