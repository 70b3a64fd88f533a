// The V4L2 back end's node operations on a scripted capture node: capability tables from the driver's
// lists, format changes, the buffer ring with its failures (busy node, no frame yet, unplug, refused
// format) and the standard properties over controls.
#include <QTest>

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "ScriptedDevice.h"
#include "TestMain.h"
#include "usbsim/UsbStream.h"
#include "v4l2/V4l2Node.h"

using namespace trellis::v4l2;
using trellis::v4l2::test::ScriptedControl;
using trellis::v4l2::test::ScriptedDevice;
using trellis::v4l2::test::ScriptedFormat;

// Declaring the metatype lets a vector of formats be a QTest data column.
Q_DECLARE_METATYPE(std::vector<ScriptedFormat>)

namespace {

// "101 1280x720 30,15; 103 640x480 30" for the first `count` entries of a capability table.
QString Describe(const UsbVideoCap* caps, int count)
{
    // Only the first dwFrameRateNum entries of llFrameRate are read for each cap.
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        QStringList rates;
        for (int k = 0; k < caps[i].dwFrameRateNum; ++k) {
            rates << QString::number(caps[i].llFrameRate[k]);
        }
        entries << QStringLiteral("%1 %2x%3 %4")
                       .arg(int(caps[i].byStreamType))
                       .arg(caps[i].dwWidth)
                       .arg(caps[i].dwHeight)
                       .arg(rates.join(','));
    }
    return entries.join(QStringLiteral("; "));
}

ScriptedFormat Discrete(uint32_t fourcc, std::vector<v4l2_frmsize_discrete> sizes,
                        std::vector<v4l2_fract> intervals)
{
    ScriptedFormat f;
    f.pixelFormat = fourcc;
    f.sizes = std::move(sizes);
    f.intervals = std::move(intervals);
    return f;
}

UsbVideoParam Param(int32_t type, int32_t w, int32_t h, int32_t fps)
{
    // Value-initialising zeroes every field that is not set below.
    UsbVideoParam p{};
    p.dwStreamType = type;
    p.dwWidth = w;
    p.dwHeight = h;
    p.dwFrameRate = fps;
    return p;
}

// The scan stops at the start-of-scan marker 0xFF 0xDA. Table markers such as DHT (0xC4) can only
// appear before it, and a 0xFF 0xC4 pair inside the compressed data must not count.
bool HasMarker(const uint8_t* data, uint32_t size, uint8_t marker)
{
    for (uint32_t i = 0; i + 1 < size; ++i) {
        if (data[i] == 0xFF && data[i + 1] == marker) {
            return true;
        }
        if (data[i] == 0xFF && data[i + 1] == 0xDA) {
            return false; // the scan: no header follows
        }
    }
    return false;
}

} // namespace

class TestV4l2Node : public QObject
{
    Q_OBJECT

private slots:
    void queryNode_data();
    void queryNode();
    void videoCaps_data();
    void videoCaps();
    void videoCapsStopAtTableSize();
    void framesAsDelivered_data();
    void framesAsDelivered();
    void formatChangeRestartsStreaming();
    void refusedFormatKeepsStreaming();
    void secondStreamerIsBusy();
    void noFrameYetIsNotAFailure();
    void failedStartReleasesBuffers();
    void unplugMidStream();
    void propertyCaps();
    void properties_data();
    void properties();
};

void TestV4l2Node::queryNode_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<uint>("caps");
    QTest::addColumn<int>("result");
    // Only a node with both video capture and streaming is accepted. Output, metadata and
    // read-write-only nodes all give -ENODEV.
    QTest::newRow("uvc capture node") << "uvcvideo" << uint(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) << 0;
    QTest::newRow("loopback output without a writer")
        << "v4l2 loopback" << uint(V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING) << -ENODEV;
    QTest::newRow("uvc metadata node")
        << "uvcvideo" << uint(V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING) << -ENODEV;
    QTest::newRow("capture without streaming")
        << "old" << uint(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE) << -ENODEV;
}

