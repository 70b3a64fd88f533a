#pragma once
// Reads a media file in this process through FFmpeg's libraries and gives the figures ffprobe and
// ffmpeg would give for it. Starting either program (over two hundred shared libraries) costs seconds
// on a busy machine, more than the recording it checks. Any message FFmpeg logs at error level or
// worse while a file is read fails the read, as ffprobe's output on stderr would.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace mediaprobe {

struct PacketTime
{
    double dts = 0; // seconds
    bool key = false;
};

// What the demuxer reads from a file (ffprobe -count_packets -show_entries stream=...:format=duration).
struct Probe
{
    bool ok = false;
    QString error;
    int videoStreams = 0;
    int audioStreams = 0;
    QString videoCodec;
    QString videoTag;
    QString videoFrameRate; // the stream's average rate as "num/den"
    int width = 0;
    int height = 0;
    int videoPackets = 0;
    std::vector<PacketTime> videoPacketTimes;
    int videoFrames = -1; // pictures decoded (-count_frames), when asked for
    double videoDuration = 0;
    QString audioCodec;
    int channels = 0;
    int sampleRate = 0;
    int audioBitRate = 0;
    int audioPackets = 0;
    double audioDuration = 0;
    double duration = 0;
};

// A value read from a file, or why it could not be read.
template <typename T> struct Read
{
    bool ok = false;
    QString error;
    T value{};
};

