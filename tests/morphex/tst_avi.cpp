#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "morphex/Morphex.h"
#include "morphex/MorphexTestControl.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFps = 25;

struct Frame
{
    QByteArray data;
};

QByteArray planarFrame(int index, bool yvu)
{
    QByteArray f(kW * kH * 3 / 2, 0);
    uchar* y = reinterpret_cast<uchar*>(f.data());
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            y[r * kW + c] = uchar((r + c + index * 4) & 0xff);
    uchar* first = y + kW * kH;
    memset(first, yvu ? 200 : 60, kW * kH / 4);
    memset(first + kW * kH / 4, yvu ? 60 : 200, kW * kH / 4);
    return f;
}

QByteArray jpegFrame(int index)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((index * 7) % 360, 200, 200));
    QPainter(&img).fillRect((index * 5) % (kW - 40), 40, 40, 40, Qt::white);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return out;
}

// Annex B access units from the H.264 encoder of libavcodec.
std::vector<QByteArray> h264Frames(int count)
{
    std::vector<QByteArray> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kW;
    ctx->height = kH;
    ctx->time_base = AVRational{1, kFps};
    ctx->framerate = AVRational{kFps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = kFps;
    ctx->max_b_frames = 0;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = kW;
    frame->height = kH;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame);
        const QByteArray src = planarFrame(i, false);
        const uchar* s = reinterpret_cast<const uchar*>(src.constData());
        for (int r = 0; r < kH; ++r)
            memcpy(frame->data[0] + r * frame->linesize[0], s + r * kW, kW);
        for (int r = 0; r < kH / 2; ++r) {
            memcpy(frame->data[1] + r * frame->linesize[1], s + kW * kH + r * kW / 2, kW / 2);
            memcpy(frame->data[2] + r * frame->linesize[2], s + kW * kH * 5 / 4 + r * kW / 2, kW / 2);
        }
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

MX_MEDIA_INFO_STRU media(uint32_t system, uint32_t video, uint32_t audio, uint16_t ch, uint16_t bits,
                         uint32_t rate)
{
    MX_MEDIA_INFO_STRU m{};
    m.systemFormat = system;
    m.hasVideo = 1;
    m.hasAudio = 1;
    m.videoCodec = video;
    m.frameRate = kFps;
    m.width = kW;
    m.height = kH;
    m.audioCodec = audio;
    m.channels = ch;
    m.bitsPerSample = bits;
    m.sampleRate = rate;
    m.bitRate = 128000;
    return m;
}

// A handle set up as the recording controller does; null when a step fails.
void* setUp(uint32_t sourceVideo, const QString& path, int* failedAt = nullptr)
{
    void* h = MX_CreateHandle();
    MX_MEDIA_INFO_STRU src = media(MX_SYSTEM_RAW, sourceVideo, MX_AUDIO_PCM, 1, 16, 16000);
    MX_SESSION_INFO_STRU session{};
    session.sessionType = MX_SESSION_LIVE;
    session.mediaInfoLen = sizeof src;
    session.mediaInfo = &src;
    MX_EXTEND_INFO_STRU ext{};
    ext.compressedVideo = sourceVideo == MX_VIDEO_MJPEG || sourceVideo == MX_VIDEO_H264;
    ext.useTimeStamps = 1;
    MX_MEDIA_INFO_STRU target =
        media(MX_SYSTEM_AVI, sourceVideo == MX_VIDEO_MJPEG ? MX_VIDEO_MJPEG : MX_VIDEO_H264, MX_AUDIO_AAC, 2, 16, 48000);
    const QByteArray local = path.toLocal8Bit();
    const int rcs[] = {MX_SetSourceSessionInfo(h, 0, &session), MX_SetExtendInfo(h, &ext),
                       MX_SetTargetMediaInfo(h, &target), MX_Start(h, nullptr, local.constData())};
    for (int i = 0; i < 4; ++i) {
        if (rcs[i] != MX_OK) {
            if (failedAt)
                *failedAt = i;
            MX_Stop(h);
            MX_DestroyHandle(h);
            return nullptr;
        }
    }
    return h;
}

int feedVideo(void* h, uint32_t codec, const QByteArray& data, int num, int stamp)
{
    if (codec == MX_VIDEO_YV12 || codec == MX_VIDEO_I420) {
        MX_FRAME_DATA_STRU rec{};
        rec.pData = reinterpret_cast<const unsigned char*>(data.constData());
        rec.dataLen = uint32_t(data.size());
        rec.frameNum = uint32_t(num);
        rec.timeStamp = stamp;
        return MX_InputSourceData(h, MX_DATA_VIDEO_PLANAR, reinterpret_cast<const unsigned char*>(&rec), sizeof rec);
    }
    MX_PACKET_DATA_STRU rec{};
    rec.pData = reinterpret_cast<const unsigned char*>(data.constData());
    rec.dataLen = uint32_t(data.size());
    rec.frameNum = uint32_t(num);
    rec.timeStamp = stamp;
    rec.frameKind = codec == MX_VIDEO_H264 ? MX_FRAME_KIND_H264 : 0;
    return MX_InputSourceData(h, MX_DATA_VIDEO_PACKET, reinterpret_cast<const unsigned char*>(&rec), sizeof rec);
}

int feedAudio(void* h, const QByteArray& pcm, int num, int stamp)
{
    MX_FRAME_DATA_STRU rec{};
    rec.pData = reinterpret_cast<const unsigned char*>(pcm.constData());
    rec.dataLen = uint32_t(pcm.size());
    rec.frameNum = uint32_t(num);
    rec.timeStamp = stamp;
    return MX_InputSourceData(h, MX_DATA_AUDIO, reinterpret_cast<const unsigned char*>(&rec), sizeof rec);
}

QByteArray tone20ms(int chunk)
{
    QByteArray pcm(640, 0); // 20 ms of 16 kHz mono 16-bit
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < 320; ++i)
        s[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * (chunk * 320 + i) / 16000.0));
    return pcm;
}