void TestV4l2Node::queryNode()
{
    QFETCH(QString, driver);
    QFETCH(uint, caps);
    QFETCH(int, result);
    ScriptedDevice dev;
    dev.setIdentity(driver.toStdString(), "Desk Cam", "usb-0000:00:14.0-3", caps);
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    NodeInfo info;
    // Even when the node is refused, the driver, card and bus strings must still be filled in, as
    // the checks below show.
    QCOMPARE(QueryNode(dev, fd, &info), result);
    QCOMPARE(QString::fromStdString(info.driver), driver);
    QCOMPARE(info.card, std::string("Desk Cam"));
    QCOMPARE(info.busInfo, std::string("usb-0000:00:14.0-3"));
}

void TestV4l2Node::videoCaps_data()
{
    QTest::addColumn<std::vector<ScriptedFormat>>("formats");
    QTest::addColumn<QString>("expected");

    // The 1001/30000 interval (29.97 fps) adds no separate rate: the expected list has only 30 and
    // 15. Sizes keep the driver's order, 1920 before 1280.
    QTest::newRow("discrete sizes and fractional intervals, driver order")
        << std::vector<ScriptedFormat>{Discrete(V4L2_PIX_FMT_MJPEG, {{1920, 1080}, {1280, 720}},
                                                {{1, 30}, {1001, 30000}, {1, 15}}),
                                       Discrete(V4L2_PIX_FMT_YUYV, {{640, 480}}, {{1, 30}, {1, 5}})}
        << "101 1920x1080 30,15; 101 1280x720 30,15; 103 640x480 30,5";

    // GREY has no stream type and is dropped, while H.264 and NV12 map to 102 and 104.
    QTest::newRow("formats without a stream type left out")
        << std::vector<ScriptedFormat>{Discrete(V4L2_PIX_FMT_GREY, {{640, 480}}, {{1, 30}}),
                                       Discrete(V4L2_PIX_FMT_H264, {{1280, 720}}, {{1, 25}}),
                                       Discrete(V4L2_PIX_FMT_NV12, {{640, 360}}, {{1, 60}})}
        << "102 1280x720 25; 104 640x360 60";

    ScriptedFormat stepwise;
    stepwise.pixelFormat = V4L2_PIX_FMT_YUYV;
    stepwise.sizeType = V4L2_FRMSIZE_TYPE_STEPWISE;
    // Widths run from 320 to 1280 in steps of 160 and heights from 240 to 720 in steps of 120.
    // 800x600 fits (320 + 3 × 160 and 240 + 3 × 120), but 352x288 is off the step, and 1280x720
    // comes last as the largest size.
    stepwise.range = {320, 1280, 160, 240, 720, 120};
    stepwise.intervals = {{1, 30}};
    QTest::newRow("stepwise sizes: common sizes on the step, then the largest")
        << std::vector<ScriptedFormat>{stepwise}
        << "103 320x240 30; 103 640x360 30; 103 640x480 30; 103 800x600 30; 103 1280x720 30";

    ScriptedFormat continuous;
    continuous.pixelFormat = V4L2_PIX_FMT_MJPEG;
    continuous.sizeType = V4L2_FRMSIZE_TYPE_CONTINUOUS;
    // Any size up to 1000x700 is allowed, so 1280x720 is out of range and 1000x700 ends the list.
    // The rates are the common ones between 10 and 25.
    continuous.range = {1, 1000, 1, 1, 700, 1};
    continuous.intervalType = V4L2_FRMIVAL_TYPE_CONTINUOUS;
    continuous.intervalRange = {{1, 25}, {1, 10}, {1, 1}};
    QTest::newRow("continuous sizes and intervals: the common ones in range")
        << std::vector<ScriptedFormat>{continuous}
        << "101 160x120 25,24,20,15,10; 101 320x240 25,24,20,15,10; 101 352x288 25,24,20,15,10; "
           "101 640x360 25,24,20,15,10; 101 640x480 25,24,20,15,10; 101 800x600 25,24,20,15,10; "
           "101 960x540 25,24,20,15,10; 101 1000x700 25,24,20,15,10";

    // The MJPEG size has no intervals at all, and the YUY2 interval with a zero numerator gives no
    // rate, leaving only 30.
    QTest::newRow("a size without intervals would end the table: left out")
        << std::vector<ScriptedFormat>{Discrete(V4L2_PIX_FMT_MJPEG, {{640, 480}}, {}),
                                       Discrete(V4L2_PIX_FMT_YUYV, {{640, 480}}, {{0, 30}, {1, 30}})}
        << "103 640x480 30";
}

