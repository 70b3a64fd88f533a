// The SDK's channels on a V4L2 camera (a scripted node): previews painted into a window, stream
// callbacks, snapshots and the SDK's recording, all fed by the camera's one capture; unplugging, a
// busy node and a format change while they run.
extern "C" {
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

#include <algorithm>
#include <memory>

#include "ChannelWorld.h"
#include "MediaProbe.h"
#include "ScriptedDevice.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "V4l2Fixture.h"
#include "keelson/TimeTestControl.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "trellis/TrellisV4l2TestControl.h"
#include "usbsim/UsbStream.h"

using channeltest::Sink;
using trellis::v4l2::CameraNode;
using trellis::v4l2::test::ScriptedDevice;

namespace {

// What a recording holds, read back with libavformat.
struct Recorded
{
    bool readable = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    int packets = 0;
    bool firstKey = false;
    QByteArray firstPacket;
};

// Opens the file with libavformat, asks for stream info and, when there is exactly one stream,
// copies its codec and size and reads every packet. If the open fails the default Recorded comes
// back with readable false. A file with more than one stream opens but stays unreadable with zero
// packets.
Recorded ReadRecording(const QString& path)
{
    Recorded out;
    AVFormatContext* ctx = nullptr;
    // The early return skips avformat_close_input, since no context was opened to close.
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return out;
    }
    // Stream info is needed before codecpar holds the width and height. A recording with an extra
    // stream deliberately fails here, because the recordings under test hold only video.
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1) {
        out.readable = true;
        out.codec = ctx->streams[0]->codecpar->codec_id;
        out.width = ctx->streams[0]->codecpar->width;
        out.height = ctx->streams[0]->codecpar->height;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx, pkt) >= 0) {
            // The post-increment counts every packet but lets only the first one in, so firstKey
            // and firstPacket describe packet zero alone.
            if (out.packets++ == 0) {
                out.firstKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
                // The packet's bytes are copied into the QByteArray before the unref below
                // releases them.
                out.firstPacket = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
            }
            // The one AVPacket is reused for each read, so it is unreferenced after every frame to
            // drop that frame's data.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    // Runs whether or not the stream check passed, so every opened context is closed.
    avformat_close_input(&ctx);
    return out;
}

} // namespace

// Qt runs init before each test function and cleanup after it. Each test therefore starts with a
// reset SDK, a fresh scripted node listed as DeskCam, a login to it and a shown 320x180 window.
class TestV4l2Channels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void previewPaintsFramesUntilStopped_data();
    void previewPaintsFramesUntilStopped();
    void channelsShareOneCapture();
    void streamCallbacks_data();
    void streamCallbacks();
    void snapshotIsAJpeg_data();
    void snapshotIsAJpeg();
    void recordingWritesACompleteFile_data();
    void recordingWritesACompleteFile();
    void fullDiskKeepsWhatFitted_data();
    void fullDiskKeepsWhatFitted();
    void unplugEndsTheChannelsCleanly();
    void busyNodeIsRefused();
    void formatChangeWhilePreviewing();

private:
    int startPreview(QWidget* window);
    int startStream(uint32_t type, Sink* sink);
    int startRecording(const QString& path);
    bool setFormat(int32_t type, int32_t width, int32_t height, int32_t fps);
    int journalCount(const std::string& entry) const;

    // The scripted node that the SDK's V4L2 layer reads and writes through. It is detached in
    // cleanup before it is destroyed.
    std::unique_ptr<ScriptedDevice> m_dev;
    // Returned by the lambda given to UseV4l2, so the listed nodes are read from this member each
    // time the SDK asks.
    std::vector<CameraNode> m_nodes;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QLabel> m_window; // a preview tile's video surface
    // -1 until init logs into the first enumerated camera.
    int m_login = -1;
};

