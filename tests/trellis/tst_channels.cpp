// The SDK's channels on simulated devices: stream callbacks of every type, capture and the SDK's own
// MP4 recording, the last frame each keeps for tests, and the stops. (Previews: tst_preview.)
#include "ChannelWorld.h"
#include "MediaProbe.h"
#include "TestMain.h"
#include "usbsim/UsbStream.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

using namespace channeltest;

// Qt Test cases for the SDK's channels on simulated devices: callback streams of each type, JPEG
// capture into a caller's buffer, MP4 recording, the last frame each channel can keep for tests,
// and how channels end on stop, logout or process exit. Every test function, and every row of a
// data-driven one, runs between init and cleanup, which build and tear down the world whose logins
// m_camera, m_mic and m_otherCamera the tests use. Most tests deliver frames by hand with
// trellis::test::PumpChannel, which returns how many frames went out, and read what a Sink
// collected through copy(). noCallbackAfterStopReturns instead lets frames come on their own
// clock.
class tst_Channels : public QObject, private ChannelWorld
{
    Q_OBJECT

private slots:
    void init() { setUpWorld(); }
    void cleanup() { tearDownWorld(); }

    void streamDeliversFramesOfEachType_data();
    void streamDeliversFramesOfEachType();
    void stopFromInsideTheCallbackReturns();
    void noCallbackAfterStopReturns();
    void badStreamRequestsFail_data();
    void badStreamRequestsFail();
    void stopRefusesUnknownHandles_data();
    void stopRefusesUnknownHandles();

    void captureGivesAJpeg();
    void captureNeverWritesPastTheBuffer();

    void recordingIsAnMp4OfTheExpectedLength_data();
    void recordingIsAnMp4OfTheExpectedLength();
    void recordingFailsWithoutAWritableFolder_data();
    void recordingFailsWithoutAWritableFolder();

    void everyChannelKeepsItsLastFrame_data();
    void everyChannelKeepsItsLastFrame();

    void logoutStopsTheLoginsChannels();
    void channelsEndAtProcessExit();

private:
};

// The preview row expects type 0 and keeps a 640x360 picture. Every other row keeps bytes. The PCM
// row expects width 0, because audio has no width.
void tst_Channels::everyChannelKeepsItsLastFrame_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("width");
    QTest::newRow("preview") << "preview" << 0u << 640;
    QTest::newRow("MJPEG stream") << "stream" << uint(USB_STREAM_MJPEG) << 640;
    QTest::newRow("H.264 stream") << "stream" << uint(USB_STREAM_H264) << 640;
    QTest::newRow("YUY2 stream") << "stream" << uint(USB_STREAM_YUY2) << 640;
    QTest::newRow("NV12 stream") << "stream" << uint(USB_STREAM_NV12) << 640;
    QTest::newRow("PCM stream") << "mic" << uint(USB_STREAM_PCM) << 0;
    QTest::newRow("recording") << "recording" << uint(USB_STREAM_H264) << 640;
}

