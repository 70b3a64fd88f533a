// The muxed recording on the simulated world: a camera and the microphone on its USB parent recorded
// into an AVI that ffprobe reads, the feed order and its gates, the queue cap, unplugging, stopping
// in every state, start failures, and frames the buffers cannot hold (a full disk:
// tst_usbdevrecordfulldisk).
#include "DevRecordAccess.h"
#include "RecordingWorld.h"
#include "TestMain.h"

#include <QImage>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "recording/UsbDevRecordController.h"
#include "usbsim/UsbStream.h"

using camwise::UsbDevRecordController;
using namespace recordtest;

namespace {

// Counts the MX_InputSourceData calls in the Morphex journal, which is the number of frames
// actually handed to the muxer, whatever the worker took from its queue.
int inputCalls()
{
    return int(morphex::test::Journal("MX_InputSourceData").size());
}

// True once the Morphex journal holds at least one call of that name; used to check that a stop or
// destroy step ran.
bool journalHas(const std::string& name)
{
    return !morphex::test::Journal(name).empty();
}

// Frame numbers of the frames the worker took, of one stream type, in order.
QList<int> takenFrames(const keelson::LogCapture& log, int type)
{
    // Each worker log line of the form "Morphix stream Type <t> ... FrameNum:<n>" adds n, so the
    // list keeps the order in which frames were taken.
    QList<int> out;
    // The trailing space keeps type 1 (PCM) from matching lines of type 101, since "Type 1 " is
    // not a prefix of "Type 101 ".
    const std::string prefix = "Morphix stream Type " + std::to_string(type) + " ";
    for (const auto& r : log.records()) {
        // Prefix test: compare returns 0 only when the first prefix.size() characters match.
        if (r.message.compare(0, prefix.size(), prefix) == 0) {
            const size_t at = r.message.find("FrameNum:");
            // The 9 skips the characters of "FrameNum:", so for "... FrameNum:12" std::stoi reads
            // 12.
            out << std::stoi(r.message.substr(at + 9));
        }
    }
    return out;
}

// A 640x480 JPEG whose first `noisyRows` rows are noise: from a few KB (none) to several hundred
// (all), as a camera's MJPEG frames grow and shrink with the scene.
std::vector<uint8_t> jpegWithNoise(int noisyRows, uint32_t seed)
{
    // The background fills the whole frame, so a frame with no noisy rows compresses to a small
    // JPEG.
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    // The row limit is capped at the image height, so 480 or more makes every row noise and gives
    // the largest frame.
    for (int y = 0; y < noisyRows && y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // A multiply-add step on the seed gives every pixel a new value; the same seed always
            // yields the same noise. The seed is a by-value copy, so each call starts fresh.
            seed = seed * 1664525u + 1013904223u;
            // Three different byte slices of the seed give the red, green and blue values, so
            // neighbouring pixels differ and defeat compression.
            line[x] = qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255);
        }
    }
    std::vector<uint8_t> jpeg;
    // Quality 95 keeps the noise in the image, so the file size follows the number of noisy rows.
    usbsim::EncodeJpeg(img, 95, &jpeg);
    return jpeg;
}

} // namespace

// Each slot runs against the simulated USB world and the Morphex fake. The RecordingWorld member
// is set up before each slot and torn down after it, so journals, channels and files start empty
// for every test.
class TestUsbDevRecordController : public QObject
{
    Q_OBJECT

private:
    // Holds the simulated camera and microphone, the output folder and the counts of frames sent
    // by its record helper.
    RecordingWorld w;

    // Starts an MJPEG 640x480@30 recording and returns the stream handles.
    StreamHandles startMjpeg(UsbDevRecordController& c) { return w.startMjpeg(c, w.folder().path()); }

private slots:
    void init()
    {
        // The sent counters are cleared before setUp, so a test that compares packet counts with
        // videoSent sees only its own frames.
        w.videoSent = w.audioSent = 0;
        QVERIFY(w.setUp());
    }
    void cleanup() { w.tearDown(); }