namespace detail {

// One read at a time: the log callback is process-wide. The text has its own lock, since FFmpeg may
// call the callback on any thread.
struct ProbeLog
{
    std::mutex reading;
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
inline QString describe(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// An opened file with its streams found; FFmpeg's errors are collected while it lives.
class Input
{
public:
    explicit Input(const QString& path) : m_lock(probeLog().reading)
    {
        takeErrors();
        av_log_set_callback(collectErrors);
        const QByteArray local = QFile::encodeName(path);
        int rc = avformat_open_input(&m_format, local.constData(), nullptr, nullptr);
        if (rc >= 0) {
            rc = avformat_find_stream_info(m_format, nullptr);
        }
        if (rc < 0) {
            fail(QString("%1 cannot be read: %2").arg(path, describe(rc)));
        }
        m_packet = av_packet_alloc();
        if (!m_packet) {
            fail("no memory for a packet");
        }
    }
    ~Input()
    {
        av_packet_free(&m_packet);
        avformat_close_input(&m_format);
        av_log_set_callback(av_log_default_callback);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    AVFormatContext* format() const { return m_error.isEmpty() ? m_format : nullptr; }
    AVPacket* packet() const { return m_packet; }
    // The first stream of a kind, or -1.
    int stream(AVMediaType type) const
    {
        return m_error.isEmpty() ? av_find_best_stream(m_format, type, -1, -1, nullptr, 0) : -1;
    }
    // The next packet into packet(); false at the end of the file or on an error (then failed).
    bool next()
    {
        if (!format()) {
            return false;
        }
        const int rc = av_read_frame(m_format, m_packet);
        if (rc < 0 && rc != AVERROR_EOF) {
            fail("reading the packets failed: " + describe(rc));
        }
        return rc >= 0;
    }
    void fail(const QString& error)
    {
        if (m_error.isEmpty()) {
            m_error = error;
        }
    }
    // The first error of the read and everything FFmpeg logged; empty when all went well.
    QString errors()
    {
        const QString logged = takeErrors();
        return m_error.isEmpty() ? logged : logged.isEmpty() ? m_error : m_error + "\n" + logged;
    }
    template <typename T> Read<T> result(T value)
    {
        Read<T> r;
        r.error = errors();
        r.ok = r.error.isEmpty();
        r.value = std::move(value);
        return r;
    }

private:
    std::lock_guard<std::mutex> m_lock;
    AVFormatContext* m_format = nullptr;
    AVPacket* m_packet = nullptr;
    QString m_error;
};

// A decoder of one stream on one thread, so what it gives does not depend on the machine's cores.
class Decoder
{
public:
    Decoder(Input& input, int stream) : m_input(input)
    {
        const AVCodecParameters* par = input.format()->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_frame = av_frame_alloc();
        if (!m_context || !m_frame || avcodec_parameters_to_context(m_context, par) < 0) {
            input.fail("no decoder for the stream");
            return;
        }
        m_context->thread_count = 1;
        m_context->pkt_timebase = input.format()->streams[stream]->time_base;
        const int rc = avcodec_open2(m_context, codec, nullptr);
        if (rc < 0) {
            input.fail("the decoder cannot be opened: " + describe(rc));
            avcodec_free_context(&m_context);
        }
    }
    ~Decoder()
    {
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Sends a packet (null: the end) and hands every picture or sound it gives to `take`, until
    // `take` returns false. False when decoding failed or `take` stopped it.
    template <typename Take> bool decode(const AVPacket* packet, Take take)
    {
        if (!m_context) {
            return false;
        }
        int rc = avcodec_send_packet(m_context, packet);
        if (rc < 0 && rc != AVERROR_EOF) {
            m_input.fail("decoding failed: " + describe(rc));
            return false;
        }
        while ((rc = avcodec_receive_frame(m_context, m_frame)) >= 0) {
            const bool more = take(m_frame);
            av_frame_unref(m_frame);
            if (!more) {
                return false;
            }
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            m_input.fail("decoding failed: " + describe(rc));
            return false;
        }
        return true;
    }

private:
    Input& m_input;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
};

} // namespace detail

enum class CountFrames
{
    No,
    Yes
};

// The file's streams and packets; with CountFrames::Yes the video is decoded as well and its pictures
// counted.
inline Probe probe(const QString& path, CountFrames count = CountFrames::No)
{
    Probe p;
    detail::Input input(path);
    AVFormatContext* format = input.format();
    const int video = input.stream(AVMEDIA_TYPE_VIDEO);
    std::vector<int> packets(format ? format->nb_streams : 0, 0);
    std::unique_ptr<detail::Decoder> decoder;
    if (count == CountFrames::Yes && video >= 0) {
        decoder.reset(new detail::Decoder(input, video));
        p.videoFrames = 0;
    }
    auto countFrame = [&p](const AVFrame*) {
        ++p.videoFrames;
        return true;
    };
    while (input.next()) {
        const AVPacket* packet = input.packet();
        if (unsigned(packet->stream_index) < packets.size()) {
            ++packets[size_t(packet->stream_index)];
        }
        if (packet->stream_index == video) {
            const AVStream* s = format->streams[video];
            p.videoPacketTimes.push_back(
                {detail::seconds(packet->dts, s->time_base), (packet->flags & AV_PKT_FLAG_KEY) != 0});
            if (decoder) {
                decoder->decode(packet, countFrame);
            }
        }
        av_packet_unref(input.packet());
    }
    if (decoder) {
        decoder->decode(nullptr, countFrame);
    }
    for (unsigned i = 0; format && i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVCodecParameters* par = s->codecpar;
        const AVCodecDescriptor* codec = avcodec_descriptor_get(par->codec_id);
        const QString name = codec ? QString::fromLatin1(codec->name) : QString("unknown");
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++p.videoStreams;
            char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
            p.videoCodec = name;
            p.videoTag = QString::fromLatin1(av_fourcc_make_string(tag, par->codec_tag));
            p.videoFrameRate = QString("%1/%2").arg(s->avg_frame_rate.num).arg(s->avg_frame_rate.den);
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
    if (format) {
        p.duration = detail::seconds(format->duration, AVRational{1, AV_TIME_BASE});
    }
    p.error = input.errors();
    p.ok = p.error.isEmpty();
    return p;
}

// The file's first audio stream decoded to mono 16-bit samples at 48,000 Hz
// (ffmpeg -map 0:a -ac 1 -ar 48000 -f s16le).
inline Read<std::vector<int16_t>> decodeAudio(const QString& path)
{
    constexpr int kRate = 48000;
    detail::Input input(path);
    std::vector<int16_t> out;
    const int audio = input.stream(AVMEDIA_TYPE_AUDIO);
    if (audio < 0) {
        input.fail("no audio stream");
        return input.result(std::move(out));
    }
    detail::Decoder decoder(input, audio);
    SwrContext* swr = nullptr;
    // Converts `frame` (null: what the resampler still holds) and appends it.
    auto convert = [&](const AVFrame* frame) {
        if (!swr && frame) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            // Only read, though this FFmpeg takes the layouts as non-const.
            auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
            if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kRate, layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                input.fail("the resampler cannot be set up");
                return false;
            }
        }
        if (!swr) {
            return true;
        }
        const int room = swr_get_out_samples(swr, frame ? frame->nb_samples : 0);
        const size_t at = out.size();
        out.resize(at + size_t(std::max(room, 0)));
        uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + at);
        const int n = swr_convert(swr, &target, room,
                                  frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                  frame ? frame->nb_samples : 0);
        if (n < 0) {
            input.fail("resampling failed: " + detail::describe(n));
            out.resize(at);
            return false;
        }
        out.resize(at + size_t(n));
        return true;
    };
    bool going = true;
    while (going && input.next()) {
        if (input.packet()->stream_index == audio) {
            going = decoder.decode(input.packet(), convert);
        }
        av_packet_unref(input.packet());
    }
    if (going && decoder.decode(nullptr, convert)) {
        convert(nullptr);
    }
    swr_free(&swr);
    return input.result(std::move(out));
}

// The first picture of the file's video in planar 4:2:0 (ffmpeg -frames:v 1 -f rawvideo -pix_fmt
// yuv420p); a picture decoded in another layout is an error.
inline Read<QByteArray> decodeFirstFrame(const QString& path)
{
    detail::Input input(path);
    QByteArray out;
    const int video = input.stream(AVMEDIA_TYPE_VIDEO);
    if (video < 0) {
        input.fail("no video stream");
        return input.result(out);
    }
    detail::Decoder decoder(input, video);
    bool found = false;
    auto take = [&](const AVFrame* frame) {
        found = true;
        if (frame->format != AV_PIX_FMT_YUV420P) {
            input.fail(QString("the picture is decoded as %1")
                           .arg(QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(frame->format)))));
            return false;
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? (frame->width + 1) / 2 : frame->width;
            const int h = plane ? (frame->height + 1) / 2 : frame->height;
            for (int row = 0; row < h; ++row) {
                out.append(reinterpret_cast<const char*>(frame->data[plane] + row * frame->linesize[plane]),
                           w);
            }
        }
        return false; // one picture is enough
    };
    bool going = true;
    while (going && input.next()) {
        if (input.packet()->stream_index == video) {
            going = decoder.decode(input.packet(), take);
        }
        av_packet_unref(input.packet());
    }
    if (going) {
        decoder.decode(nullptr, take);
    }
    if (!found) {
        input.fail("no picture decoded");
    }
    return input.result(out);
}

