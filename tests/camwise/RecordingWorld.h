#pragma once
// Fixture of the recording tests: the default world's first camera and the microphone on its USB
// parent, logged in by the camera manager, with the SDK's channels on manual frame delivery and
// Keelson's clock virtual. Helpers pump the two streams side by side and read an AVI through FFmpeg.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "devices/UsbDevManage.h"
#include "keelson/LogTestControl.h"
#include "keelson/Singleton.h"
#include "keelson/TimeTestControl.h"
#include "morphex/MorphexTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

namespace recordtest {

inline camwise::UsbDevManage* manager()
{
    return CSingleton<camwise::UsbDevManage>::Instance();
}

inline usbsim::Bus* bus()
{
    return usbsim::Bus::Instance();
}

// Polls a condition, letting other threads run. The minute only ends a stuck run: a sanitized build on
// a busy machine may take several seconds where a plain one takes milliseconds.
template <typename F> bool waitFor(F condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::usleep(200);
    }
    return true;
}

struct StreamHandles
{
    int video = -1;
    int audio = -1;
};

class RecordingWorld
{
public:
    // The microphone lists `micFormats` (its first is what a recording takes); empty: its defaults.
    bool setUp(const std::vector<usbsim::AudioFormat>& micFormats = {})
    {
        trellis::test::Reset();
        morphex::test::Reset();
        if (!CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit()) {
            return false;
        }
        trellis::test::SetManualFrames(true);
        clock.reset(new keelson::VirtualClock);
        // Records of earlier tests are retired before the same devices are plugged again.
        manager()->updateDevInfo(false);
        auto world = usbsim::World::DefaultDevices();
        world[2].audioFormats = micFormats;
        cameraId = bus()->plug(world[0]);
        microphoneId = bus()->plug(world[2]);
        manager()->updateDevInfo(true);
        const auto cameras = manager()->getUsbDevList();
        const auto mics = manager()->getAudioDevList();
        if (cameras.size() != 1 || mics.size() != 1) {
            return false;
        }
        camera = cameras.front();
        microphone = mics.front();
        trellis::test::ClearJournal();
        folderDir.reset(new QTemporaryDir);
        return folderDir->isValid();
    }

    void tearDown()
    {
        trellis::test::Reset();
        manager()->updateDevInfo(false);
        trellis::test::SetManualFrames(false);
        clock.reset();
    }

    // Sets the camera's stream (command 3004) and its record's video parameters.
    bool setVideoMode(int type, int width, int height, int fps)
    {
        UsbVideoParam p{};
        p.dwStreamType = type;
        p.dwWidth = width;
        p.dwHeight = height;
        p.dwFrameRate = fps;
        if (!manager()->setParamInfo(camera, &p, USB_SET_VIDEO_PARAM)) {
            return false;
        }
        manager()->storeVideoParam(camera, p);
        trellis::test::ClearJournal();
        return true;
    }

    // The handles of the stream requests made since the journal was cleared, once both are made.
    StreamHandles waitForStreams(size_t already = 0)
    {
        StreamHandles h;
        waitFor([&] { return trellis::test::Journal("USB_StartStreamCallback").size() >= already + 2; });
        const auto calls = trellis::test::Journal("USB_StartStreamCallback");
        for (size_t i = already; i < calls.size(); ++i) {
            if (calls[i].loginId == camera->loginId()) {
                h.video = calls[i].handle;
            } else if (calls[i].loginId == microphone->loginId()) {
                h.audio = calls[i].handle;
            }
        }
        return h;
    }

    // Pumps `ms` of both streams side by side (audio first, up to each video frame's time) and waits
    // after each frame until the worker has taken every delivered frame, so the queue never overflows.
    // A stream marked dead is pumped but delivers nothing. Returns false when the worker fell behind.
    bool record(const StreamHandles& h, int fps, int ms, keelson::LogCapture& log, bool videoAlive = true,
                bool audioAlive = true)
    {
        const int taken = log.count("Morphix stream Type");
        int delivered = 0;
        for (int v = 0; v * 1000 / fps < ms; ++v) {
            while (audioSent * 20 <= videoSent * 1000 / fps) {
                trellis::test::PumpChannel(h.audio, 1);
                ++audioSent;
                delivered += audioAlive ? 1 : 0;
            }
            trellis::test::PumpChannel(h.video, 1);
            ++videoSent;
            delivered += videoAlive ? 1 : 0;
            if (!waitFor([&] { return log.count("Morphix stream Type") >= taken + delivered; })) {
                return false;
            }
            // And Morphex has written them: a camera's pace, so its queue never drops one.
            morphex::test::WaitUntilWritten(nullptr);
        }
        return true;
    }