void TestV4l2Node::videoCaps()
{
    QFETCH(std::vector<ScriptedFormat>, formats);
    QFETCH(QString, expected);
    ScriptedDevice dev;
    for (const ScriptedFormat& f : formats) {
        dev.addFormat(f);
    }
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    std::vector<UsbVideoCap> caps(USB_VIDEO_CAP_COUNT);
    const int count = ReadVideoCaps(dev, fd, caps.data(), USB_VIDEO_CAP_COUNT);
    // A negative error count is described as an empty table.
    QCOMPARE(Describe(caps.data(), std::max(count, 0)), expected);
}

void TestV4l2Node::videoCapsStopAtTableSize()
{
    ScriptedDevice dev;
    std::vector<v4l2_frmsize_discrete> sizes;
    // There are 120 sizes, 16i by 9i, each with one rate, which is more than the table holds.
    for (uint32_t i = 1; i <= 120; ++i) {
        sizes.push_back({16 * i, 9 * i});
    }
    dev.addFormat(Discrete(V4L2_PIX_FMT_MJPEG, sizes, {{1, 30}}));
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    // One guard entry past the table: nothing may be written there.
    std::vector<UsbVideoCap> caps(USB_VIDEO_CAP_COUNT + 1);
    // The guard entry is filled with a known byte so that any write into it shows up as a change.
    std::memset(&caps.back(), 0x5A, sizeof(UsbVideoCap));
    QCOMPARE(ReadVideoCaps(dev, fd, caps.data(), USB_VIDEO_CAP_COUNT), USB_VIDEO_CAP_COUNT);
    // The last entry has width 1600, which is 16 × 100, so entries follow the sizes one for one in
    // driver order until the table is full.
    QCOMPARE(caps[USB_VIDEO_CAP_COUNT - 1].dwWidth, 1600);
    QCOMPARE(caps.back().dwWidth, 0x5A5A5A5A);

    dev.unplug();
    // After an unplug the same handle gives -ENODEV instead of a table.
    QCOMPARE(ReadVideoCaps(dev, fd, caps.data(), USB_VIDEO_CAP_COUNT), -ENODEV);
}

void TestV4l2Node::framesAsDelivered_data()
{
    QTest::addColumn<int>("streamType");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("noHuffman");
    QTest::newRow("MJPEG 1080p") << int(USB_STREAM_MJPEG) << 1920 << 1080 << false;
    QTest::newRow("MJPEG without Huffman tables, as UVC sends it")
        << int(USB_STREAM_MJPEG) << 640 << 360 << true;
    QTest::newRow("YUY2 720p") << int(USB_STREAM_YUY2) << 1280 << 720 << false;
    QTest::newRow("H.264 720p") << int(USB_STREAM_H264) << 1280 << 720 << false;
}