// The time of the first video packet read after seeking to `seconds` (ffprobe -select_streams v
// -read_intervals seconds%+#1 -show_entries packet=dts_time).
inline Read<double> videoPacketAfterSeek(const QString& path, double seconds)
{
    detail::Input input(path);
    double dts = -1;
    const int video = input.stream(AVMEDIA_TYPE_VIDEO);
    if (video < 0) {
        input.fail("no video stream");
        return input.result(dts);
    }
    const int64_t target = int64_t(seconds * AV_TIME_BASE);
    const int rc = avformat_seek_file(input.format(), -1, -INT64_MAX, target, INT64_MAX, 0);
    if (rc < 0) {
        input.fail("seeking failed: " + detail::describe(rc));
    }
    while (dts < 0 && input.next()) {
        if (input.packet()->stream_index == video) {
            dts = detail::seconds(input.packet()->dts, input.format()->streams[video]->time_base);
        }
        av_packet_unref(input.packet());
    }
    if (dts < 0) {
        input.fail("no video packet after the seek");
    }
    return input.result(dts);
}

// The video stream's packets as the file stores them, in file order.
inline Read<std::vector<QByteArray>> videoPackets(const QString& path)
{
    detail::Input input(path);
    std::vector<QByteArray> out;
    const int video = input.stream(AVMEDIA_TYPE_VIDEO);
    if (video < 0) {
        input.fail("no video stream");
        return input.result(out);
    }
    while (input.next()) {
        const AVPacket* p = input.packet();
        if (p->stream_index == video) {
            out.emplace_back(reinterpret_cast<const char*>(p->data), p->size);
        }
        av_packet_unref(input.packet());
    }
    return input.result(std::move(out));
}

} // namespace mediaprobe