void tst_Channels::everyChannelKeepsItsLastFrame()
{
    QFETCH(QString, channel);
    QFETCH(uint, type);
    QFETCH(int, width);
    // The recording row also carries the H.264 type, so it is skipped along with the H.264 stream
    // row when there is no encoder.
    if (type == USB_STREAM_H264 && !usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder");
    }
    // The label only supplies a native window id, through winId(), for the preview to draw into.
    QLabel window;
    QTemporaryDir dir;
    Sink sink;
    int login = channel == "mic" ? m_mic : m_camera;
    int handle = -1;
    if (channel == "preview") {
        UsbPreviewParam p{};
        p.dwSize = sizeof p;
        p.dwPreviewType = USB_STREAM_PS_MJPEG;
        p.hWnd = uintptr_t(window.winId());
        handle = USB_StartPreview(login, &p);
    } else if (channel == "recording") {
        const QByteArray path = (dir.path() + "/kept.mp4").toLocal8Bit();
        UsbRecordParam r{};
        r.dwSize = sizeof r;
        r.dwStreamType = USB_STREAM_MP4;
        // No terminator is copied, so this relies on r{} having zeroed szFilePath; the path must
        // be shorter than that buffer.
        memcpy(r.szFilePath, path.constData(), size_t(path.size()));
        handle = USB_StartRecord(login, &r);
    } else {
        handle = startStream(login, type, &sink);
    }
    QVERIFY(handle >= 0);
    trellis::test::DeliveredFrame last;
    // Nothing is kept until a test asks for it.
    QCOMPARE(trellis::test::PumpChannel(handle, 1), 1);
    QVERIFY(!trellis::test::LastFrame(handle, &last));

    trellis::test::KeepLastFrames(true);
    QCOMPARE(trellis::test::PumpChannel(handle, 2), 2);
    QVERIFY(trellis::test::LastFrame(handle, &last));
    // Three frames were pumped in all, one and then two. The kept one is numbered 2, so numbering
    // runs across the whole channel, not from the moment keeping began.
    QCOMPARE(last.index, 2u);
    QCOMPARE(last.streamType, uint32_t(type));
    QCOMPARE(last.width, width);
    if (channel == "preview") {
        QCOMPARE(last.picture.size(), QSize(640, 360));
        QVERIFY(last.data.isEmpty());
    } else {
        QVERIFY(last.picture.isNull());
        QVERIFY(!last.data.isEmpty());
    }
    if (channel == "stream" || channel == "mic") {
        // For callback channels, the kept bytes must equal the data the callback received last.
        QCOMPARE(last.data, sink.copy().back().data);
    }
    // A handle 1000 past a real one names no channel, so nothing is found even while keeping is
    // on.
    QVERIFY(!trellis::test::LastFrame(handle + 1000, &last));
    trellis::test::KeepLastFrames(false);
    // Turning keeping off also drops the frame already kept.
    QVERIFY(!trellis::test::LastFrame(handle, &last));
    QVERIFY(USB_StopChannel(login, handle));
}

void tst_Channels::streamDeliversFramesOfEachType_data()
{
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frameMs");
    QTest::addColumn<int>("length"); // 0: compressed, checked by its signature
    QTest::newRow("MJPEG") << false << uint(USB_STREAM_MJPEG) << 640 << 360 << 33 << 0;
    QTest::newRow("H.264") << false << uint(USB_STREAM_H264) << 640 << 360 << 33 << 0;
    // Raw sizes follow from the format: YUY2 640*360*2 = 460800 bytes, NV12 640*360*3/2 = 345600
    // bytes. Sizes are checked only for rows whose length is not 0.
    QTest::newRow("YUY2 two bytes a pixel")
        << false << uint(USB_STREAM_YUY2) << 640 << 360 << 33 << 640 * 360 * 2;
    QTest::newRow("NV12 one and a half")
        << false << uint(USB_STREAM_NV12) << 640 << 360 << 33 << 640 * 360 * 3 / 2;
    // 20 ms at 16 kHz is 320 samples; at two bytes a sample that is 640 bytes. A microphone frame
    // has width and height 0.
    QTest::newRow("PCM 20 ms at 16 kHz") << true << uint(USB_STREAM_PCM) << 0 << 0 << 20 << 640;
}

void tst_Channels::streamDeliversFramesOfEachType()
{
    QFETCH(bool, microphone);
    QFETCH(uint, type);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, frameMs);
    QFETCH(int, length);
    if (type == USB_STREAM_H264 && !usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder");
    }
    Sink sink;
    const int loginId = microphone ? m_mic : m_camera;
    const int handle = startStream(loginId, type, &sink);
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));
    // Exactly six frames are pumped before the stop, so the sink must hold six, numbered 0 to 5.
    QCOMPARE(trellis::test::PumpChannel(handle, 6), 6);
    QVERIFY(USB_StopChannel(loginId, handle));
    const auto frames = sink.copy();
    QCOMPARE(int(frames.size()), 6);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        QCOMPARE(f.type, uint32_t(type));
        QCOMPARE(f.number, uint32_t(i));
        QVERIFY(f.packet != 1); // raw streams carry no stream header
        QCOMPARE(int(f.width), width);
        QCOMPARE(int(f.height), height);
        if (i > 0) {
            // Stamps must strictly rise, and each gap must be within 1 ms of frameMs. At 30 fps a
            // frame lasts 33.3 ms, so gaps of 33 or 34 pass.
            QVERIFY(f.stamp > frames[i - 1].stamp);
            QVERIFY(qAbs(f.stamp - frames[i - 1].stamp - frameMs) <= 1);
        }
        if (length) {
            QCOMPARE(f.data.size(), length);
        }
    }
    if (type == USB_STREAM_MJPEG) {
        const QImage pic = QImage::fromData(frames.back().data, "JPG");
        QCOMPARE(pic.size(), QSize(640, 360));
    }
    if (type == USB_STREAM_H264) {
        // The first frame opens the stream: Annex B, SPS first.
        QVERIFY(frames.front().data.startsWith(QByteArray("\x00\x00\x00\x01", 4)));
        // The low five bits of the byte after the 4-byte start code are the NAL unit type; 7 is a
        // sequence parameter set.
        QCOMPARE(frames.front().data.at(4) & 0x1f, 7);
    }
    if (type == USB_STREAM_PCM) {
        // A tone, not silence.
        const auto* s = reinterpret_cast<const int16_t*>(frames[1].data.constData());
        int peak = 0;
        for (int i = 0; i < 320; ++i) {
            peak = std::max(peak, qAbs(int(s[i])));
        }
        QVERIFY(peak > 5000);
    }
}