void TestV4l2Channels::init()
{
    trellis::test::Reset();
    // With manual frames, frames arrive only through PumpChannel or PumpFrames, so the tests can
    // count them exactly.
    trellis::test::SetManualFrames(true);
    m_dev = std::make_unique<ScriptedDevice>("/dev/video0");
    m_dev->addUvcDefaults();
    m_nodes = {v4l2test::DeskCam()};
    // Installed before USB_Init so that the enumeration in LoginCamera already sees the scripted
    // DeskCam node.
    trellis::test::UseV4l2(m_dev.get(), [this] { return m_nodes; });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(USB_Init());
    m_login = v4l2test::LoginCamera();
    QVERIFY(m_login >= 0);
    m_window = std::make_unique<QLabel>();
    // The preview test expects the painted pixmap at this window size, 320x180, whatever size the
    // camera sends.
    m_window->resize(320, 180);
    m_window->show();
}

void TestV4l2Channels::cleanup()
{
    // Called before Reset, so a test's setting never carries into the next one.
    trellis::test::KeepLastFrames(false);
    // Reset ends any channel a test left running. The checks below then prove that ending the last
    // channel stopped streaming and unmapped every buffer.
    trellis::test::Reset();
    QCOMPARE(trellis::test::ChannelCount(), 0);
    // The last channel's stop gave the node's buffers back.
    QVERIFY(!m_dev->streaming());
    QCOMPARE(m_dev->mappedBuffers(), 0);
    // Detached before m_dev is destroyed, so the SDK is no longer pointed at a freed device.
    trellis::test::UseV4l2(nullptr, nullptr);
    trellis::test::SetManualFrames(false);
    m_dev.reset();
    m_window.reset();
}

// Starts an MJPEG PS preview on channel 1, painted into the window's native handle. It returns the
// channel handle, or a negative value with USB_GetLastError set.
int TestV4l2Channels::startPreview(QWidget* window)
{
    UsbPreviewParam p{};
    p.dwSize = sizeof p;
    p.dwPreviewType = USB_STREAM_PS_MJPEG;
    p.hWnd = uintptr_t(window->winId());
    p.byChannel = 1;
    return USB_StartPreview(m_login, &p);
}

int TestV4l2Channels::startStream(uint32_t type, Sink* sink)
{
    // Thin wrapper that uses the login made in init.
    return channeltest::StartStream(m_login, type, sink);
}

int TestV4l2Channels::startRecording(const QString& path)
{
    UsbRecordParam p{};
    p.dwSize = sizeof p;
    p.dwStreamType = USB_STREAM_MP4;
    p.byChannel = 1;
    // qstrncpy truncates to the size of szFilePath and always null-terminates.
    qstrncpy(p.szFilePath, QFile::encodeName(path).constData(), sizeof p.szFilePath);
    return USB_StartRecord(m_login, &p);
}

// Sends a USB_SET_VIDEO_PARAM write through the fixture's Set. It returns true only when the SDK
// returns 1; any other result, such as 0 for an unsupported size, gives false.
bool TestV4l2Channels::setFormat(int32_t type, int32_t width, int32_t height, int32_t fps)
{
    UsbVideoParam p{};
    p.dwStreamType = type;
    p.dwWidth = width;
    p.dwHeight = height;
    p.dwFrameRate = fps;
    return v4l2test::Set(m_login, USB_SET_VIDEO_PARAM, &p, sizeof p) == 1;
}

int TestV4l2Channels::journalCount(const std::string& entry) const
{
    const auto journal = m_dev->journal();
    // rfind(entry, 0) == 0 tests for a prefix, so "REQBUFS 4" matches any entry that begins with
    // those characters.
    return int(std::count_if(journal.begin(), journal.end(),
                             [&](const std::string& e) { return e.rfind(entry, 0) == 0; }));
}

void TestV4l2Channels::previewPaintsFramesUntilStopped_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("MJPEG") << int(USB_STREAM_MJPEG) << 640 << 360;
    QTest::newRow("YUY2") << int(USB_STREAM_YUY2) << 1280 << 720;
    QTest::newRow("H.264") << int(USB_STREAM_H264) << 1280 << 720;
}