void TestV4l2Node::framesAsDelivered()
{
    QFETCH(int, streamType);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, noHuffman);
    if (streamType == USB_STREAM_H264 && !usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder here");
    }
    ScriptedDevice dev;
    dev.addUvcDefaults();
    dev.setJpegWithoutHuffman(noHuffman);
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    // The format is set on the node before Capture starts, so the ring is allocated for this size.
    QCOMPARE(SetVideoParam(dev, fd, Param(streamType, width, height, 30)), 0);
    Capture capture(dev, fd);
    QCOMPARE(capture.start(), 0);
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> bytes;
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(capture.next(100,
                              [&](const Frame& f) {
                                  frames.push_back(f);
                                  // The frame's data points into a mapped buffer of the ring, so
                                  // the bytes are copied while the callback runs.
                                  bytes.emplace_back(f.data, f.data + f.size);
                              }),
                 1);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        // Sequence numbers start at 0 and rise by one with each delivered frame.
        QCOMPARE(frames[i].sequence, uint32_t(i));
        QCOMPARE(StreamTypeOfPixelFormat(frames[i].pixelFormat), streamType);
        QCOMPARE(int(frames[i].width), width);
        QCOMPARE(int(frames[i].height), height);
    }
    if (streamType == USB_STREAM_MJPEG) {
        // The DHT marker must be present exactly when tables were not dropped, and the picture
        // must decode either way.
        QCOMPARE(HasMarker(bytes[0].data(), uint32_t(bytes[0].size()), 0xC4), !noHuffman);
        const QImage picture = usbsim::DecodeJpeg(bytes[0].data(), bytes[0].size());
        QCOMPARE(picture.size(), QSize(width, height));
        // The delivered bytes must equal the device's own frame 1, so nothing rewrites the JPEG on
        // the way.
        QVERIFY(bytes[1] == dev.jpegFrame(1));
    } else if (streamType == USB_STREAM_YUY2) {
        QCOMPARE(bytes[0].size(), size_t(width * height * 2));
    } else {
        QVERIFY(frames[0].keyFrame);
        // An H.264 stream starts with a start code beginning with two zero bytes, and the first
        // frame must be a key frame.
        QVERIFY(bytes[0].size() > 4 && bytes[0][0] == 0 && bytes[0][1] == 0);
    }
    capture.stop();
    // Stopping must unmap every buffer and end streaming on the node.
    QCOMPARE(dev.mappedBuffers(), 0);
    QVERIFY(!dev.streaming());
}

void TestV4l2Node::formatChangeRestartsStreaming()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture capture(dev, fd);
    QCOMPARE(capture.start(), 0);
    QCOMPARE(capture.next(100, [](const Frame&) {}), 1);
    // The journal is cleared so that only the calls made by changeFormat remain.
    dev.clearJournal();

    QCOMPARE(capture.changeFormat(Param(USB_STREAM_YUY2, 1280, 720, 15)), 0);
    QStringList calls;
    for (const std::string& c : dev.journal()) {
        const QString call = QString::fromStdString(c);
        // Enumerations, buffer queries, queueing and reads are filtered out, leaving only the
        // calls that change the node's state.
        if (!call.startsWith("ENUM_") && !call.startsWith("QUERYBUF") && !call.startsWith("QBUF") &&
            !call.startsWith("G_")) {
            calls << call;
        }
    }
    // The order matters: streaming stops, the buffers are freed, the format and the rate are set,
    // four buffers are requested again, and streaming restarts.
    QCOMPARE(calls, QStringList({"STREAMOFF", "REQBUFS 0", "S_FMT", "S_PARM", "REQBUFS 4", "STREAMON"}));
    UsbVideoParam now{};
    QCOMPARE(ReadVideoParam(dev, fd, &now), 0);
    QCOMPARE(now.dwStreamType, int32_t(USB_STREAM_YUY2));
    QCOMPARE(now.dwWidth, 1280);
    QCOMPARE(now.dwFrameRate, 15);
    uint32_t size = 0;
    QCOMPARE(capture.next(100, [&](const Frame& f) { size = f.size; }), 1);
    // A 1280x720 YUY2 frame is 1280 × 720 × 2 = 1843200 bytes, so the new ring really carries the
    // new format.
    QCOMPARE(size, uint32_t(1280 * 720 * 2));
}