void tst_Channels::stopFromInsideTheCallbackReturns()
{
    Sink sink;
    // The sink stops the channel from inside its callback on frame 2, counting from 0. That makes
    // three frames delivered (0, 1, 2), and PumpChannel must return no more than 3 instead of
    // running on to 10.
    sink.stopAtFrame = 2;
    const int handle = startStream(m_camera, USB_STREAM_YUY2, &sink);
    QVERIFY(handle >= 0);
    const int pumped = trellis::test::PumpChannel(handle, 10);
    QVERIFY2(pumped <= 3, qPrintable(QString::number(pumped)));
    // A stopResult of 1 means the stop called inside the callback succeeded, rather than failing
    // or deadlocking.
    QCOMPARE(sink.stopResult, 1);
    QCOMPARE(int(sink.copy().size()), 3);
    QCOMPARE(trellis::test::ChannelCount(), 0);
    // The stopped handle is gone.
    QVERIFY(!USB_StopChannel(m_camera, handle));
}

void tst_Channels::noCallbackAfterStopReturns()
{
    // Frames now come on the clock, and QTRY_VERIFY polls until three have arrived.
    trellis::test::SetManualFrames(false);
    Sink sink;
    const int handle = startStream(m_mic, USB_STREAM_PCM, &sink);
    QVERIFY(handle >= 0);
    QTRY_VERIFY(sink.copy().size() >= 3);
    QVERIFY(USB_StopChannel(m_mic, handle));
    // Once the stop returns, no callback may still be running, and during the 100 ms wait (five 20
    // ms frames) no new one may start.
    QVERIFY(!sink.inCallback);
    const size_t count = sink.copy().size();
    QTest::qWait(100);
    QCOMPARE(sink.copy().size(), count);
}

void tst_Channels::badStreamRequestsFail_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("callback");
    QTest::addColumn<int>("error");
    // Each row breaks one thing: dwSize 4 short, no callback, an unknown or mismatched type, a
    // login never given, or an unplugged camera. The expected error code differs per row.
    const uint size = sizeof(UsbStreamCallbackParam);
    QTest::newRow("wrong size") << "camera" << size - 4 << uint(USB_STREAM_MJPEG) << true
                                << int(USB_ERR_PARAMETER);
    QTest::newRow("no callback") << "camera" << size << uint(USB_STREAM_MJPEG) << false
                                 << int(USB_ERR_PARAMETER);
    QTest::newRow("unknown type") << "camera" << size << 999u << true << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("PCM from a camera")
        << "camera" << size << uint(USB_STREAM_PCM) << true << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("video from a microphone")
        << "mic" << size << uint(USB_STREAM_MJPEG) << true << int(USB_ERR_NOT_SUPPORT);
    QTest::newRow("unknown login") << "nobody" << size << uint(USB_STREAM_MJPEG) << true
                                   << int(USB_ERR_USER_NOT_EXIST);
    QTest::newRow("unplugged camera")
        << "unplugged" << size << uint(USB_STREAM_MJPEG) << true << int(USB_ERR_DEVICE_OFFLINE);
}