// Sets the camera format, starts a preview and pumps two frames one at a time. It then checks that
// the painted pixmap matches the window, not the camera, and that each colour bar survived
// decoding and scaling. Finally it checks that stopping releases the capture and that later frames
// are not painted.
void TestV4l2Channels::previewPaintsFramesUntilStopped()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, height);
    QVERIFY(setFormat(type, width, height, 30));
    const int handle = startPreview(m_window.get());
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));
    QVERIFY(USB_GetPlayerPort(m_login, handle) >= 0);

    // The first frame is decoded at the camera's size; the window's size is learnt when it is painted.
    const int64_t before = trellis::test::PaintedFrames();
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
    // Painting happens through the event loop, so QTRY_VERIFY keeps processing events until the
    // count moves.
    QTRY_VERIFY(trellis::test::PaintedFrames() > before);
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
    QTRY_VERIFY(trellis::test::PaintedFrames() > before + 1);
    QCOMPARE(m_window->pixmap(Qt::ReturnByValue).size(), QSize(320, 180));
    const QImage shot = m_window->grab().toImage();
    for (int bar = 0; bar < 7; ++bar) {
        // Samples the middle of each of the seven bars. For example, bar 3 is at 320*3/7 + 320/14
        // = 137 + 22 = 159, on row 30.
        const QPoint at(320 * bar / 7 + 320 / 14, 30);
        QVERIFY2(channeltest::colourNear(shot.pixel(at), usbsim::TestPatternBarColor(bar)),
                 qPrintable(QStringLiteral("bar %1: %2").arg(bar).arg(shot.pixel(at), 8, 16)));
    }

    // The preview is the only channel, so stopping it must also stop the node's streaming and
    // unmap its buffers.
    QCOMPARE(USB_StopChannel(m_login, handle), 1);
    QVERIFY(!m_dev->streaming());
    QCOMPARE(m_dev->mappedBuffers(), 0);
    const int64_t stopped = trellis::test::PaintedFrames();
    // The device is pumped directly after the stop, and the paint count must not move.
    m_dev->pump(1);
    QCoreApplication::processEvents();
    QCOMPARE(trellis::test::PaintedFrames(), stopped);
}

// Four channels (a preview, two streams and a recording) share one capture. The capture is set up
// once and keeps running until the last channel stops.
void TestV4l2Channels::channelsShareOneCapture()
{
    Sink first;
    Sink second;
    second.stopAtFrame = 1; // stops itself from inside its second callback
    const int preview = startPreview(m_window.get());
    QVERIFY(preview >= 0);
    QVERIFY(startStream(USB_STREAM_MJPEG, &first) >= 0);
    QVERIFY(startStream(USB_STREAM_MJPEG, &second) >= 0);
    const QString path = m_dir->filePath(QStringLiteral("shared.mp4"));
    const int record = startRecording(path);
    QVERIFY(record >= 0);
    // One buffer ring for four channels.
    QCOMPARE(journalCount("REQBUFS 4"), 1);
    QCOMPARE(journalCount("STREAMON"), 1);

    const int64_t painted = trellis::test::PaintedFrames();
    // A single pump of the shared capture feeds all four channels the same three frames.
    trellis::test::PumpFrames(3);
    QTRY_VERIFY(trellis::test::PaintedFrames() > painted);
    const auto frames = first.copy();
    QCOMPARE(int(frames.size()), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(frames[size_t(i)].number, uint32_t(i));
        // The stream callback must get the device's JPEG bytes for each frame number unchanged.
        const std::vector<uint8_t> sent = m_dev->jpegFrame(uint32_t(i));
        QCOMPARE(frames[size_t(i)].data,
                 QByteArray(reinterpret_cast<const char*>(sent.data()), int(sent.size())));
    }
    // The call to USB_StopChannel that the sink made from inside its own callback returned 1, and
    // the sink kept only frames 0 and 1.
    QCOMPARE(second.stopResult, 1);
    QCOMPARE(int(second.copy().size()), 2);

    // The capture runs until its last channel stops.
    QCOMPARE(USB_StopChannel(m_login, first.handle), 1);
    QCOMPARE(USB_StopChannel(m_login, preview), 1);
    // The recording still needs the capture after the other channels have stopped.
    QVERIFY(m_dev->streaming());
    QCOMPARE(USB_StopChannel(m_login, record), 1);
    QVERIFY(!m_dev->streaming());
    // All three pumped frames reached the recording file.
    QCOMPARE(ReadRecording(path).packets, 3);
}

