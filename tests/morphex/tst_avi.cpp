#include <QTest>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

#include "CutRecording.h"
#include "MorphexFixture.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using mediaprobe::CountFrames;
using mediaprobe::probe;

namespace {

using cutrec::h264Frames;

} // namespace

class TestMorphexAvi : public QObject
{
    Q_OBJECT
    std::unique_ptr<keelson::LogCapture> m_log;

private slots:
    void init()
    {
        morphex::test::Reset();
        m_log.reset(new keelson::LogCapture);
    }
    void cleanup()
    {
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
        // Every file stayed within the room reserved for it, trailer included (a full disk could not
        // have cut it).
        QVERIFY2(!m_log->contains("past its reservation"), m_log->dump().c_str());
    }

    // Two seconds at 25 fps with 20 ms PCM chunks fed behind each frame, as the controller does.
    void recordingIsAReadableAvi_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<QString>("codecName");
        QTest::newRow("MJPEG copied") << uint(MX_VIDEO_MJPEG) << "mjpeg";
        QTest::newRow("H.264 copied") << uint(MX_VIDEO_H264) << "h264";
        QTest::newRow("planar Y-V-U encoded to H.264") << uint(MX_VIDEO_YV12) << "h264";
        QTest::newRow("planar Y-U-V encoded to H.264") << uint(MX_VIDEO_I420) << "h264";
    }
    void recordingIsAReadableAvi()
    {
        QFETCH(uint, codec);
        QFETCH(QString, codecName);
        const int frames = 2 * kFps;
        std::vector<QByteArray> video;
        if (codec == MX_VIDEO_H264) {
            video = h264Frames(frames);
            QCOMPARE(int(video.size()), frames);
        } else {
            for (int i = 0; i < frames; ++i)
                video.push_back(codec == MX_VIDEO_MJPEG ? jpegFrame(i)
                                                        : planarFrame(i, codec == MX_VIDEO_YV12));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.avi");
        const AudioFormat mic{1, 16, 16000};
        void* h = setUp(codec, path, mic);
        QVERIFY(h);
        Tone tone(mic);
        const int base = 123456; // camera stamps do not start at 0
        for (int i = 0; i < frames; ++i) {
            const int stamp = base + i * 1000 / kFps;
            QCOMPARE(feedVideo(h, codec, video[size_t(i)], i, stamp), MX_OK);
            for (int k = 0; k < 2; ++k)
                QCOMPARE(feedAudio(h, tone.next(), i, stamp + 20 * k), MX_OK);
            morphex::test::WaitUntilWritten(h); // a camera's pace: nothing is dropped
        }
        QCOMPARE(MX_Stop(h), MX_OK);
        QCOMPARE(MX_Stop(h), MX_OK); // a second stop finds nothing to do
        QCOMPARE(MX_DestroyHandle(h), MX_OK);

        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoStreams, 1);
        QCOMPARE(info.audioStreams, 1);
        QCOMPARE(info.videoCodec, codecName);
        QCOMPARE(info.width, kW);
        QCOMPARE(info.height, kH);
        QCOMPARE(info.videoFrameRate, QString("25/1"));
        QCOMPARE(info.audioCodec, QString("mp3"));
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.sampleRate, 48000);
        QCOMPARE(info.audioBitRate, 128000);
        const double vd = info.videoDuration;
        const double ad = info.audioDuration;
        QVERIFY2(std::abs(vd - 2.0) < 0.05, qPrintable(QString::number(vd)));
        QVERIFY2(std::abs(ad - vd) < 0.1, qPrintable(QString("audio %1 video %2").arg(ad).arg(vd)));
        if (codec == MX_VIDEO_YV12 || codec == MX_VIDEO_I420) {
            // Either plane order comes out with U = 60 and V = 200, and the picture survives encoding.
            const auto decoded = mediaprobe::decodeFirstFrame(path);
            QVERIFY2(decoded.ok, qPrintable(decoded.error));
            const QByteArray& raw = decoded.value;
            QCOMPARE(raw.size(), kW * kH * 3 / 2);
            QVERIFY(std::abs(uchar(raw.at(kW * kH + kW / 4)) - 60) <= 4);
            QVERIFY(std::abs(uchar(raw.at(kW * kH * 5 / 4 + kW / 4)) - 200) <= 4);
            const QByteArray fed = planarFrame(0, codec == MX_VIDEO_YV12);
            int worst = 0;
            for (int i = 0; i < kW * kH; i += 97)
                worst = std::max(worst, std::abs(uchar(raw.at(i)) - uchar(fed.at(i))));
            QVERIFY2(worst < 24, qPrintable(QString::number(worst)));
        }
    }

    // Encoded video keeps a keyframe at least every two seconds, so a cut file stays seekable.
    void encodedVideoHasKeyframesEveryTwoSeconds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("keys.avi");
        void* h = setUp(MX_VIDEO_I420, path);
        QVERIFY(h);
        Tone tone(AudioFormat{});
        for (int i = 0; i < 5 * kFps; ++i) {
            QCOMPARE(feedVideo(h, MX_VIDEO_I420, planarFrame(i, false), i, i * 40), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, i * 40), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        double lastKey = -1;
        for (const mediaprobe::PacketTime& packet : info.videoPacketTimes) {
            if (!packet.key)
                continue;
            QVERIFY2(lastKey < 0 || packet.dts - lastKey <= 2.0 + 1e-6,
                     qPrintable(QString("keys at %1 and %2").arg(lastKey).arg(packet.dts)));
            lastKey = packet.dts;
        }
        QVERIFY(lastKey >= 4.0 - 1e-6);
    }

    // A gap in the camera's stamps keeps the recording's length true to the clock.
    void videoFollowsTimeStamps()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("gap.avi");
        void* h = setUp(MX_VIDEO_MJPEG, path);
        QVERIFY(h);
        const QByteArray jpeg = jpegFrame(0);
        const int stamps[] = {1000, 1040, 1080, 2080, 2120}; // a one-second stall
        for (int i = 0; i < 5; ++i)
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpeg, i, stamps[i]), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK); // destroying a writing handle completes the file
        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(std::abs(info.videoDuration - 1.16) < 0.05, qPrintable(QString::number(info.videoDuration)));
    }

    // A slow encoder costs frames, never the caller's time or unbounded memory: with the encoder held,
    // the queue takes its cap and drops the rest; a copied H.264 stream drops up to its next keyframe.
    // Raw 1080p frames (3 MB each) are capped by the queue's bytes before its frame count.
    void queueIsBounded_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expectedFrames");
        // Frames 0 to 16 fed while held: 16 fit, 16 is dropped; 17 to 39 are fed one by one. H.264 (a
        // keyframe every tenth frame) also drops 17 to 19, which depend on the dropped 16.
        QTest::newRow("planar") << uint(MX_VIDEO_I420) << kW << kH << 16 + 23;
        QTest::newRow("H.264 copied") << uint(MX_VIDEO_H264) << kW << kH << 16 + 20;
        // Two 1080p frames (3,110,400 bytes each) fit in 7 MiB; 2 to 16 are dropped.
        QTest::newRow("planar 1080p") << uint(MX_VIDEO_I420) << 1920 << 1080 << 2 + 23;
    }
    void queueIsBounded()
    {
        QFETCH(uint, codec);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, expectedFrames);
        const std::vector<QByteArray> h264 =
            codec == MX_VIDEO_H264 ? h264Frames(40) : std::vector<QByteArray>();
        QTemporaryDir dir;
        const QString path = dir.filePath("cap.avi");
        void* h = setUp(codec, path, {}, nullptr, width, height);
        QVERIFY(h);
        auto frame = [&](int i) {
            return codec == MX_VIDEO_H264 ? h264[size_t(i)] : planarFrame(i, false, width, height);
        };
        morphex::test::HoldEncoders(true);
        for (int i = 0; i < 17; ++i)
            QCOMPARE(feedVideo(h, codec, frame(i), i, i * 40), MX_OK); // dropped ones are not an error
        morphex::test::HoldEncoders(false);
        morphex::test::WaitUntilWritten(h);
        for (int i = 17; i < 40; ++i) {
            QCOMPARE(feedVideo(h, codec, frame(i), i, i * 40), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const mediaprobe::Probe info = probe(path, CountFrames::Yes);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoFrames, expectedFrames);
    }

    // An encoder that stalls for less than a full queue's wait loses no frame: the feeder is held up
    // until the encoder takes one (the recording controller's worker is that feeder, with a queue of
    // its own in front). Sixteen frames fit; the eight after them wait instead of being dropped.
    void aShortStallLosesNoFrame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cap.avi");
        void* h = setUp(MX_VIDEO_I420, path);
        QVERIFY(h);
        morphex::test::StallEncoders(200);
        for (int i = 0; i < 24; ++i)
            QCOMPARE(feedVideo(h, MX_VIDEO_I420, planarFrame(i, false), i, i * 40), MX_OK);
        morphex::test::WaitUntilWritten(h);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        const mediaprobe::Probe info = probe(path, CountFrames::Yes);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoFrames, 24);
    }

    // Four raw 1080p cameras recorded at once, each from its own thread: every recording keeps a full
    // queue (the byte cap is per recording) through an encoder stall, so a burst of two frames per
    // camera is written whole, round after round.
    void fourFullHdRecordingsKeepEveryQueuedFrame()
    {
        constexpr int kCameras = 4;
        constexpr int kBurst = 2;
        constexpr int kRounds = 3;
        QTemporaryDir dir;
        std::vector<void*> handles;
        for (int c = 0; c < kCameras; ++c) {
            handles.push_back(
                setUp(MX_VIDEO_YV12, dir.filePath(QString("cam%1.avi").arg(c)), {}, nullptr, 1920, 1080));
            QVERIFY(handles.back());
        }
        std::vector<QByteArray> frames;
        for (int i = 0; i < kBurst; ++i)
            frames.push_back(planarFrame(i, true, 1920, 1080));
        std::atomic<int> refused{0};
        for (int round = 0; round < kRounds; ++round) {
            morphex::test::HoldEncoders(true); // the encoders stall while every camera delivers its burst
            std::vector<std::thread> cameras;
            for (int c = 0; c < kCameras; ++c) {
                cameras.emplace_back([&, c] {
                    for (int i = 0; i < kBurst; ++i) {
                        const int n = round * kBurst + i;
                        if (feedVideo(handles[size_t(c)], MX_VIDEO_YV12, frames[size_t(i)], n,
                                      n * 1000 / 30) != MX_OK)
                            ++refused;
                    }
                });
            }
            for (auto& t : cameras)
                t.join();
            morphex::test::HoldEncoders(false);
            morphex::test::WaitUntilWritten(nullptr);
        }
        int destroyed = 0;
        for (void* h : handles)
            destroyed += MX_DestroyHandle(h) == MX_OK;
        QCOMPARE(destroyed, kCameras);
        QCOMPARE(refused.load(), 0);
        for (int c = 0; c < kCameras; ++c) {
            const mediaprobe::Probe info = probe(dir.filePath(QString("cam%1.avi").arg(c)));
            QVERIFY2(info.ok, qPrintable(info.error));
            QCOMPARE(info.videoPackets, kBurst * kRounds);
        }
    }

    // A stop that cannot complete the file keeps it as a crash leaves it: it plays up to its last
    // sync, and its marker stays for the repair at the next start. A folder removed while recording
    // has nothing left to keep. Either way the next recording works.
    void failedStopKeepsTheFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("trailer write fails") << "trailer";
        QTest::newRow("disk full in the middle, no reservation") << "full-early";
        QTest::newRow("folder removed while recording") << "vanished";
    }
    void failedStopKeepsTheFile()
    {
        QFETCH(QString, how);
        QTemporaryDir root;
        const QString folder = root.filePath("rec");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/cut.avi";
        if (how == "full-early") // a file system that cannot reserve room
            morphex::test::FailCall(morphex::test::Fault("AviFile::reserve", EOPNOTSUPP));
        void* h = setUp(MX_VIDEO_I420, path);
        QVERIFY(h);
        Tone tone(AudioFormat{});
        int refused = 0;
        for (int i = 0; i < 50; ++i) {
            if (how == "full-early" && i == 30) {
                morphex::test::WaitUntilWritten(h);
                morphex::test::FailCall(morphex::test::Fault("AviFile::write", ENOSPC).times(1000000));
            }
            const int rc = feedVideo(h, MX_VIDEO_I420, planarFrame(i, false), i, i * 40);
            // The failure surfaces, and ends the recording.
            QVERIFY2(rc == MX_OK || (how == "full-early" && rc == MX_ERR_DISK_FULL),
                     qPrintable(QString::number(rc)));
            refused += rc != MX_OK;
            (void)feedAudio(h, tone.next(), i, i * 40); // refused as well once the disk is full
            morphex::test::WaitUntilWritten(h);
        }
        QVERIFY(how != "full-early" || refused > 0);
        if (how == "trailer")
            morphex::test::FailCall(morphex::test::Fault("AviFile::write", ENOSPC).times(1000000));
        if (how == "vanished")
            QVERIFY(QDir(folder).removeRecursively());
        const int stopped = MX_Stop(h);
        int64_t recordedMs = -1;
        int full = -1;
        QCOMPARE(MX_GetRecordedTime(h, &recordedMs, &full), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        morphex::test::Reset();
        if (how == "vanished") {
            QCOMPARE(stopped, MX_ERR_FILE);
            QCOMPARE(full, 0);
            QVERIFY(QDir().mkpath(folder));
        } else {
            QCOMPARE(stopped, MX_ERR_DISK_FULL);
            QCOMPARE(full, 1);
            QVERIFY(QFile::exists(path + ".unfinished"));
            // As a crash leaves it: it plays up to its last sync, half a second of recording apart.
            const mediaprobe::Probe cut = probe(path);
            QVERIFY2(cut.ok, qPrintable(cut.error));
            const double played = how == "trailer" ? 2.0 : 1.2;
            QVERIFY2(cut.duration >= played - 0.6, qPrintable(QString::number(cut.duration)));
            QVERIFY2(std::abs(recordedMs / 1000.0 - cut.duration) <= 0.1,
                     qPrintable(QString("%1 ms recorded, %2 s play").arg(recordedMs).arg(cut.duration)));
            int repaired = -1;
            QCOMPARE(MX_RepairUnfinished(folder.toLocal8Bit().constData(), &repaired), MX_OK);
            QCOMPARE(repaired, 1);
            QVERIFY(!QFile::exists(path + ".unfinished"));
            const mediaprobe::Probe mended = probe(path);
            QVERIFY2(mended.ok, qPrintable(mended.error));
            QVERIFY2(mended.duration >= cut.duration - 0.05, qPrintable(QString::number(mended.duration)));
        }
        // The next recording in a working folder is fine.
        const QString next = folder + "/next.avi";
        void* again = setUp(MX_VIDEO_MJPEG, next);
        QVERIFY(again);
        QCOMPARE(feedVideo(again, MX_VIDEO_MJPEG, jpegFrame(0), 0, 0), MX_OK);
        QCOMPARE(MX_DestroyHandle(again), MX_OK);
        QVERIFY(probe(next).ok);
    }

    void callsOutOfTurnAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("expected");
        QTest::newRow("stop a handle that never started") << "stop-idle" << MX_OK;
        QTest::newRow("data before start") << "data-idle" << MX_ERR_STATE;
        QTest::newRow("start without a description") << "start-bare" << MX_ERR_STATE;
        QTest::newRow("unknown handle") << "unknown" << MX_ERR_HANDLE;
        QTest::newRow("null handle destroyed") << "destroy-null" << MX_ERR_HANDLE;
        QTest::newRow("handle destroyed twice") << "destroy-twice" << MX_ERR_HANDLE;
        QTest::newRow("unknown source codec") << "source-codec" << MX_ERR_UNSUPPORTED;
        QTest::newRow("source without frame rate") << "source-fps" << MX_ERR_PARAM;
        QTest::newRow("odd size of a planar source") << "source-odd" << MX_ERR_PARAM;
        QTest::newRow("source audio without channels") << "source-audio" << MX_ERR_PARAM;
        QTest::newRow("record length of the wrong record") << "source-len" << MX_ERR_PARAM;
        QTest::newRow("target not AVI") << "target-system" << MX_ERR_UNSUPPORTED;
        QTest::newRow("target audio at a rate MP3 cannot carry") << "target-rate" << MX_ERR_PARAM;
        QTest::newRow("MJPEG into an H.264 target") << "start-transcode" << MX_ERR_UNSUPPORTED;
        QTest::newRow("planar frame of the wrong size") << "planar-size" << MX_ERR_PARAM;
        QTest::newRow("packet record too short") << "packet-short" << MX_ERR_PARAM;
        QTest::newRow("empty frame") << "empty" << MX_ERR_PARAM;
        QTest::newRow("unknown data type") << "type" << MX_ERR_PARAM;
        QTest::newRow("description changed while writing") << "source-started" << MX_ERR_STATE;
    }
    void callsOutOfTurnAreRefused()
    {
        QFETCH(QString, call);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.avi");
        MX_MEDIA_INFO_STRU src = media(MX_SYSTEM_RAW, MX_VIDEO_MJPEG, MX_AUDIO_PCM, AudioFormat{});
        MX_SESSION_INFO_STRU session{MX_SESSION_LIVE, sizeof src, &src, {}};
        const QByteArray frame(100, 'x');
        int rc = -1;
        void* h = MX_CreateHandle();
        if (call == "stop-idle") {
            rc = MX_Stop(h);
        } else if (call == "data-idle") {
            rc = feedVideo(h, MX_VIDEO_MJPEG, frame, 0, 0);
        } else if (call == "start-bare") {
            rc = MX_Start(h, nullptr, path.toLocal8Bit().constData());
        } else if (call == "unknown") {
            rc = MX_Stop(reinterpret_cast<void*>(&session));
        } else if (call == "destroy-null") {
            rc = MX_DestroyHandle(nullptr);
        } else if (call == "destroy-twice") {
            QCOMPARE(MX_DestroyHandle(h), MX_OK);
            rc = MX_DestroyHandle(h);
            h = nullptr;
        } else if (call.startsWith("source-") && call != "source-started") {
            if (call == "source-codec")
                src.videoCodec = 5;
            if (call == "source-fps")
                src.frameRate = 0;
            if (call == "source-odd") {
                src.videoCodec = MX_VIDEO_I420;
                src.width = 321;
            }
            if (call == "source-audio")
                src.channels = 0;
            if (call == "source-len")
                session.mediaInfoLen = 20;
            rc = MX_SetSourceSessionInfo(h, 0, &session);
        } else if (call.startsWith("target-")) {
            MX_MEDIA_INFO_STRU t =
                media(MX_SYSTEM_AVI, MX_VIDEO_MJPEG, MX_AUDIO_MP3, AudioFormat{2, 16, 48000});
            if (call == "target-system")
                t.systemFormat = 0;
            if (call == "target-rate")
                t.sampleRate = 96000;
            rc = MX_SetTargetMediaInfo(h, &t);
        } else if (call == "start-transcode") {
            MX_MEDIA_INFO_STRU t =
                media(MX_SYSTEM_AVI, MX_VIDEO_H264, MX_AUDIO_MP3, AudioFormat{2, 16, 48000});
            QCOMPARE(MX_SetSourceSessionInfo(h, 0, &session), MX_OK);
            QCOMPARE(MX_SetTargetMediaInfo(h, &t), MX_OK);
            rc = MX_Start(h, nullptr, path.toLocal8Bit().constData());
        } else {
            QCOMPARE(MX_DestroyHandle(h), MX_OK);
            h = setUp(call == "planar-size" ? MX_VIDEO_I420 : MX_VIDEO_MJPEG, path);
            QVERIFY(h);
            MX_PACKET_DATA_STRU rec{};
            rec.pData = reinterpret_cast<const unsigned char*>(frame.constData());
            rec.dataLen = uint32_t(frame.size());
            const auto* p = reinterpret_cast<const unsigned char*>(&rec);
            if (call == "planar-size") {
                rc = feedVideo(h, MX_VIDEO_I420, frame, 0, 0);
            } else if (call == "packet-short") {
                rc = MX_InputSourceData(h, MX_DATA_VIDEO_PACKET, p, sizeof(MX_FRAME_DATA_STRU));
            } else if (call == "empty") {
                rec.dataLen = 0;
                rc = MX_InputSourceData(h, MX_DATA_VIDEO_PACKET, p, sizeof rec);
            } else if (call == "type") {
                rc = MX_InputSourceData(h, MX_DATA_NONE, p, sizeof rec);
            } else if (call == "source-started") {
                rc = MX_SetSourceSessionInfo(h, 0, &session);
            }
            // The refusal spoils nothing: a good frame still goes in.
            if (call == "planar-size")
                QCOMPARE(feedVideo(h, MX_VIDEO_I420, planarFrame(0, false), 1, 40), MX_OK);
            else
                QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(0), 1, 40), MX_OK);
        }
        QCOMPARE(rc, expected);
        if (h) {
            QCOMPARE(MX_Stop(h), MX_OK);
            QCOMPARE(MX_DestroyHandle(h), MX_OK);
        }
    }

    // A start that fails leaves the folder as it found it: nothing of its own in it, and what was at
    // the path still there. A FIFO is written through, but what is written cannot be read back.
    void failedStartLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("in a folder that does not exist") << "missing/rec.avi" << false;
        QTest::newRow("over a FIFO") << "rec.avi" << true;
    }
    void failedStartLeavesTheFolderAsItWas()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(!fifo || ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        const auto entries = [&dir] {
            return QDir(dir.path())
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden);
        };
        const QStringList before = entries();
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, path, {}, &failedAt));
        QCOMPARE(failedAt, 3);
        QCOMPARE(entries(), before);
        struct stat st;
        QVERIFY(!fifo || (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode)));
    }

    void injectedFailuresAndJournal()
    {
        QTemporaryDir dir;
        morphex::test::FailCall(morphex::test::Fault("MX_SetExtendInfo", 42));
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, dir.filePath("a.avi"), {}, &failedAt));
        QCOMPARE(failedAt, 1);
        QStringList calls;
        for (const auto& e : morphex::test::Journal())
            calls << QString("%1=%2").arg(QString::fromStdString(e.function)).arg(e.result);
        QCOMPARE(calls,
                 QStringList({"MX_CreateHandle=0", "MX_SetSourceSessionInfo=0", "MX_SetExtendInfo=42",
                              "MX_SetTargetMediaInfo=0", "MX_Start=0", "MX_Stop=0", "MX_DestroyHandle=0"}));
        void* h = setUp(MX_VIDEO_MJPEG, dir.filePath("b.avi")); // the failure was used up
        QVERIFY(h);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        morphex::test::FailCall(morphex::test::Fault("MX_CreateHandle", 1));
        QVERIFY(!MX_CreateHandle());
        QCOMPARE(morphex::test::Journal("MX_CreateHandle").back().result, 1);
    }

    // Past the first 1 GiB RIFF part the muxer writes OpenDML extension parts; every frame stays reachable.
    void largeRecordingUsesOpenDml()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.avi");
        void* h = MX_CreateHandle();
        MX_MEDIA_INFO_STRU src = media(MX_SYSTEM_RAW, MX_VIDEO_MJPEG, MX_AUDIO_NONE, AudioFormat{});
        MX_SESSION_INFO_STRU session{MX_SESSION_LIVE, sizeof src, &src, {}};
        MX_MEDIA_INFO_STRU target = media(MX_SYSTEM_AVI, MX_VIDEO_MJPEG, MX_AUDIO_NONE, AudioFormat{});
        QCOMPARE(MX_SetSourceSessionInfo(h, 0, &session), MX_OK);
        QCOMPARE(MX_SetTargetMediaInfo(h, &target), MX_OK);
        QCOMPARE(MX_Start(h, nullptr, path.toLocal8Bit().constData()), MX_OK);
        QByteArray frame = jpegFrame(0);
        frame.append(QByteArray(3 * 1024 * 1024, char(0))); // padding after the picture's end
        const int frames = 360;                             // 1.13 GB
        for (int i = 0; i < frames; ++i) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, frame, i, i * 40), MX_OK);
            morphex::test::WaitUntilWritten(h); // none may be dropped here
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.size() > (qint64(1) << 30));
        const QByteArray head = f.read(4096);
        QVERIFY(head.contains("indx")); // the OpenDML super index
        f.seek(qint64(1) << 30);
        QVERIFY(f.read(64 << 20).contains("AVIX"));
        f.close();
        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoPackets, frames);
        QFile::remove(path);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexAvi)
#include "tst_avi.moc"