QJsonObject probe(const QString& path, const QStringList& extra = {})
{
    QProcess p;
    p.start("ffprobe", QStringList{"-v", "error", "-print_format", "json", "-show_streams", "-show_format"} + extra
                           + QStringList{path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

class TestMorphexAvi : public QObject
{
    Q_OBJECT
private slots:
    void init() { morphex::test::Reset(); }

    // Two seconds of video at 25 fps with 20 ms PCM chunks fed behind each frame, as the recorder does.
    void recordingIsAReadableAvi_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<QString>("codecName");
        QTest::addColumn<QString>("fourcc");
        QTest::newRow("MJPEG copied") << uint(MX_VIDEO_MJPEG) << "mjpeg" << "MJPG";
        QTest::newRow("H.264 copied") << uint(MX_VIDEO_H264) << "h264" << "H264";
        QTest::newRow("planar Y-V-U as raw video") << uint(MX_VIDEO_YV12) << "rawvideo" << "YV12";
        QTest::newRow("planar Y-U-V as raw video") << uint(MX_VIDEO_I420) << "rawvideo" << "I420";
    }
    void recordingIsAReadableAvi()
    {
        QFETCH(uint, codec);
        QFETCH(QString, codecName);
        QFETCH(QString, fourcc);
        const int frames = 2 * kFps;
        std::vector<QByteArray> video;
        if (codec == MX_VIDEO_H264) {
            video = h264Frames(frames);
            if (video.empty())
                QSKIP("no H.264 encoder in this FFmpeg");
        } else {
            for (int i = 0; i < frames; ++i)
                video.push_back(codec == MX_VIDEO_MJPEG ? jpegFrame(i) : planarFrame(i, codec == MX_VIDEO_YV12));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.avi");
        void* h = setUp(codec, path);
        QVERIFY(h);
        int chunk = 0;
        const int base = 123456; // camera stamps do not start at 0
        for (int i = 0; i < int(video.size()); ++i) {
            const int stamp = base + i * 1000 / kFps;
            QCOMPARE(feedVideo(h, codec, video[size_t(i)], i, stamp), MX_OK);
            for (int k = 0; k < 2; ++k, ++chunk)
                QCOMPARE(feedAudio(h, tone20ms(chunk), i, stamp + 20 * k), MX_OK);
        }
        QCOMPARE(MX_Stop(h), MX_OK);
        QCOMPARE(MX_Stop(h), MX_OK); // a second stop finds nothing to do
        QCOMPARE(MX_DestroyHandle(h), MX_OK);

        const QJsonObject info = probe(path);
        const QJsonArray streams = info.value("streams").toArray();
        QCOMPARE(streams.size(), 2);
        const QJsonObject v = streams.at(0).toObject();
        const QJsonObject a = streams.at(1).toObject();
        QCOMPARE(v.value("codec_type").toString(), QString("video"));
        QCOMPARE(v.value("codec_name").toString(), codecName);
        QCOMPARE(v.value("codec_tag_string").toString(), fourcc);
        QCOMPARE(v.value("width").toInt(), kW);
        QCOMPARE(v.value("height").toInt(), kH);
        QCOMPARE(v.value("avg_frame_rate").toString(), QString("25/1"));
        QCOMPARE(a.value("codec_name").toString(), QString("pcm_s16le"));
        QCOMPARE(a.value("channels").toInt(), 1);
        QCOMPARE(a.value("sample_rate").toString(), QString("16000"));
        const double duration = info.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(std::abs(duration - 2.0) < 0.2, qPrintable(QString::number(duration)));
        if (codec == MX_VIDEO_YV12 || codec == MX_VIDEO_I420) {
            // The planes land in the file as fed: decode the first frame and compare its chroma.
            QProcess p;
            p.start("ffmpeg", {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
            QVERIFY(p.waitForFinished(60000));
            const QByteArray raw = p.readAllStandardOutput();
            QCOMPARE(raw.size(), kW * kH * 3 / 2);
            // planarFrame puts U = 60 and V = 200 in either plane order
            QCOMPARE(uchar(raw.at(kW * kH)), uchar(60)); // U plane of yuv420p
            QCOMPARE(uchar(raw.at(kW * kH * 5 / 4)), uchar(200));                      // V plane
            QCOMPARE(raw.left(kW * kH), planarFrame(0, codec == MX_VIDEO_YV12).left(kW * kH));
        }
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
        const QJsonObject v = probe(path).value("streams").toArray().at(0).toObject();
        const double duration = v.value("duration").toString().toDouble();
        QVERIFY2(std::abs(duration - 1.16) < 0.05, qPrintable(QString::number(duration)));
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
        QTest::newRow("record length of the wrong record") << "source-len" << MX_ERR_PARAM;
        QTest::newRow("target not AVI") << "target-system" << MX_ERR_UNSUPPORTED;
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
        MX_MEDIA_INFO_STRU src = media(MX_SYSTEM_RAW, MX_VIDEO_MJPEG, MX_AUDIO_PCM, 1, 16, 16000);
        MX_SESSION_INFO_STRU session{MX_SESSION_LIVE, sizeof src, &src, {}};
        const QByteArray frame(100, 'x');
        int rc = -1;
        void* h = MX_CreateHandle();
        if (call == "stop-idle")
            rc = MX_Stop(h);
        else if (call == "data-idle")
            rc = feedVideo(h, MX_VIDEO_MJPEG, frame, 0, 0);
        else if (call == "start-bare")
            rc = MX_Start(h, nullptr, path.toLocal8Bit().constData());
        else if (call == "unknown")
            rc = MX_Stop(reinterpret_cast<void*>(&session));
        else if (call == "destroy-null")
            rc = MX_DestroyHandle(nullptr);
        else if (call == "destroy-twice") {
            MX_DestroyHandle(h);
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
            if (call == "source-len")
                session.mediaInfoLen = 20;
            rc = MX_SetSourceSessionInfo(h, 0, &session);
        } else if (call == "target-system") {
            MX_MEDIA_INFO_STRU t = media(0, MX_VIDEO_MJPEG, MX_AUDIO_AAC, 2, 16, 48000);
            rc = MX_SetTargetMediaInfo(h, &t);
        } else if (call == "start-transcode") {
            MX_MEDIA_INFO_STRU t = media(MX_SYSTEM_AVI, MX_VIDEO_H264, MX_AUDIO_AAC, 2, 16, 48000);
            MX_SetSourceSessionInfo(h, 0, &session);
            MX_SetTargetMediaInfo(h, &t);
            rc = MX_Start(h, nullptr, path.toLocal8Bit().constData());
        } else {
            MX_DestroyHandle(h);
            h = setUp(call == "planar-size" ? MX_VIDEO_I420 : MX_VIDEO_MJPEG, path);
            QVERIFY(h);
            MX_PACKET_DATA_STRU rec{};
            rec.pData = reinterpret_cast<const unsigned char*>(frame.constData());
            rec.dataLen = uint32_t(frame.size());
            const auto* p = reinterpret_cast<const unsigned char*>(&rec);
            if (call == "planar-size")
                rc = feedVideo(h, MX_VIDEO_I420, frame, 0, 0);
            else if (call == "packet-short")
                rc = MX_InputSourceData(h, MX_DATA_VIDEO_PACKET, p, sizeof(MX_FRAME_DATA_STRU));
            else if (call == "empty") {
                rec.dataLen = 0;
                rc = MX_InputSourceData(h, MX_DATA_VIDEO_PACKET, p, sizeof rec);
            } else if (call == "type")
                rc = MX_InputSourceData(h, MX_DATA_NONE, p, sizeof rec);
            else if (call == "source-started")
                rc = MX_SetSourceSessionInfo(h, 0, &session);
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
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
    }

    void unwritableTargetLeavesNoFile()
    {
        QTemporaryDir dir;
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, dir.filePath("missing/rec.avi"), &failedAt));
        QCOMPARE(failedAt, 3);
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
    }

    void injectedFailuresAndJournal()
    {
        QTemporaryDir dir;
        morphex::test::FailNext("MX_SetExtendInfo", 42);
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, dir.filePath("a.avi"), &failedAt));
        QCOMPARE(failedAt, 1);
        QCOMPARE(morphex::test::Journal(),
                 (std::vector<std::string>{"MX_CreateHandle", "MX_SetSourceSessionInfo", "MX_SetExtendInfo",
                                           "MX_SetTargetMediaInfo", "MX_Start", "MX_Stop", "MX_DestroyHandle"}));
        void* h = setUp(MX_VIDEO_MJPEG, dir.filePath("b.avi")); // the failure was used up
        QVERIFY(h);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        morphex::test::FailNext("MX_CreateHandle", 1);
        QVERIFY(!MX_CreateHandle());
    }

    // Past the first 1 GiB RIFF part the muxer writes OpenDML extension parts; every frame stays reachable.
    void largeRecordingUsesOpenDml()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.avi");
        void* h = MX_CreateHandle();
        MX_MEDIA_INFO_STRU src = media(MX_SYSTEM_RAW, MX_VIDEO_I420, MX_AUDIO_NONE, 0, 0, 0);
        src.hasAudio = 0;
        src.width = 1920;
        src.height = 1080;
        MX_SESSION_INFO_STRU session{MX_SESSION_LIVE, sizeof src, &src, {}};
        MX_MEDIA_INFO_STRU target = media(MX_SYSTEM_AVI, MX_VIDEO_H264, MX_AUDIO_NONE, 0, 0, 0);
        QCOMPARE(MX_SetSourceSessionInfo(h, 0, &session), MX_OK);
        QCOMPARE(MX_SetTargetMediaInfo(h, &target), MX_OK);
        QCOMPARE(MX_Start(h, nullptr, path.toLocal8Bit().constData()), MX_OK);
        QByteArray frame(1920 * 1080 * 3 / 2, char(0x80));
        const int frames = 360; // 1.12 GB
        for (int i = 0; i < frames; ++i) {
            frame[0] = char(i);
            MX_FRAME_DATA_STRU rec{reinterpret_cast<const unsigned char*>(frame.constData()), uint32_t(frame.size()),
                                   uint32_t(i), i * 40, 0};
            QCOMPARE(MX_InputSourceData(h, MX_DATA_VIDEO_PLANAR, reinterpret_cast<const unsigned char*>(&rec), sizeof rec),
                     MX_OK);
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
        const QJsonObject v =
            probe(path, {"-count_packets", "-select_streams", "v"}).value("streams").toArray().at(0).toObject();
        QCOMPARE(v.value("nb_read_packets").toString().toInt(), frames);
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestMorphexAvi)
#include "tst_avi.moc"