void TestV4l2Channels::streamCallbacks_data()
{
    QTest::addColumn<int>("cameraType");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("frameBytes"); // 0: any
    QTest::addColumn<int>("error");
    QTest::newRow("MJPEG") << int(USB_STREAM_MJPEG) << 640 << 360 << int(USB_STREAM_MJPEG) << 0 << 0;
    // The raw YUY2 size is two bytes per pixel: 1280*720*2 = 1843200 bytes per frame.
    QTest::newRow("YUY2") << int(USB_STREAM_YUY2) << 1280 << 720 << int(USB_STREAM_YUY2) << 1280 * 720 * 2
                          << 0;
    QTest::newRow("H.264") << int(USB_STREAM_H264) << 1280 << 720 << int(USB_STREAM_H264) << 0 << 0;
    // A camera sending MJPEG cannot feed a raw YUY2 stream, so this row expects no handle and
    // USB_ERR_NOT_SUPPORT.
    QTest::newRow("YUY2 asked of a camera sending MJPEG")
        << int(USB_STREAM_MJPEG) << 640 << 360 << int(USB_STREAM_YUY2) << 0 << int(USB_ERR_NOT_SUPPORT);
}

void TestV4l2Channels::streamCallbacks()
{
    QFETCH(int, cameraType);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, requested);
    QFETCH(int, frameBytes);
    QFETCH(int, error);
    QVERIFY(setFormat(cameraType, width, height, 30));
    Sink sink;
    const int handle = startStream(uint32_t(requested), &sink);
    // On the refused path no handle is given, the last error names the reason, and no capture was
    // left running.
    if (error) {
        QCOMPARE(handle, -1);
        QCOMPARE(USB_GetLastError(), error);
        QVERIFY(!m_dev->streaming());
        return;
    }
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));
    QCOMPARE(trellis::test::PumpChannel(handle, 3), 3);
    const auto frames = sink.copy();
    QCOMPARE(int(frames.size()), 3);
    for (int i = 0; i < 3; ++i) {
        const channeltest::Frame& f = frames[size_t(i)];
        QCOMPARE(int(f.type), cameraType);
        QCOMPARE(int(f.width), width);
        QCOMPARE(int(f.height), height);
        QCOMPARE(f.number, uint32_t(i));
        // The first frame is stamped 0, and later stamps never go backwards.
        QVERIFY(i == 0 ? f.stamp == 0 : f.stamp >= frames[size_t(i - 1)].stamp);
        if (frameBytes) {
            QCOMPARE(f.data.size(), frameBytes);
        }
    }
    // An H.264 stream starts with its key frame; every frame of the other types is one.
    QCOMPARE(frames[0].packet, uint32_t(3));
    QCOMPARE(USB_StopChannel(m_login, handle), 1);
    // After the stop, pumping delivers nothing to the handle and the sink keeps its three frames.
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 0);
    QCOMPARE(int(sink.copy().size()), 3);
}

void TestV4l2Channels::snapshotIsAJpeg_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("previewing");
    QTest::addColumn<bool>("withoutHuffman");
    QTest::newRow("idle camera") << int(USB_STREAM_MJPEG) << 640 << 360 << false << false;
    QTest::newRow("idle camera sending frames without Huffman tables")
        << int(USB_STREAM_MJPEG) << 640 << 360 << false << true;
    QTest::newRow("while previewing") << int(USB_STREAM_MJPEG) << 640 << 360 << true << false;
    QTest::newRow("YUY2 while previewing") << int(USB_STREAM_YUY2) << 1280 << 720 << true << false;
    QTest::newRow("H.264 while previewing, past the key frame")
        << int(USB_STREAM_H264) << 1280 << 720 << true << false;
    QTest::newRow("idle H.264 camera") << int(USB_STREAM_H264) << 1280 << 720 << false << false;
}