void TestV4l2Node::refusedFormatKeepsStreaming()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    QCOMPARE(SetVideoParam(dev, fd, Param(USB_STREAM_MJPEG, 1280, 720, 30)), 0);
    Capture capture(dev, fd);
    QCOMPARE(capture.start(), 0);

    // The driver adjusts 800x600 to a size it has; a stream type the node lacks has no pixel format.
    QCOMPARE(capture.changeFormat(Param(USB_STREAM_MJPEG, 800, 600, 30)), -EINVAL);
    QCOMPARE(capture.changeFormat(Param(USB_STREAM_NV12, 1280, 720, 30)), -EINVAL);
    // A zero width is refused as well.
    QCOMPARE(capture.changeFormat(Param(USB_STREAM_MJPEG, 0, 720, 30)), -EINVAL);
    // After all three refusals, streaming goes on in the old 1280x720 MJPEG format.
    QVERIFY(capture.running());
    QCOMPARE(dev.current().width, 1280u);
    QCOMPARE(dev.current().pixelformat, uint32_t(V4L2_PIX_FMT_MJPEG));
    QCOMPARE(capture.next(100, [](const Frame&) {}), 1);
}

void TestV4l2Node::secondStreamerIsBusy()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    const int first = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    const int second = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture one(dev, first);
    Capture two(dev, second);
    QCOMPARE(one.start(), 0);
    // While the first handle streams, the second can neither start nor set a format.
    QCOMPARE(two.start(), -EBUSY);
    QCOMPARE(SetVideoParam(dev, second, Param(USB_STREAM_YUY2, 640, 360, 30)), -EBUSY);
    // Reading what the node offers stays open to every handle.
    std::vector<UsbVideoCap> caps(USB_VIDEO_CAP_COUNT);
    QVERIFY(ReadVideoCaps(dev, second, caps.data(), USB_VIDEO_CAP_COUNT) > 0);
    QCOMPARE(one.next(100, [](const Frame&) {}), 1);

    // Closing the owner frees the node for the other handle.
    one.stop();
    QCOMPARE(two.start(), 0);
    QCOMPARE(two.next(100, [](const Frame&) {}), 1);
}

void TestV4l2Node::noFrameYetIsNotAFailure()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    // With automatic delivery off, no frame is ready until pump is called.
    dev.setAutoDeliver(false);
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture capture(dev, fd);
    QCOMPARE(capture.start(), 0);
    int seen = 0;
    // No frame ready means a return of 0, not an error, and the callback does not run.
    QCOMPARE(capture.next(0, [&](const Frame&) { ++seen; }), 0);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    // The scripted ioctl reports failure as a negative errno.
    QCOMPARE(dev.ioctl(fd, VIDIOC_DQBUF, &b), -EAGAIN);

    // A dequeue that still finds nothing after the poll (another reader took it) waits for the next.
    dev.pump(1);
    // The first next after the poll meets EAGAIN and returns 0. The second delivers the pumped
    // frame, and seen = 1 shows that the callback ran exactly once.
    dev.failIoctl(VIDIOC_DQBUF, EAGAIN);
    QCOMPARE(capture.next(0, [&](const Frame&) { ++seen; }), 0);
    QCOMPARE(capture.next(0, [&](const Frame&) { ++seen; }), 1);
    QCOMPARE(seen, 1);
}

void TestV4l2Node::failedStartReleasesBuffers()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture capture(dev, fd);
    // STREAMON fails with EIO, and start must return it as -EIO.
    dev.failIoctl(VIDIOC_STREAMON, EIO);
    QCOMPARE(capture.start(), -EIO);
    QVERIFY(!capture.running());
    QCOMPARE(dev.mappedBuffers(), 0);
    // The last call is REQBUFS 0, so the buffers are freed after the failed start.
    QCOMPARE(dev.journal().back(), std::string("REQBUFS 0"));
    // Nothing is left owned: another handle may stream.
    const int other = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture next(dev, other);
    QCOMPARE(next.start(), 0);
}