void tst_Channels::badStreamRequestsFail()
{
    QFETCH(QString, who);
    QFETCH(uint, size);
    QFETCH(uint, type);
    QFETCH(bool, callback);
    QFETCH(int, error);
    // 4711 is used only as a login id that no login was given.
    int loginId = who == "mic" ? m_mic : who == "nobody" ? 4711 : m_camera;
    if (who == "unplugged") {
        QVERIFY(usbsim::Bus::Instance()->unplug(m_cam->id()));
    }
    Sink sink;
    UsbStreamCallbackParam p{};
    p.dwSize = size;
    p.dwStreamType = type;
    p.fnStreamCallBack = callback ? &Sink::callback : nullptr;
    p.pUser = &sink;
    QCOMPARE(USB_StartStreamCallback(loginId, &p), -1);
    QCOMPARE(USB_GetLastError(), error);
    // A null parameter block fails in every row as well; its error code is not checked.
    QCOMPARE(USB_StartStreamCallback(m_camera, nullptr), -1);
    // No refused request may leave a channel behind.
    QCOMPARE(trellis::test::ChannelCount(), 0);
}

void tst_Channels::stopRefusesUnknownHandles_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("otherLogin");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("never given") << 100000 << false;
    // The 0 in this row is a placeholder. The test replaces it with the real running handle and
    // tries to stop that through the other camera's login.
    QTest::newRow("another login's handle") << 0 << true;
}

void tst_Channels::stopRefusesUnknownHandles()
{
    QFETCH(int, handle);
    QFETCH(bool, otherLogin);
    Sink sink;
    const int running = startStream(m_camera, USB_STREAM_NV12, &sink);
    QVERIFY(running >= 0);
    if (otherLogin) {
        handle = running;
    }
    QVERIFY(!USB_StopChannel(otherLogin ? m_otherCamera : m_camera, handle));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_CHANNEL));
    // A refused stop must leave the running stream alone, which the final stop then ends.
    QCOMPARE(trellis::test::ChannelCount(), 1);
    QVERIFY(USB_StopChannel(m_camera, running));
}

void tst_Channels::captureGivesAJpeg()
{
    std::vector<uint8_t> buffer(USB_CAPTURE_BUFFER_SIZE);
    UsbCaptureParam c{};
    c.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
    c.pBuffer = buffer.data();
    c.dwBufferSize = USB_CAPTURE_BUFFER_SIZE;
    QVERIFY(USB_Capture(m_camera, &c));
    QCOMPARE(c.dwCaptureMode, uint32_t(USB_CAPTURE_MODE_BUFFER));
    // The picture length must be strictly below the buffer size, so a full buffer would count as a
    // failure.
    QVERIFY(c.dwPicLength > 0 && c.dwPicLength < c.dwBufferSize);
    const QImage pic = QImage::fromData(buffer.data(), int(c.dwPicLength), "JPG");
    QCOMPARE(pic.size(), QSize(640, 360));
    // 640/14 gives x = 45, near the left edge where bar 0 is expected. colourNear allows for
    // JPEG's lossy colours.
    QVERIFY(colourNear(pic.pixel(640 / 14, 20), usbsim::TestPatternBarColor(0)));

    // A microphone has no picture.
    QVERIFY(!USB_Capture(m_mic, &c));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_NOT_SUPPORT));
}

void tst_Channels::captureNeverWritesPastTheBuffer()
{
    // All 4096 bytes are marked 0xAB but only 1024 are offered. Every byte from 1024 on must stay
    // unchanged, and dwPicLength must come back 0.
    std::vector<uint8_t> buffer(4096, 0xAB);
    UsbCaptureParam c{};
    c.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
    c.pBuffer = buffer.data();
    c.dwBufferSize = 1024; // far too small for a 640x360 picture
    QVERIFY(!USB_Capture(m_camera, &c));
    QCOMPARE(USB_GetLastError(), int(USB_ERR_BUF_SIZE));
    QCOMPARE(c.dwPicLength, 0u);
    QCOMPARE(c.dwCaptureMode, uint32_t(USB_CAPTURE_MODE_BUFFER));
    for (size_t i = 1024; i < buffer.size(); ++i) {
        QCOMPARE(buffer[i], uint8_t(0xAB));
    }
}

void tst_Channels::recordingIsAnMp4OfTheExpectedLength_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("unplug");
    // 90 frames at 30 fps make 3.0 s. A stop before any frame still yields one frame of 1/30 s. An
    // unplug after 30 frames keeps 1.0 s. The 0.02 s tolerance is under one frame, so the frame
    // count must be exact.
    QTest::newRow("three seconds at 30 fps") << 90 << 3.0 << false;
    QTest::newRow("stopped before the first frame: one frame") << 0 << 1.0 / 30 << false;
    QTest::newRow("camera unplugged while recording") << 30 << 1.0 << true;
}