    // The newest AVI in the folder.
    QString newestAvi() const
    {
        const QFileInfoList files =
            QDir(folderDir->path()).entryInfoList(QStringList() << "*.avi", QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().absoluteFilePath();
    }
    const QTemporaryDir& folder() const { return *folderDir; }
    QStringList avis() const
    {
        return QDir(folderDir->path()).entryList(QStringList() << "*.avi", QDir::Files, QDir::Name);
    }

    std::unique_ptr<keelson::VirtualClock> clock;
    // A new folder for every test.
    std::unique_ptr<QTemporaryDir> folderDir;
    usbsim::DeviceId cameraId = 0;
    usbsim::DeviceId microphoneId = 0;
    camwise::UsbDev* camera = nullptr;
    camwise::AudioDev* microphone = nullptr;
    int videoSent = 0;
    int audioSent = 0;
};

// What FFmpeg's demuxer reads from a file: the figures ffprobe shows for it
// (-count_packets -show_entries stream=...:format=duration).
struct Probe
{
    bool ok = false;
    QString error;
    int videoStreams = 0;
    int audioStreams = 0;
    QString videoCodec;
    QString videoTag;
    int width = 0;
    int height = 0;
    int videoPackets = 0;
    double videoDuration = 0;
    QString audioCodec;
    int channels = 0;
    int sampleRate = 0;
    int audioBitRate = 0;
    int audioPackets = 0;
    double audioDuration = 0;
    double duration = 0;
};

namespace detail {

// FFmpeg's messages of error level and worse while a probe runs: any of them fails the probe, as
// ffprobe's output on stderr would. One probe at a time (the callback is process-wide); the text has
// its own lock, since FFmpeg may call the callback on any thread.
struct ProbeLog
{
    std::mutex probing;
    std::mutex textLock;
    QString text; // guarded by textLock
};
inline ProbeLog& probeLog()
{
    static ProbeLog log;
    return log;
}
inline void collectErrors(void* avcl, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    std::lock_guard<std::mutex> lock(probeLog().textLock);
    probeLog().text += QString::fromLocal8Bit(line);
}
inline QString takeErrors()
{
    std::lock_guard<std::mutex> lock(probeLog().textLock);
    QString text = probeLog().text.trimmed();
    probeLog().text.clear();
    return text;
}
inline double seconds(int64_t value, AVRational base)
{
    return value == AV_NOPTS_VALUE ? 0.0 : double(value) * av_q2d(base);
}

} // namespace detail

// Read in this process through libavformat: starting ffprobe (over two hundred shared libraries)
// costs seconds on a busy machine, more than the recording it checks.
inline Probe probe(const QString& path)
{
    Probe p;
    std::lock_guard<std::mutex> lock(detail::probeLog().probing);
    detail::takeErrors();
    av_log_set_callback(detail::collectErrors);
    AVFormatContext* format = nullptr;
    const QByteArray local = QFile::encodeName(path);
    std::vector<int> packets;
    if (avformat_open_input(&format, local.constData(), nullptr, nullptr) == 0 &&
        avformat_find_stream_info(format, nullptr) >= 0) {
        packets.assign(format->nb_streams, 0);
        AVPacket* packet = av_packet_alloc();
        int rc = AVERROR(ENOMEM);
        while (packet && (rc = av_read_frame(format, packet)) >= 0) {
            if (unsigned(packet->stream_index) < packets.size()) {
                ++packets[size_t(packet->stream_index)];
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        if (rc != AVERROR_EOF) {
            p.error = QString("reading the packets failed (%1)").arg(rc);
        }
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            const AVCodecParameters* par = s->codecpar;
            const AVCodecDescriptor* codec = avcodec_descriptor_get(par->codec_id);
            const QString name = codec ? QString::fromLatin1(codec->name) : QString("unknown");
            if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
                ++p.videoStreams;
                char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
                p.videoCodec = name;
                p.videoTag = QString::fromLatin1(av_fourcc_make_string(tag, par->codec_tag));
                p.width = par->width;
                p.height = par->height;
                p.videoPackets = packets[i];
                p.videoDuration = detail::seconds(s->duration, s->time_base);
            } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
                ++p.audioStreams;
                p.audioCodec = name;
                p.channels = par->ch_layout.nb_channels;
                p.sampleRate = par->sample_rate;
                p.audioPackets = packets[i];
                p.audioBitRate = int(par->bit_rate);
                p.audioDuration = detail::seconds(s->duration, s->time_base);
            }
        }
        p.duration = detail::seconds(format->duration, AVRational{1, AV_TIME_BASE});
        p.ok = true;
    } else {
        p.error = QString("%1 cannot be read").arg(path);
    }
    avformat_close_input(&format);
    av_log_set_callback(av_log_default_callback);
    const QString logged = detail::takeErrors();
    if (!logged.isEmpty()) {
        p.error = p.error.isEmpty() ? logged : p.error + "\n" + logged;
    }
    p.ok = p.ok && p.error.isEmpty();
    return p;
}

} // namespace recordtest