void TestV4l2Node::unplugMidStream()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    Capture capture(dev, fd);
    QCOMPARE(capture.start(), 0);
    const uint8_t* held = nullptr;
    QCOMPARE(capture.next(100, [&](const Frame& f) { held = f.data; }), 1);
    dev.unplug();
    // After an unplug, next returns -ENODEV and never calls the callback.
    QCOMPARE(capture.next(100, [](const Frame&) { QFAIL("no frame after unplug"); }), -ENODEV);
    // The buffers stay mapped until stop, so a frame pointer already handed out can still be read.
    QVERIFY(dev.mappedBuffers() > 0);
    QVERIFY(held[0] == 0xFF); // mapped memory stays readable until unmapped
    capture.stop();
    QCOMPARE(dev.mappedBuffers(), 0);
    QCOMPARE(dev.close(fd), 0);
    // Once the node is unplugged and its handle closed, opening the path gives -ENOENT.
    QCOMPARE(dev.open("/dev/video0", O_RDWR), -ENOENT);
}

void TestV4l2Node::propertyCaps()
{
    ScriptedDevice dev;
    dev.addUvcDefaults();
    // Zoom is added but flagged disabled, and hue is added as an ordinary integer control.
    dev.addControl(
        {V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 100, 500, 10, 100, V4L2_CTRL_FLAG_DISABLED, 100});
    dev.addControl({V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, -40, 40, 1, 0, 0, 0});
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    UsbPropertyCap caps;
    QCOMPARE(ReadPropertyCaps(dev, fd, &caps), 0);
    // Each get command indexes the table by (command - USB_GET_BRIGHTNESS) / 2, so the get
    // commands are two apart and brightness is entry 0.
    auto entry = [&](uint32_t command) { return caps.struProperty[(command - USB_GET_BRIGHTNESS) / 2]; };
    QCOMPARE(entry(USB_GET_BRIGHTNESS).lMin, -64);
    QCOMPARE(entry(USB_GET_BRIGHTNESS).lMax, 64);
    // Mode 2 means manual only: brightness has no automatic mode. White balance and exposure have
    // mode 3 because they support both.
    QCOMPARE(entry(USB_GET_BRIGHTNESS).byMode, uint8_t(2));
    QCOMPARE(entry(USB_GET_CONTRAST).lDefault, 32);
    QCOMPARE(entry(USB_GET_WHITE_BALANCE).lStep, 10);
    QCOMPARE(entry(USB_GET_WHITE_BALANCE).byMode, uint8_t(3));
    QCOMPARE(entry(USB_GET_EXPOSURE).byMode, uint8_t(3));
    // A disabled control, one the SDK does not map (hue) and one the node lacks are not adjustable.
    QCOMPARE(entry(USB_GET_ZOOM).byMode, uint8_t(0));
    QCOMPARE(entry(USB_GET_HUE).byMode, uint8_t(0));
    QCOMPARE(entry(USB_GET_FOCUS).byMode, uint8_t(0));
    QCOMPARE(entry(USB_GET_MIC_VOLUME).byMode, uint8_t(0));

    dev.unplug();
    QCOMPARE(ReadPropertyCaps(dev, fd, &caps), -ENODEV);
}