// Takes a buffer-mode snapshot on an idle or previewing camera and decodes it as a JPEG at the
// camera's size with the bars intact. It then shows that a 100-byte buffer fails with
// USB_ERR_BUF_SIZE.
void TestV4l2Channels::snapshotIsAJpeg()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, previewing);
    QFETCH(bool, withoutHuffman);
    // In the Huffman row the device sends frames without Huffman tables, yet the snapshot must
    // still decode as a JPEG.
    m_dev->setJpegWithoutHuffman(withoutHuffman);
    QVERIFY(setFormat(type, width, height, 30));
    int preview = -1;
    if (previewing) {
        preview = startPreview(m_window.get());
        QVERIFY(preview >= 0);
        QCOMPARE(trellis::test::PumpChannel(preview, 3), 3);
    }
    // 10 MiB gives the first capture more room than a JPEG of these sizes needs, so only the later
    // 100-byte capture is short.
    std::vector<uint8_t> buffer(10 * 1024 * 1024);
    UsbCaptureParam capture{};
    capture.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
    capture.pBuffer = buffer.data();
    capture.dwBufferSize = uint32_t(buffer.size());
    QCOMPARE(USB_Capture(m_login, &capture), 1);
    QVERIFY(capture.dwPicLength > 0);
    const QImage picture = usbsim::DecodeJpeg(buffer.data(), capture.dwPicLength);
    QCOMPARE(picture.size(), QSize(width, height));
    for (int bar = 0; bar < 7; ++bar) {
        // Rows sit at height/12, which is row 30 for 640x360 and row 60 for 1280x720.
        const QPoint at(width * bar / 7 + width / 14, height / 12);
        QVERIFY2(channeltest::colourNear(picture.pixel(at), usbsim::TestPatternBarColor(bar)),
                 qPrintable(QStringLiteral("bar %1: %2").arg(bar).arg(picture.pixel(at), 8, 16)));
    }
    // Without channels the snapshot's own capture is gone again; with them the preview goes on.
    QCOMPARE(m_dev->streaming(), previewing);
    if (previewing) {
        // The preview still delivers frames after a snapshot was taken during it.
        QCOMPARE(trellis::test::PumpChannel(preview, 1), 1);
    }
    // Too small a buffer is the SDK's error, not a cut picture.
    capture.dwBufferSize = 100;
    // With 100 bytes the capture returns 0, and the error check follows.
    QCOMPARE(USB_Capture(m_login, &capture), 0);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_BUF_SIZE));
}

void TestV4l2Channels::recordingWritesACompleteFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frames");
    QTest::newRow("MJPEG, frames without Huffman tables") << int(USB_STREAM_MJPEG) << 640 << 360 << 5;
    QTest::newRow("H.264") << int(USB_STREAM_H264) << 1280 << 720 << 5;
    QTest::newRow("YUY2, encoded as MJPEG") << int(USB_STREAM_YUY2) << 1280 << 720 << 3;
    // With zero frames the stop itself fails and no file is left behind.
    QTest::newRow("stopped before the first frame") << int(USB_STREAM_MJPEG) << 640 << 360 << 0;
}

void TestV4l2Channels::recordingWritesACompleteFile()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, frames);
    // Every row's MJPEG frames lack Huffman tables, so a stored MJPEG packet only decodes if the
    // recorder made it complete.
    m_dev->setJpegWithoutHuffman(true);
    QVERIFY(setFormat(type, width, height, 30));
    const QString path = m_dir->filePath(QStringLiteral("2024-03-04 09.05.03.mp4"));
    const int handle = startRecording(path);
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));
    if (frames > 0) {
        QCOMPARE(trellis::test::PumpChannel(handle, frames), frames);
    }
    if (frames == 0) {
        // Nothing to keep: a failure, and no file claims to be a recording.
        QCOMPARE(USB_StopChannel(m_login, handle), 0);
        QCOMPARE(USB_GetLastError(), int(USB_ERR_FILE));
        QVERIFY(!QFile::exists(path));
        return;
    }
    // From here on frames is at least 1, and the stop must return 1.
    QCOMPARE(USB_StopChannel(m_login, handle), 1);
    const Recorded file = ReadRecording(path);
    QVERIFY(file.readable);
    // YUY2 rows expect MJPEG too, since raw frames are encoded to MJPEG before they are stored.
    QCOMPARE(file.codec, type == USB_STREAM_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG);
    QCOMPARE(file.width, width);
    QCOMPARE(file.height, height);
    QCOMPARE(file.packets, frames);
    QVERIFY(file.firstKey);
    if (type != USB_STREAM_H264) {
        // Each frame is stored as a complete JPEG, tables included.
        const QImage first = usbsim::DecodeJpeg(
            reinterpret_cast<const uint8_t*>(file.firstPacket.constData()), size_t(file.firstPacket.size()));
        QCOMPARE(first.size(), QSize(width, height));
    }
}