    // Every camera stream with each kind of microphone: MJPEG stays MJPEG, every other stream becomes
    // H.264; the audio is always 2 channels at 48,000 Hz, 128 kbit/s, as long as the video.
    void recordingIsAnAviOfBothStreams_data()
    {
        // Each row gives the camera's stream type and size, the codec name and tag that ffprobe
        // must report, and the microphone's channel count and rate.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("micChannels");
        QTest::addColumn<int>("micRate");
        // Four cameras: two compressed streams copied as they are, and two raw streams encoded to
        // H.264.
        const struct
        {
            const char* name;
            int type, width, height;
            const char *codec, *tag;
        } cameras[] = {{"MJPEG copied", USB_STREAM_MJPEG, 640, 480, "mjpeg", "MJPG"},
                       {"H.264 copied", USB_STREAM_H264, 1280, 720, "h264", "H264"},
                       {"YUY2 encoded", USB_STREAM_YUY2, 640, 480, "h264", "H264"},
                       {"NV12 encoded", USB_STREAM_NV12, 640, 480, "h264", "H264"}};
        // Three microphone formats. Each must come out as the fixed 2 channels at 48,000 Hz, so
        // resampling and channel mixing are checked from both mono and stereo.
        const struct
        {
            const char* name;
            int channels, rate;
        } mics[] = {
            {"16,000 Hz mono", 1, 16000}, {"44,100 Hz stereo", 2, 44100}, {"11,025 Hz mono", 1, 11025}};
        // The 4 cameras times 3 microphones give 12 rows, named "camera, microphone".
        for (const auto& cam : cameras) {
            for (const auto& mic : mics) {
                QTest::newRow(qPrintable(QString("%1, %2").arg(cam.name, mic.name)))
                    << cam.type << cam.width << cam.height << cam.codec << cam.tag << mic.channels
                    << mic.rate;
            }
        }
    }
    void recordingIsAnAviOfBothStreams()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, codec);
        QFETCH(QString, tag);
        QFETCH(int, micChannels);
        QFETCH(int, micRate);
        // Only the H.264 camera row is skipped when HasH264Encoder reports no encoder.
        if (type == USB_STREAM_H264 && !usbsim::HasH264Encoder()) {
            QSKIP("no H.264 encoder in libavcodec");
        }
        usbsim::AudioFormat format;
        format.channels = uint16_t(micChannels);
        format.sampleRate = uint32_t(micRate);
        format.bitsPerSample = 16;
        // init already built the world with the default microphone. Tearing it down and setting it
        // up again is how this row's audio format takes effect.
        w.tearDown();
        QVERIFY(w.setUp({format}));
        QVERIFY(w.setVideoMode(type, width, height, 30));
        keelson::LogCapture log;
        UsbDevRecordController c;
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        // Both handles must be valid before frames are pumped, or record would feed a stream that
        // never started.
        const StreamHandles h = w.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        // Pumps both streams for 2000 ms of the virtual clock at 30 frames a second and counts
        // what it sends in videoSent.
        QVERIFY(w.record(h, 30, 2000, log));
        QVERIFY(c.stopRecord());
        // After the stop, neither a simulated channel nor a Morphex handle may stay open.
        QCOMPARE(trellis::test::ChannelCount(), 0);
        QCOMPARE(morphex::test::LiveHandleCount(), 0);

        // One file, named by the virtual clock's date-time, and no marker of an unfinished one.
        const QStringList files = w.avis();
        QCOMPARE(files.size(), 1);
        // The name is eight digits, an underscore, six digits and ".avi", as in
        // 20240101_120000.avi.
        QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}\\.avi$").match(files.first()).hasMatch(),
                 qPrintable(files.first()));
        // A leftover "*.unfinished" file would mean the stop did not complete the file.
        QVERIFY(QDir(w.folder().path()).entryList(QStringList() << "*.unfinished").isEmpty());
        const Probe p = probe(w.newestAvi());
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoStreams, 1);
        QCOMPARE(p.audioStreams, 1);
        QCOMPARE(p.videoCodec, codec);
        QCOMPARE(p.videoTag, tag);
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
        // Equal counts show that no video frame was dropped between the sink and the muxer at this
        // rate.
        QCOMPARE(p.videoPackets, w.videoSent); // every video frame reached the file
        QCOMPARE(p.audioCodec, QString("mp3"));
        QCOMPARE(p.channels, 2);
        QCOMPARE(p.sampleRate, 48000);
        // The bit rate is only allowed to be within 2000 bit/s of 128 kbit/s, so the target
        // setting is checked without depending on the exact stream size.
        QVERIFY2(qAbs(p.audioBitRate - 128000) <= 2000, qPrintable(QString::number(p.audioBitRate)));
        QVERIFY2(qAbs(p.videoDuration - 2.0) <= 0.1, qPrintable(QString::number(p.videoDuration)));
        // The audio must last as long as the video, within 0.1 s, whatever rate the microphone
        // gave.
        QVERIFY2(qAbs(p.audioDuration - p.videoDuration) <= 0.1,
                 qPrintable(QString("audio %1 video %2").arg(p.audioDuration).arg(p.videoDuration)));
        QVERIFY(log.contains(keelson::LogLevel::Error, "Video startRecord Success."));
    }

    // Audio frames lost on their way (here: never handed to the sink, as when the queue dropped them)
    // leave silence, and the audio after the gap sits at its own time: a tone burst starts with the
    // video frame of the same stamp.
    void audioAfterLostFramesStartsAtItsOwnTime_data()
    {
        // Frames whose start time lies in [lostFrom, lostTo) ms are never handed to the
        // controller; 0 and 0 means no frame is lost.
        QTest::addColumn<int>("lostFrom");
        QTest::addColumn<int>("lostTo");
        // Audio times 1000 to 1580 in 20 ms steps give 30 lost frames, that is 600 ms.
        QTest::newRow("600 ms of audio lost") << 1000 << 1600;
        QTest::newRow("nothing lost") << 0 << 0;
    }
    void audioAfterLostFramesStartsAtItsOwnTime()
    {
        QFETCH(int, lostFrom);
        QFETCH(int, lostTo);
        // Video turns bright and the tone starts at 2000 ms, after the 1000 to 1600 ms gap, so the
        // gap must be filled for the two to meet.
        const int width = 640, height = 480, fps = 30, burstMs = 2000;
        QVERIFY(w.setVideoMode(USB_STREAM_YUY2, width, height, fps));
        keelson::LogCapture log;
        UsbDevRecordController c;
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        // Nothing is pumped on the simulated streams, so every frame the file gets comes from the
        // saveRecordStream calls below.
        QVERIFY(w.waitForStreams().video >= 0); // the simulated streams stay quiet: nothing is pumped

        // The microphone's first listed format: 8,000 Hz mono 16-bit, 20 ms a frame.
        std::vector<uint8_t> dark(size_t(width * height * 2)), bright(dark.size());
        // YUY2 interleaves luma and chroma bytes: even bytes are luma (16 dark, 235 bright) and
        // odd bytes are neutral chroma 128, so the decoded gray picture is dark or bright over its
        // whole area.
        for (size_t i = 0; i < dark.size(); i += 2) {
            dark[i] = 16;
            bright[i] = 235;
            dark[i + 1] = bright[i + 1] = 128;
        }
        // 20 ms at 8,000 Hz is 160 samples, which is 320 bytes of 16-bit PCM.
        std::vector<int16_t> pcm(160);
        int taken = 0;
        int64_t sample = 0;
        int audioMs = 0;
        // All stamps are offset by this base, so both streams start at a stamp other than zero.
        const int base = 700000;
        // The loop runs while the frame time is under 3000 ms: v goes from 0 to 89, 90 video
        // frames.
        for (int v = 0; v * 1000 / fps < 3000; ++v) {
            // Integer division: v=1 gives 33 ms and v=2 gives 66 ms, so frame times drift slightly
            // from an exact 30 fps.
            const int ms = v * 1000 / fps;
            tagUSB_FRAME_INFO frame{};
            frame.dwStreamType = USB_STREAM_YUY2;
            frame.dwWidth = uint32_t(width);
            frame.dwHeight = uint32_t(height);
            frame.nTimeStamp = base + ms;
            frame.dwFrameNum = uint32_t(v);
            // A frame whose time is at or after 2000 ms is bright; at 30 fps that is v=60, the
            // first frame at 2000 ms.
            frame.pBuffer = ms >= burstMs ? bright.data() : dark.data();
            frame.dwBufSize = uint32_t(dark.size());
            c.saveRecordStream(nullptr, MX_DATA_NONE, &frame);
            ++taken;
            // The microphone's 20 ms frames up to the next video frame's time.
            for (; audioMs < (v + 1) * 1000 / fps; audioMs += 20) {
                // The sample counter moves on for lost frames too, because they are built before
                // the skip; the tone after the gap keeps the phase of continuous audio.
                for (size_t i = 0; i < pcm.size(); ++i, ++sample) {
                    // A 440 Hz tone at amplitude 12000 from 2000 ms on, and silence before.
                    pcm[i] = audioMs >= burstMs
                                 ? int16_t(12000 * std::sin(2 * M_PI * 440 * double(sample) / 8000))
                                 : 0;
                }
                // The frame is dropped here, as the queue would drop it, after it was built and
                // counted in the sample clock.
                if (audioMs >= lostFrom && audioMs < lostTo) {
                    continue;
                }
                tagUSB_FRAME_INFO audio{};
                audio.dwStreamType = USB_STREAM_PCM;
                audio.nTimeStamp = base + audioMs;
                audio.dwFrameNum = uint32_t(audioMs / 20);
                audio.pBuffer = reinterpret_cast<uint8_t*>(pcm.data());
                audio.dwBufSize = uint32_t(pcm.size() * 2);
                c.saveRecordStream(nullptr, MX_DATA_NONE, &audio);
                ++taken;
            }
            // The wait for the worker to log every frame taken so far, then for Morphex to write,
            // keeps the feed order of this loop instead of letting frames pile into the capped
            // queue.
            QVERIFY(waitFor([&] { return log.count("Morphix stream Type") >= taken; }));
            morphex::test::WaitUntilWritten(nullptr);
        }
        QVERIFY(c.stopRecord());
        const QString file = w.newestAvi();

        // The first bright frame, and the first loud sample: both streams decoded by one ffmpeg.
        const QString lumaFile = w.folder().filePath("luma.raw");
        const QString pcmFile = w.folder().filePath("pcm.raw");
        QProcess decode;
        // One ffmpeg run turns the video into 8-bit gray frames and the audio into mono 48,000 Hz
        // 16-bit samples.
        decode.start("ffmpeg", {"-v",       "error",    "-i",    file,     "-map",  "0:v",  "-f",
                                "rawvideo", "-pix_fmt", "gray",  lumaFile, "-map",  "0:a",  "-ac",
                                "1",        "-ar",      "48000", "-f",     "s16le", pcmFile});
        QVERIFY(decode.waitForFinished(60000));
        QCOMPARE(decode.exitCode(), 0);
        QFile lumaIn(lumaFile), pcmIn(pcmFile);
        QVERIFY(lumaIn.open(QIODevice::ReadOnly) && pcmIn.open(QIODevice::ReadOnly));
        const QByteArray luma = lumaIn.readAll();
        double brightAt = -1;
        // Each gray frame is width*height bytes. The pixel sampled is at offset width*height/2,
        // row 240 column 0 for 640x480.
        for (int f = 0; (f + 1) * width * height <= luma.size(); ++f) {
            // 128 lies between the dark luma 16 and the bright 235.
            if (uchar(luma.at(f * width * height + width * height / 2)) > 128) {
                // With frames at 30 fps, the bright frame v=60 gives 60/30 = 2.0 s.
                brightAt = double(f) / fps;
                break;
            }
        }
        const QByteArray raw = pcmIn.readAll();
        const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
        double loudAt = -1;
        for (int i = 0; i < raw.size() / 2; ++i) {
            // 3000 is well under the 12000 amplitude but well above the silence, so the first
            // sample past it marks the start of the tone.
            if (std::abs(int(s[i])) > 3000) {
                loudAt = i / 48000.0;
                break;
            }
        }
        // The picture must turn bright at 2.0 s within one millisecond.
        QVERIFY2(qAbs(brightAt - burstMs / 1000.0) < 0.001, qPrintable(QString::number(brightAt)));
        // The MP3 encoder's own delay is about 25 ms; a gap not filled would pull the burst 600 ms early.
        QVERIFY2(qAbs(loudAt - brightAt) < 0.06,
                 qPrintable(QString("tone at %1 s, picture at %2 s").arg(loudAt).arg(brightAt)));
    }

    // A stream whose stop failed goes on delivering into the sink; a new start drops what it left.
    void startDropsWhatAFailedStopLeftQueued()
    {
        // The old stream keeps delivering after a failed stop, and the queue must not carry those
        // frames into the next recording.
        keelson::LogCapture log;
        UsbDevRecordController c;
        StreamHandles h = startMjpeg(c);
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(w.record(h, 30, 300, log));
        // USB_StopChannel fails, so the streams stay open and the stop reports false.
        trellis::test::FailCall(trellis::test::Fault("USB_StopChannel", USB_ERR_INJECTED));
        QVERIFY(!c.stopRecord());
        // The next five pumped video frames are taken to be numbered from videoSent, so stale
        // frames are numbered staleFrom to staleFrom+4.
        const int staleFrom = w.videoSent;
        trellis::test::PumpChannel(h.video, 5); // the old stream still runs
        // With the recording stopped, the stale frames stay in the controller's queue, five of
        // them.
        QVERIFY(waitFor([&] { return c.queuedFrameCount() == 5; }));

        // Clears the Morphex journal and fakes, so the new start begins with no earlier calls
        // recorded.
        morphex::test::Reset();
        // Counts the video frames taken so far, so only those taken after the restart are checked
        // below.
        const int before = log.count("Morphix stream Type 101 ");
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        // The start empties the queue before new frames can come.
        QCOMPARE(c.queuedFrameCount(), 0);
        const StreamHandles again = w.waitForStreams(2);
        QVERIFY(again.video >= 0 && again.audio >= 0);
        // Audio first, so that the next video frame is fed.
        trellis::test::PumpChannel(again.audio, 1);
        trellis::test::PumpChannel(again.video, 1);
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 101 ") == before + 1; }));
        // None of the frames taken after the restart may be one of the five stale ones.
        for (int frame : takenFrames(log, USB_STREAM_MJPEG).mid(before)) {
            QVERIFY2(frame < staleFrom || frame >= staleFrom + 5, qPrintable(QString::number(frame)));
        }
        QVERIFY(c.stopRecord());
    }

    void nothingIsFedBeforeTheFirstVideoFrame()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = startMjpeg(c);
        QVERIFY(h.video >= 0 && h.audio >= 0);

        // Audio before any video: taken by the worker, dropped by the gate.
        trellis::test::PumpChannel(h.audio, 5);
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 1 ") == 5; }));
        QCOMPARE(inputCalls(), 0);

        // The first video frame goes in alone.
        trellis::test::PumpChannel(h.video, 1);
        // One video frame opens the gate and is the only input.
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 101 ") == 1; }));
        QCOMPARE(inputCalls(), 1);

        // Audio now waits in the audio buffer until the next video frame has been fed.
        trellis::test::PumpChannel(h.audio, 3);
        // Eight audio frames taken in all, but the last three are held, so the input count stays
        // 1.
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 1 ") == 8; }));
        QCOMPARE(inputCalls(), 1);
        trellis::test::PumpChannel(h.video, 1);
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 101 ") == 2; }));
        // The second video frame is fed, then the three held audio frames: 2 video + 3 audio = 5
        // inputs.
        QCOMPARE(inputCalls(), 2 + 3);
        QCOMPARE(log.count("MX_InputSourceData stream Type 1 "), 3);
        QVERIFY(c.stopRecord());
    }

    // The cap drops the oldest frame, not the newest, when an eleventh frame arrives.
    void theEleventhQueuedFrameDropsTheOldest()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = startMjpeg(c);
        QVERIFY(h.video >= 0 && h.audio >= 0);

        // Until the first audio frame nothing is fed; the queue keeps the newest ten video frames.
        trellis::test::PumpChannel(h.video, 15);
        // No "Morphix" log line means the worker has taken no frame yet.
        QCOMPARE(log.count("Morphix stream Type"), 0);
        QCOMPARE(inputCalls(), 0);
        // The audio frame is the eleventh: frame 5 goes, 6..14 and the audio frame are fed in order.
        trellis::test::PumpChannel(h.audio, 1);
        // Frame 5 is dropped, then 6 to 14 and the audio frame are taken: 9 + 1 = 10.
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type") == 10; }));
        QCOMPARE(takenFrames(log, USB_STREAM_MJPEG), (QList<int>{6, 7, 8, 9, 10, 11, 12, 13, 14}));
        QCOMPARE(takenFrames(log, USB_STREAM_PCM), (QList<int>{0}));
        // The index of the last "Morphix" record must be the audio frame, which shows that the
        // audio frame is taken after all the queued video.
        const auto records = log.records();
        int lastMorphix = -1;
        for (size_t i = 0; i < records.size(); ++i) {
            // rfind with position 0 is a prefix test: true only when the message starts with
            // "Morphix".
            if (records[i].message.rfind("Morphix", 0) == 0) {
                lastMorphix = int(i);
            }
        }
        QVERIFY(records[size_t(lastMorphix)].message.rfind("Morphix stream Type 1 ", 0) == 0);
        QVERIFY(c.stopRecord());
    }

    // One row for each device that is pulled mid-recording.
    void unplugMidRecordingLeavesAReadableFile_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera unplugged") << true;
        QTest::newRow("microphone unplugged") << false;
    }
    void unplugMidRecordingLeavesAReadableFile()
    {
        QFETCH(bool, camera);
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = startMjpeg(c);
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(w.record(h, 30, 1000, log));
        // The video packets sent before the unplug; if the camera goes, the file can have no more
        // than these.
        const int videoBefore = w.videoSent;

        // Pulls the device from the simulated bus; updateDevInfo then makes the manager see the
        // change.
        QVERIFY(bus()->unplug(camera ? w.cameraId : w.microphoneId));
        manager()->updateDevInfo(false); // the manager retires the record; the recorder holds its pointer
        // With the camera gone the list is empty; with the microphone gone one entry is left.
        QCOMPARE(int(manager()->getUsbDevList().size()), camera ? 0 : 1);
        // Another 1000 ms; the two flags follow which device was unplugged.
        QVERIFY(w.record(h, 30, 1000, log, !camera, camera));

        QVERIFY(c.stopRecord());
        QCOMPARE(trellis::test::ChannelCount(), 0);
        const Probe p = probe(w.newestAvi());
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoStreams, 1);
        QCOMPARE(p.audioStreams, 1);
        // With the camera unplugged, only the video before it is in the file; with the microphone
        // unplugged, all video is.
        QCOMPARE(p.videoPackets, camera ? videoBefore : w.videoSent);
        QVERIFY(p.audioPackets > 0);
        // 1.0 s of file when the video stopped halfway, 2.0 s when it ran on; the longer case gets
        // a wider tolerance.
        QVERIFY2(qAbs(p.duration - (camera ? 1.0 : 2.0)) <= (camera ? 0.1 : 0.2),
                 qPrintable(QString::number(p.duration)));
    }

    // A controller records, stops and records again, and the second file keeps its own frames and
    // length.
    void startStopStart()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        StreamHandles h = startMjpeg(c);
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(w.record(h, 30, 1000, log));
        QVERIFY(c.stopRecord());
        // Saved before the counters are cleared for the second recording, to check the first file
        // later.
        const int firstVideo = w.videoSent;

        // Same second on the clock: the second file does not replace the first.
        morphex::test::Reset();
        // The counters are cleared so that videoSent holds only the second recording's frames.
        w.videoSent = w.audioSent = 0;
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        h = w.waitForStreams(2);
        QVERIFY(h.video >= 0 && h.audio >= 0);
        // The new recording waits for its own first video frame.
        const int audioTaken = log.count("Morphix stream Type 1 ");
        // Audio before the first video frame of the new recording is taken but not fed, as in a
        // fresh controller.
        trellis::test::PumpChannel(h.audio, 3);
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 1 ") == audioTaken + 3; }));
        QCOMPARE(inputCalls(), 0);
        // The three hand-pumped audio frames are counted, so record's audio total starts from
        // them.
        w.audioSent = 3;
        QVERIFY(w.record(h, 30, 1500, log));
        QVERIFY(c.stopRecord());

        const QStringList files = w.avis();
        // Two files: the second start did not overwrite the first.
        QCOMPARE(files.size(), 2);
        const Probe first = probe(w.folder().filePath(files[0]));
        const Probe second = probe(w.folder().filePath(files[1]));
        QVERIFY2(first.ok && second.ok, qPrintable(first.error + second.error));
        QCOMPARE(first.videoPackets, firstVideo);
        QCOMPARE(second.videoPackets, w.videoSent);
        // Only the 1500 ms recorded after the restart, within 0.15 s.
        QVERIFY2(qAbs(second.duration - 1.5) <= 0.15, qPrintable(QString::number(second.duration)));
    }

    // One row each for a stop with no audio, a stop after a refused video stream, and destruction
    // without a stop.
    void stopCompletesTheFileInEveryState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("no audio ever arrived") << "no audio";
        QTest::newRow("video stream refused") << "video refused";
        QTest::newRow("controller destroyed while recording") << "destroyed";
    }
    void stopCompletesTheFileInEveryState()
    {
        QFETCH(QString, state);
        keelson::LogCapture log;
        // Held by pointer so the "destroyed" row can destroy the controller mid-recording with
        // reset().
        std::unique_ptr<UsbDevRecordController> c(new UsbDevRecordController);
        QVERIFY(w.setVideoMode(USB_STREAM_MJPEG, 640, 480, 30));
        if (state == "video refused") {
            // The first USB_StartStreamCallback, for the video, is refused with
            // USB_ERR_NOT_SUPPORT.
            trellis::test::FailCall(trellis::test::Fault("USB_StartStreamCallback", USB_ERR_NOT_SUPPORT));
        }
        QVERIFY(c->startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        const StreamHandles h = w.waitForStreams();
        if (state == "no audio") {
            // Five video frames and no audio: they stay queued, the stop discards them and logs
            // the count.
            trellis::test::PumpChannel(h.video, 5);
            QVERIFY(c->stopRecord());
            QVERIFY(log.contains("no audio frame arrived; 5 queued frames are discarded"));
        } else if (state == "video refused") {
            // The refused start leaves the video handle at -1 and only the audio channel open.
            QCOMPARE(h.video, -1);
            QVERIFY(waitFor([&] { return trellis::test::ChannelCount() == 1; }));
            trellis::test::PumpChannel(h.audio, 5);
            // The refused stream cannot be stopped, which the stop reports; the rest still runs.
            QVERIFY(!c->stopRecord());
            QVERIFY(log.contains(keelson::LogLevel::Error, "usbVideoStopChannel Failed. error:"));
        } else {
            QVERIFY(w.record(h, 30, 500, log));
            // Destruction alone must stop the streams and finish the file.
            c.reset();
        }
        // Whichever way the recording ended, no channel or Morphex handle is left open.
        QCOMPARE(trellis::test::ChannelCount(), 0);
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
        // MX_Stop is required in the journal except for the destroyed row.
        QVERIFY(journalHas("MX_Stop") || state == "destroyed");
        const Probe p = probe(w.newestAvi());
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoStreams, 1);
        QCOMPARE(p.audioStreams, 1);
        // When the controller was destroyed while recording, no video packet sent may be lost from
        // the file.
        if (state == "destroyed") {
            QCOMPARE(p.videoPackets, w.videoSent);
        }
        // The controller is idle and records again.
        if (c) {
            morphex::test::Reset();
            QVERIFY(c->startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
            QVERIFY(c->stopRecord());
        }
    }

    void startFailures_data()
    {
        // Each row names the Morphex call made to fail and the error that start must log.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no handle") << "MX_CreateHandle"
                                   << "Video creatHandle failed.";
        QTest::newRow("source refused") << "MX_SetSourceSessionInfo"
                                        << "Video setSourceSessionInfo failed.";
        QTest::newRow("extension refused") << "MX_SetExtendInfo"
                                           << "Video MX_SetExtendInfo failed.";
        QTest::newRow("target refused") << "MX_SetTargetMediaInfo"
                                        << "Video setTargetMediaInfo failed.";
        QTest::newRow("file not started") << "MX_Start"
                                          << "Video mxStart failed.";
    }
    void startFailures()
    {
        QFETCH(QString, failing);
        QFETCH(QString, logged);
        QVERIFY(w.setVideoMode(USB_STREAM_MJPEG, 640, 480, 30));
        keelson::LogCapture log;
        UsbDevRecordController c;
        // The named call fails with MX_ERR_PARAM.
        morphex::test::FailCall(morphex::test::Fault(failing.toStdString(), MX_ERR_PARAM));
        QVERIFY(!c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        QVERIFY(log.contains(keelson::LogLevel::Error, logged.toStdString()));
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
        // Every step after the handle exists must stop and destroy it; a failed MX_CreateHandle
        // leaves nothing to clean up.
        if (failing != "MX_CreateHandle") {
            QVERIFY(journalHas("MX_Stop"));
            QVERIFY(journalHas("MX_DestroyHandle"));
        }
        // A failed start leaves the USB streams unrequested and writes no file.
        QCOMPARE(trellis::test::Journal("USB_StartStreamCallback").size(), size_t(0));
        QVERIFY(w.avis().isEmpty());
        // A later start creates a new handle and works.
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        QVERIFY(c.stopRecord());
        QCOMPARE(w.avis().size(), 1);
    }

    // Each row takes away one thing start needs, or starts twice.
    void startIsRefusedWithoutUsableDevices_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("no camera") << "camera";
        QTest::newRow("no microphone") << "microphone";
        QTest::newRow("microphone format without channels") << "format";
        QTest::newRow("microphone without formats") << "formats";
        QTest::newRow("already recording") << "running";
    }
    void startIsRefusedWithoutUsableDevices()
    {
        QFETCH(QString, what);
        QVERIFY(w.setVideoMode(USB_STREAM_MJPEG, 640, 480, 30));
        UsbDevRecordController c;
        // A null device for the "camera" and "microphone" rows.
        camwise::UsbDev* camera = what == "camera" ? nullptr : w.camera;
        camwise::AudioDev* mic = what == "microphone" ? nullptr : w.microphone;
        // The first format and the count are saved, so the edits below can be undone.
        const UsbAudioParam saved = w.microphone->audioCaps()[0];
        const int savedCount = w.microphone->audioCapCount();
        if (what == "format") {
            // The format stays listed but has zero channels.
            camwise::test::DevRecordAccess::edit(*w.microphone,
                                                 [](const auto& m) { m.audioCap(0).nChannels = 0; });
        } else if (what == "formats") {
            // The format count is set to zero, so no format is listed.
            camwise::test::DevRecordAccess::edit(*w.microphone, [](const auto& m) { m.audioCapCount() = 0; });
        } else if (what == "running") {
            // The first start takes the devices; Reset clears the journal, so only the second
            // start's calls count.
            QVERIFY(c.startRecord(camera, mic, w.folder().path().toStdString()));
            morphex::test::Reset();
        }
        keelson::LogCapture log;
        QVERIFY(!c.startRecord(camera, mic, w.folder().path().toStdString()));
        // The microphone's formats are restored before the checks, so later slots get the original
        // device.
        camwise::test::DevRecordAccess::edit(*w.microphone, [&](const auto& m) {
            m.audioCap(0) = saved;
            m.audioCapCount() = savedCount;
        });
        // A refused start never creates a Morphex handle.
        QVERIFY(!journalHas("MX_CreateHandle"));
        if (what == "camera" || what == "microphone") {
            // A missing device is refused without any log line.
            QVERIFY(log.records().empty());
        } else if (what == "running") {
            QVERIFY(log.contains(keelson::LogLevel::Error, "a recording is already running"));
            QVERIFY(c.stopRecord());
        } else {
            // Zero channels or no formats both give the same error, and the microphone's config is
            // never written.
            QVERIFY(log.contains(keelson::LogLevel::Error, "gives no audio chunk"));
            QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        }
    }

    // Each row sets whether the microphone has a chosen format and whether writing it fails.
    void chosenMicrophoneFormatIsSetBack_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("no format chosen: no write") << false << false;
        QTest::newRow("chosen format: first format written") << true << false;
        QTest::newRow("failed write: the start goes on") << true << true;
    }
    void chosenMicrophoneFormatIsSetBack()
    {
        QFETCH(bool, chosen);
        QFETCH(bool, writeFails);
        QVERIFY(w.setVideoMode(USB_STREAM_MJPEG, 640, 480, 30));
        // The second listed format is used as the chosen one.
        const UsbAudioParam second = w.microphone->audioCaps()[1];
        camwise::test::DevRecordAccess::edit(*w.microphone, [&](const auto& m) {
            // The chosen format is zeroed first; a zero record means no format was chosen.
            std::memset(&m.chosenAudioParam(), 0, sizeof(UsbAudioParam));
            if (chosen) {
                m.chosenAudioParam() = second;
            }
        });
        if (writeFails) {
            // Only the USB_SET_AUDIO_PARAM command fails, so other config calls still go through.
            trellis::test::FailCall(
                trellis::test::Fault("USB_SetDeviceConfig", USB_ERR_INJECTED).onCommand(USB_SET_AUDIO_PARAM));
        }
        keelson::LogCapture log;
        UsbDevRecordController c;
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        const auto writes = trellis::test::Journal("USB_SetDeviceConfig");
        // The config is written exactly once when a format was chosen, and not at all otherwise.
        QCOMPARE(writes.size(), size_t(chosen ? 1 : 0));
        if (chosen) {
            QCOMPARE(writes[0].command, int(USB_SET_AUDIO_PARAM));
        }
        // The error is logged only when the write fails, and start still returns true in that
        // case.
        QCOMPARE(log.contains(keelson::LogLevel::Error, "USB_SET_AUDIO_PARAM Failed, ErrorCode:99"),
                 writeFails);
        QVERIFY(c.stopRecord());
        // The chosen format is zeroed again, so the next slot's microphone has none.
        camwise::test::DevRecordAccess::edit(*w.microphone, [](const auto& m) {
            std::memset(&m.chosenAudioParam(), 0, sizeof(UsbAudioParam));
        });
    }

    // Video frames are copied into buffers that are kept and reused for later frames: a frame larger
    // than the ones before must get a buffer that holds it, whether it comes while the smaller ones
    // still wait in the queue or after they were fed and kept for reuse.
    void compressedFramesOfEverySizeAreRecordedWhole()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = startMjpeg(c);
        QVERIFY(h.video >= 0 && h.audio >= 0);
        std::vector<std::vector<uint8_t>> fed;
        // Each call builds a new JPEG seeded by its index, with frame number = index and stamp =
        // index*33 ms.
        const auto send = [&](int noisyRows) {
            fed.push_back(jpegWithNoise(noisyRows, uint32_t(fed.size() + 1)));
            tagUSB_FRAME_INFO f{};
            f.dwStreamType = USB_STREAM_MJPEG;
            f.dwWidth = 640;
            f.dwHeight = 480;
            f.dwFrameNum = uint32_t(fed.size() - 1);
            f.nTimeStamp = int32_t(fed.size() - 1) * 33;
            // The JPEG stays alive in fed, so the pointer holds until the frame is compared with
            // the file.
            f.pBuffer = fed.back().data();
            f.dwBufSize = uint32_t(fed.back().size());
            c.saveRecordStream(nullptr, MX_DATA_NONE, &f);
        };
        // Queued together (nothing is fed before the first audio frame), growing as they come.
        for (int rows : {0, 30, 200, 10, 480, 60}) {
            send(rows);
        }
        // One zeroed PCM frame, which lets the six queued video frames go through.
        uint8_t pcm[3840] = {};
        tagUSB_FRAME_INFO audio{};
        audio.dwStreamType = USB_STREAM_PCM;
        audio.pBuffer = pcm;
        audio.dwBufSize = sizeof(pcm);
        c.saveRecordStream(nullptr, MX_DATA_NONE, &audio);
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type 101 ") == 6; }));
        // One at a time, each fed before the next comes: the kept buffers take them.
        for (int rows : {0, 480, 100, 0, 480, 5}) {
            send(rows);
            QVERIFY(waitFor([&] { return log.count("Morphix stream Type 101 ") == int(fed.size()); }));
        }
        QVERIFY(c.stopRecord());

        const mediaprobe::Read<std::vector<QByteArray>> read = mediaprobe::videoPackets(w.newestAvi());
        QVERIFY2(read.ok, qPrintable(read.error));
        const std::vector<QByteArray>& stored = read.value;
        QCOMPARE(stored.size(), fed.size());
        // Each stored packet must match the sent JPEG byte for byte, which shows that a reused
        // buffer was neither cut off nor left holding old bytes.
        for (size_t i = 0; i < fed.size(); ++i) {
            const QByteArray expected(reinterpret_cast<const char*>(fed[i].data()), int(fed[i].size()));
            QVERIFY2(stored[i] == expected, qPrintable(QString("frame %1: %2 bytes stored of %3")
                                                           .arg(i)
                                                           .arg(stored[i].size())
                                                           .arg(expected.size())));
        }
    }

    void framesTheBuffersCannotHoldAreDropped()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        QVERIFY(w.setVideoMode(USB_STREAM_YUY2, 640, 480, 30));
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        const StreamHandles h = w.waitForStreams();
        QVERIFY(h.video >= 0);

        // 640x480 YUY2 needs 2 bytes a pixel: 614,400 bytes.
        std::vector<uint8_t> data(640 * 480 * 2, 0x80);
        tagUSB_FRAME_INFO frame{};
        frame.dwStreamType = USB_STREAM_YUY2;
        frame.dwWidth = 640;
        frame.dwHeight = 480;
        frame.pBuffer = data.data();
        // Larger than the recording holds: dropped by the sink before anything is copied.
        frame.dwFrameNum = 1;
        // One byte over kMaxFrameBytes: the sink drops it and logs the size, without copying it.
        frame.dwBufSize = UsbDevRecordController::kMaxFrameBytes + 1;
        c.saveRecordStream(nullptr, MX_DATA_NONE, &frame);
        QVERIFY(log.contains("frame 1 of stream type 103 with 8294401 bytes cannot be recorded"));
        // Shorter than 640x480 YUY2 needs: dropped before it reaches Morphex.
        tagUSB_FRAME_INFO audio{};
        uint8_t pcm[320] = {};
        audio.dwStreamType = USB_STREAM_PCM;
        audio.pBuffer = pcm;
        audio.dwBufSize = sizeof(pcm);
        // The audio frame is taken but not fed, because no video frame has gone in yet.
        c.saveRecordStream(nullptr, MX_DATA_NONE, &audio);
        frame.dwFrameNum = 2;
        // 307,200 bytes, half of the 614,400 that 640x480 YUY2 needs.
        frame.dwBufSize = 640 * 480;
        c.saveRecordStream(nullptr, MX_DATA_NONE, &frame);
        // Two frames taken: the audio and the short frame 2.
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type") == 2; }));
        QVERIFY(log.contains("frame 2 of stream type 103: 307200 bytes for 640x480; dropped"));
        // No input, since the short frame is dropped and the audio before it waits behind the
        // gate.
        QCOMPARE(inputCalls(), 0);
        // A whole frame goes in.
        frame.dwFrameNum = 3;
        frame.dwBufSize = uint32_t(data.size());
        // A frame of the full size passes the check and is the first input.
        c.saveRecordStream(nullptr, MX_DATA_NONE, &frame);
        QVERIFY(waitFor([&] { return log.count("Morphix stream Type") == 3; }));
        QCOMPARE(inputCalls(), 1);
        QVERIFY(c.stopRecord());
    }
};

VISTRO_TEST_GUILESS_MAIN(TestUsbDevRecordController)
#include "tst_usbdevrecordcontroller.moc"