void TestV4l2Node::properties_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("cid");
    QTest::addColumn<int>("cidValue");
    QTest::addColumn<uint>("autoCid");
    QTest::addColumn<int>("autoValue");

    // cid and cidValue give a control's expected value after the call, and autoCid and autoValue
    // give its paired automatic control. A cid of 0 means that check is skipped.
    QTest::newRow("brightness manual")
        << uint(USB_SET_BRIGHTNESS) << -20 << 2 << 0 << uint(V4L2_CID_BRIGHTNESS) << -20 << 0u << 0;
    // The brightness range is -64 to 64, so 65 is refused and the control keeps its value of 0.
    QTest::newRow("brightness above the range refused, unchanged")
        << uint(USB_SET_BRIGHTNESS) << 65 << 2 << -ERANGE << uint(V4L2_CID_BRIGHTNESS) << 0 << 0u << 0;
    // Mode 1, automatic, is refused for brightness because it only has manual.
    QTest::newRow("brightness has no automatic mode")
        << uint(USB_SET_BRIGHTNESS) << 0 << 1 << -ERANGE << uint(V4L2_CID_BRIGHTNESS) << 0 << 0u << 0;
    QTest::newRow("white balance manual turns automatic off")
        << uint(USB_SET_WHITE_BALANCE) << 5000 << 2 << 0 << uint(V4L2_CID_WHITE_BALANCE_TEMPERATURE) << 5000
        << uint(V4L2_CID_AUTO_WHITE_BALANCE) << 0;
    // In automatic mode the value 9999 is ignored. The manual exposure stays at 157, and the auto
    // control is set to aperture priority.
    QTest::newRow("exposure automatic keeps the manual value")
        << uint(USB_SET_EXPOSURE) << 9999 << 1 << 0 << uint(V4L2_CID_EXPOSURE_ABSOLUTE) << 157
        << uint(V4L2_CID_EXPOSURE_AUTO) << int(V4L2_EXPOSURE_APERTURE_PRIORITY);
    QTest::newRow("exposure manual") << uint(USB_SET_EXPOSURE) << 300 << 2 << 0
                                     << uint(V4L2_CID_EXPOSURE_ABSOLUTE) << 300
                                     << uint(V4L2_CID_EXPOSURE_AUTO) << int(V4L2_EXPOSURE_MANUAL);
    QTest::newRow("zoom: no control, not supported")
        << uint(USB_SET_ZOOM) << 100 << 2 << -EOPNOTSUPP << 0u << 0 << 0u << 0;
    QTest::newRow("private value: no control, not supported")
        << uint(USB_SET_PRIVATE_VALUE) << 1 << 2 << -EOPNOTSUPP << 0u << 0 << 0u << 0;
    // A get command passed to SetProperty is not treated as a write.
    QTest::newRow("a read command is no write")
        << uint(USB_GET_BRIGHTNESS) << 1 << 2 << -EOPNOTSUPP << 0u << 0 << 0u << 0;
}

void TestV4l2Node::properties()
{
    QFETCH(uint, command);
    QFETCH(int, value);
    QFETCH(int, mode);
    QFETCH(int, result);
    QFETCH(uint, cid);
    QFETCH(int, cidValue);
    QFETCH(uint, autoCid);
    QFETCH(int, autoValue);
    ScriptedDevice dev;
    dev.addUvcDefaults();
    const int fd = dev.open("/dev/video0", O_RDWR | O_NONBLOCK);
    tagUSB_VIDEO_PROPERTY p{};
    p.lValue = value;
    p.byMode = uint8_t(mode);
    QCOMPARE(SetProperty(dev, fd, command, p), result);
    if (cid) {
        QCOMPARE(dev.controlValue(cid), cidValue);
    }
    if (autoCid) {
        QCOMPARE(dev.controlValue(autoCid), autoValue);
    }
    if (result == 0) {
        tagUSB_VIDEO_PROPERTY back{};
        // command - 1 is the get command for this set command. Reading back must return the value
        // and mode that were written.
        QCOMPARE(GetProperty(dev, fd, command - 1, &back), 0);
        QCOMPARE(back.lValue, cidValue);
        QCOMPARE(int(back.byMode), mode);
    } else {
        tagUSB_VIDEO_PROPERTY back{};
        // Among the refused rows, the read succeeds only for brightness. The other commands have
        // no control to read, or, for a get command, command - 1 is not a valid read.
        QCOMPARE(GetProperty(dev, fd, command - 1, &back) == 0, command == USB_SET_BRIGHTNESS);
    }
}

VISTRO_TEST_GUILESS_MAIN(TestV4l2Node)
#include "tst_v4l2node.moc"