void TestV4l2Channels::fullDiskKeepsWhatFitted_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("diskBytes");
    // 2 << 20 is 2 MiB for MJPEG and 1 << 20 is 1 MiB for H.264.
    QTest::newRow("MJPEG") << int(USB_STREAM_MJPEG) << 640 << 360 << qint64(2 << 20);
    QTest::newRow("H.264") << int(USB_STREAM_H264) << 1280 << 720 << qint64(1 << 20);
}

// The disk fills up while a V4L2 camera records: the recording ends at once, and its stop keeps a file
// that plays up to its last complete second.
void TestV4l2Channels::fullDiskKeepsWhatFitted()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, diskBytes);
    // The test skips when the small file system cannot be mounted.
    vistro::test::SmallFileSystem disk(diskBytes);
    VISTRO_SKIP_UNLESS_MOUNTED(disk);
    keelson::VirtualClock clock; // frames are stamped by their arrival
    constexpr int kFps = 30;
    // Integer division makes a frame 33 ms, so 30 frames advance the clock 990 ms, not 1000.
    constexpr int kFrameMs = 1000 / kFps;
    QVERIFY(setFormat(type, width, height, kFps));
    const QString path = disk.filePath(QStringLiteral("2024-03-04 09.05.03.mp4"));
    const int handle = startRecording(path);
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));
    UsbRecordState state{};
    state.dwSize = sizeof state;
    int fitted = 0; // frames that went in before the write that found the disk full
    // Pumps one frame at a time for at most 60 s of frames, which is 1800. The break leaves fitted
    // at the index of the frame that found the disk full, so that frame is not counted.
    for (; fitted < 60 * kFps; ++fitted) {
        QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
        clock.advance(kFrameMs);
        // The record state is read after every frame so the first full-disk report is caught.
        QCOMPARE(USB_GetRecordState(m_login, handle, &state), 1);
        if (state.byFullDisk) {
            break;
        }
    }
    // At least 60 frames, two seconds, must fit so that a complete second exists to keep.
    QVERIFY2(fitted >= 2 * kFps,
             qPrintable(QString("full after %1 frames: make the disk larger").arg(fitted)));
    QCOMPARE(USB_StopChannel(m_login, handle), 1);

    const mediaprobe::Probe info = mediaprobe::probe(path, mediaprobe::CountFrames::Yes);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoCodec, type == USB_STREAM_H264 ? QStringLiteral("h264") : QStringLiteral("mjpeg"));
    // For example, fitted = 90 gives 90*33/1000 = 2.97 s, so the kept duration must lie in [1.97,
    // 2.97].
    const double fittedSeconds = fitted * kFrameMs / 1000.0;
    QVERIFY2(info.duration >= fittedSeconds - 1 && info.duration <= fittedSeconds,
             qPrintable(QString("%1 s kept of %2 s").arg(info.duration).arg(fittedSeconds)));
    // Every packet in the kept file decodes to a frame.
    QCOMPARE(info.videoFrames, info.videoPackets);
    // The recorded time the SDK reports must be within one frame, 33 ms, of what the file plays.
    QVERIFY2(qAbs(state.llRecordedMs - info.duration * 1000) <= kFrameMs,
             qPrintable(QString("%1 ms said, %2 s kept").arg(state.llRecordedMs).arg(info.duration)));
}