void tst_Channels::recordingIsAnMp4OfTheExpectedLength()
{
    QFETCH(int, frames);
    QFETCH(double, seconds);
    QFETCH(bool, unplug);
    if (!usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder");
    }
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/2024-03-04 09.05.03.mp4").toLocal8Bit();
    UsbRecordParam r{};
    r.dwSize = sizeof r;
    r.dwStreamType = USB_STREAM_MP4;
    r.byChannel = 1;
    memcpy(r.szFilePath, path.constData(), size_t(path.size()));
    const int handle = USB_StartRecord(m_camera, &r);
    QVERIFY2(handle >= 0, qPrintable(QString::number(USB_GetLastError())));
    QCOMPARE(trellis::test::PumpChannel(handle, frames), frames);
    if (unplug) {
        QVERIFY(usbsim::Bus::Instance()->unplug(m_cam->id()));
        // The count is not checked, because an unplugged camera delivers nothing more.
        trellis::test::PumpChannel(handle, 10); // nothing comes from an unplugged camera
    }
    QVERIFY(USB_StopChannel(m_camera, handle));

    const mediaprobe::Probe info = mediaprobe::probe(QString::fromLocal8Bit(path));
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.videoStreams, 1);
    QCOMPARE(info.audioStreams, 0);
    QCOMPARE(info.videoCodec, QStringLiteral("h264"));
    QCOMPARE(info.width, 640);
    QCOMPARE(info.height, 360);
    QVERIFY2(qAbs(info.duration - seconds) < 0.02, qPrintable(QString::number(info.duration)));
}

void tst_Channels::recordingFailsWithoutAWritableFolder_data()
{
    QTest::addColumn<QString>("relative");
    // The three rows are a missing parent folder, a parent that is a plain file, and a path that
    // is an existing folder. Each row creates plain and sub first.
    QTest::newRow("missing folder") << "missing/a.mp4";
    QTest::newRow("folder is a file") << "plain/a.mp4";
    QTest::newRow("path is a folder") << "sub";
}

void tst_Channels::recordingFailsWithoutAWritableFolder()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QFile plain(dir.path() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QByteArray path = (dir.path() + "/" + relative).toLocal8Bit();
    UsbRecordParam r{};
    r.dwSize = sizeof r;
    r.dwStreamType = USB_STREAM_MP4;
    memcpy(r.szFilePath, path.constData(), size_t(path.size()));
    QCOMPARE(USB_StartRecord(m_camera, &r), -1);
    QCOMPARE(USB_GetLastError(), int(USB_ERR_FILE));
    QCOMPARE(trellis::test::ChannelCount(), 0);
    // A refused start must create no file; only the sub row's path may exist, and it is the folder
    // made above.
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(path)) || QFileInfo(QString::fromLocal8Bit(path)).isDir());
}

void tst_Channels::logoutStopsTheLoginsChannels()
{
    Sink camSink;
    Sink micSink;
    const int camStream = startStream(m_camera, USB_STREAM_NV12, &camSink);
    const int micStream = startStream(m_mic, USB_STREAM_PCM, &micSink);
    QVERIFY(camStream >= 0 && micStream >= 0);
    // Logging out the camera ends only that login's stream. The microphone stream keeps counting
    // and pumping, and the camera stream's handle can no longer be stopped.
    QVERIFY(USB_Logout(m_camera));
    QCOMPARE(trellis::test::ChannelCount(), 1);
    QCOMPARE(trellis::test::PumpChannel(micStream, 2), 2);
    QVERIFY(!USB_StopChannel(m_camera, camStream));
    QVERIFY(USB_StopChannel(m_mic, micStream));
}

void tst_Channels::channelsEndAtProcessExit()
{
    if (!usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder");
    }
    QTemporaryDir dir;
    const QString path = dir.path() + "/left running.mp4";
    QProcess helper;
    // The helper is found next to this test binary and gets the recording path as its only
    // argument. It must exit normally with code 0 within 60 s, and its stderr is shown if it does
    // not.
    helper.start(QCoreApplication::applicationDirPath() + "/trellis_channel_exit_helper", {path});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
    // The recording still running at exit was completed, not left half-written.
    const mediaprobe::Probe info = mediaprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    // Only the total of video and audio streams is checked, and the file must have a length above
    // zero.
    QCOMPARE(info.videoStreams + info.audioStreams, 1);
    QVERIFY(info.duration > 0.0);
}

VISTRO_TEST_MAIN(tst_Channels)
#include "tst_channels.moc"