void TestV4l2Channels::unplugEndsTheChannelsCleanly()
{
    Sink sink;
    const int preview = startPreview(m_window.get());
    QVERIFY(preview >= 0);
    QVERIFY(startStream(USB_STREAM_MJPEG, &sink) >= 0);
    const QString path = m_dir->filePath(QStringLiteral("unplugged.mp4"));
    const int record = startRecording(path);
    QVERIFY(record >= 0);
    // Three frames reach every channel before the unplug.
    trellis::test::PumpFrames(3);

    // The capture meets ENODEV and ends; the channels stay until they are stopped, without frames.
    m_dev->unplug();
    trellis::test::PumpFrames(1);
    QCOMPARE(trellis::test::PumpChannel(preview, 1), 0);
    // The buffers are already unmapped while the channels still exist.
    QCOMPARE(m_dev->mappedBuffers(), 0);
    // The stream got nothing after the unplug.
    QCOMPARE(int(sink.copy().size()), 3);
    QCOMPARE(USB_StopChannel(m_login, preview), 1);
    QCOMPARE(USB_StopChannel(m_login, sink.handle), 1);
    // The recording ends complete with what came before the unplug.
    QCOMPARE(USB_StopChannel(m_login, record), 1);
    QCOMPARE(ReadRecording(path).packets, 3);

    // A new preview on the unplugged camera is refused with USB_ERR_DEVICE_OFFLINE.
    QCOMPARE(startPreview(m_window.get()), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_DEVICE_OFFLINE));
    // Plugged back, the same login previews again.
    m_dev->replug();
    UsbVideoParam now{};
    // After the replug the same login answers a configuration read before any new channel starts.
    QCOMPARE(v4l2test::Get(m_login, USB_GET_VIDEO_PARAM, &now, sizeof now), 1);
    const int again = startPreview(m_window.get());
    QVERIFY(again >= 0);
    QCOMPARE(trellis::test::PumpChannel(again, 1), 1);
}

// Another open of the node holds buffers from REQBUFS, so starting a preview or a recording fails
// with USB_ERR_ALLOC. The failed recording leaves no file and no channel.
void TestV4l2Channels::busyNodeIsRefused()
{
    // Another program streams the camera.
    const int other = m_dev->open("/dev/video0", O_RDWR);
    v4l2_requestbuffers req{};
    req.count = 2;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    QCOMPARE(m_dev->ioctl(other, VIDIOC_REQBUFS, &req), 0);

    QCOMPARE(startPreview(m_window.get()), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_ALLOC));
    const QString path = m_dir->filePath(QStringLiteral("busy.mp4"));
    QCOMPARE(startRecording(path), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_ALLOC));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(trellis::test::ChannelCount(), 0);

    // REQBUFS with a count of 0 gives the other program's buffers back. After the close, the node
    // is free and a preview starts.
    req.count = 0;
    QCOMPARE(m_dev->ioctl(other, VIDIOC_REQBUFS, &req), 0);
    m_dev->close(other);
    QVERIFY(startPreview(m_window.get()) >= 0);
}

// Changing the format with channels running must restart the capture in the order shown, and
// running channels pick up the new size. A size the driver lacks is refused and leaves the format
// in place.
void TestV4l2Channels::formatChangeWhilePreviewing()
{
    Sink sink;
    const int preview = startPreview(m_window.get());
    QVERIFY(preview >= 0);
    QVERIFY(startStream(USB_STREAM_MJPEG, &sink) >= 0);
    trellis::test::PumpFrames(1);

    // The journal is cleared so that only the entries caused by the format change are matched.
    m_dev->clearJournal();
    QVERIFY(setFormat(USB_STREAM_MJPEG, 1280, 720, 30));
    const std::vector<std::string> expected = {"STREAMOFF", "REQBUFS 0", "S_FMT", "REQBUFS 4", "STREAMON"};
    std::vector<std::string> order;
    // Collects the matching steps in journal order and ignores other entries. The comparison
    // therefore fails on a missing, repeated or reordered step.
    for (const std::string& e : m_dev->journal()) {
        for (const std::string& step : expected) {
            if (e.rfind(step, 0) == 0) {
                order.push_back(step);
            }
        }
    }
    QCOMPARE(order, expected);
    const int64_t painted = trellis::test::PaintedFrames();
    trellis::test::PumpFrames(1);
    QTRY_VERIFY(trellis::test::PaintedFrames() > painted);
    // The stream's newest frame already has the new width.
    QCOMPARE(int(sink.copy().back().width), 1280);

    // A size the driver lacks is refused, and the running channels keep the format they had.
    QVERIFY(!setFormat(USB_STREAM_MJPEG, 800, 600, 30));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_PARAMETER));
    trellis::test::PumpFrames(1);
    // The three frames are one before the change, one after it and one after the refusal, so the
    // stream kept running.
    QCOMPARE(int(sink.copy().size()), 3);
    QCOMPARE(int(sink.copy().back().width), 1280);
}

VISTRO_TEST_MAIN(TestV4l2Channels)
#include "tst_v4l2channels.moc"
