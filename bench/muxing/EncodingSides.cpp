// bench_encoding's references (ffmpeg on a raw I420 file, libx264 alone, MP3 alone) and what every
// side uses to time a turn and check its output.
#include "EncodingBench.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace encbench {

// Built once, on the first call, and kept for the whole run: kLoopFrames frames of the moving
// scene with noise of +-kNoise, which every side cycles through to make its kFrames frames.
const recordbench::RawClip& clip()
{
    static const recordbench::RawClip c = recordbench::rawClip(kLoopFrames, kNoise);
    return c;
}

// One second of sound, built once; encodeMp3 walks it in 20 ms pieces, wrapping after the
// fiftieth.
const std::vector<uint8_t>& pcm()
{
    static const std::vector<uint8_t> p = recordbench::pcmSecond();
    return p;
}

// Finds the first "options: " in the bytes and returns the text after it up to the next NUL, or up
// to 2000 bytes when no NUL follows (mid() stops at the end of the bytes).
std::string x264OptionsIn(const QByteArray& bytes)
{
    const int at = bytes.indexOf("options: ");
    if (at < 0) {
        return {};
    }
    const int end = bytes.indexOf('\0', at);
    // 9 is the length of "options: "; with the marker at 100 and a NUL at 400, the text is bytes
    // 109 to 399.
    return bytes.mid(at + 9, end < 0 ? 2000 : end - at - 9).toStdString();
}

namespace {

// The options string x264 writes into its first SEI ("cabac=0 ref=1 ... threads=4 ... crf=23.0 ..."):
// the settings the file was really encoded with. Empty when none is found.
std::string x264Options(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Only the first 4 MiB of the file is searched; settings written later than that are not
    // found.
    return x264OptionsIn(f.read(4 << 20));
}

// Bytes of video in a file (sum of its video packets); -1 when it cannot be read.
qint64 videoBytes(const QString& file)
{
    // ffprobe prints one packet size per line; the sizes are summed, and a non-zero exit or more
    // than 300 s of waiting gives -1.
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "v", "-show_entries", "packet=size", "-of", "csv=p=0", file});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        return -1;
    }
    qint64 sum = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // The empty line after the last newline parses as 0, so it adds nothing to the sum.
        sum += line.trimmed().toLongLong();
    }
    return sum;
}

} // namespace

Usage usage()
{
    // RUSAGE_SELF counts the whole process, so one snapshot before a turn and one after (see
    // measured) give what every thread spent meanwhile.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    Usage r;
    // User plus system time: 1 s + 500000 us of user time and 0 s + 700000 us of system time give
    // 1 + 1.2 = 2.2 s.
    r.cpu =
        double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.preempted = u.ru_nivcsw;
    r.faults = u.ru_minflt + u.ru_majflt;
    return r;
}

double now()
{
    // Seconds on the steady clock; only the difference of two calls means anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The frame count comes first: an unreadable file (-1) or any count other than kFrames refuses
// before the settings or sizes are looked at.
bool check(benchmark::State& state, const char* side, const QString& file, Output* out)
{
    const int frames = recordbench::videoPackets(file);
    if (frames != kFrames) {
        recordbench::refuse(state, std::string(side) + " file holds " + std::to_string(frames) + " of " +
                                       std::to_string(kFrames) + " frames");
        return false;
    }
    // out is written before the second check, so a refused file can still leave its settings or
    // size in it.
    out->options = x264Options(file);
    out->videoBytes = videoBytes(file);
    if (out->options.empty() || out->videoBytes <= 0) {
        recordbench::refuse(state, std::string(side) + " file carries no x264 settings or no video");
        return false;
    }
    return true;
}

// Only the CPU, preemption and fault deltas since `before` are filled in; the caller sets
// turn->seconds, and only once the output has passed.
void measured(Turn* turn, const Usage& before)
{
    const Usage after = usage();
    turn->cpu = after.cpu - before.cpu;
    turn->preempted = after.preempted - before.preempted;
    turn->faults = after.faults - before.faults;
}

namespace {

// An encoder's context with the frame and packet it is fed and drained through, freed together (by
// free(), inside a timed turn, or at the end of the scope).
struct Codec
{
    // The three allocations are owned together and copying is deleted, so each is freed once; the
    // libav free calls null their pointers, so the destructor after an explicit free() does
    // nothing more.
    explicit Codec(const AVCodec* codec)
        : enc(avcodec_alloc_context3(codec)), frame(av_frame_alloc()), packet(av_packet_alloc())
    {
    }
    ~Codec() { free(); }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    void free()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
    }
    AVCodecContext* enc;
    AVFrame* frame;
    AVPacket* packet;
};

} // namespace

// ffmpeg's input: the planar frames in a file, read ten times over for the 300 frames.
struct FfmpegInput
{
    // A static FfmpegInput keeps this directory, and the file in it, for the rest of the program.
    QTemporaryDir dir;
    QString yuv;
};

// The clip's planar frames are written once; if the file cannot be opened, yuv stays empty and the
// next call tries again.
const FfmpegInput& ffmpegInput()
{
    static FfmpegInput in;
    if (in.yuv.isEmpty()) {
        QFile f(in.dir.filePath("clip.yuv"));
        if (f.open(QIODevice::WriteOnly)) {
            for (const auto& frame : clip().i420) {
                f.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
            }
            in.yuv = f.fileName();
        }
    }
    return in;
}

// The wall time runs from just before ffmpeg starts until it exits, so it includes starting the
// process and reading the file; CPU is left at 0, since ffmpeg's time is not this process's.
Turn encodeFfmpeg(benchmark::State& state)
{
    Turn turn;
    const FfmpegInput& in = ffmpegInput();
    if (in.yuv.isEmpty()) {
        state.SkipWithError("cannot write ffmpeg's input");
        return turn;
    }
    QTemporaryDir dir;
    const QString out = dir.filePath("out.avi");
    const double t0 = now();
    QProcess ffmpeg;
    // -stream_loop 300 / 30 - 1 = 9 extra passes over the 30-frame file give 10 passes, the 300
    // frames.
    ffmpeg.start("ffmpeg", {"-v",
                            "error",
                            "-y",
                            "-stream_loop",
                            QString::number(kFrames / kLoopFrames - 1),
                            "-f",
                            "rawvideo",
                            "-pix_fmt",
                            "yuv420p",
                            "-s",
                            QString("%1x%2").arg(recordbench::kWidth).arg(recordbench::kHeight),
                            "-r",
                            QString::number(recordbench::kFps),
                            "-i",
                            in.yuv,
                            "-c:v",
                            "libx264",
                            "-preset",
                            MX_H264_PRESET,
                            "-tune",
                            MX_H264_TUNE,
                            "-crf",
                            MX_H264_CRF,
                            "-threads",
                            QString::number(MX_H264_THREADS),
                            "-g",
                            QString::number(kKeyInterval),
                            "-bf",
                            "0",
                            out});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        state.SkipWithError("ffmpeg failed");
        return turn;
    }
    // Taken before check(), so ffprobe's runs are not timed.
    const double seconds = now() - t0;
    if (check(state, "ffmpeg's", out, &g_ffmpeg)) {
        turn.seconds = seconds;
    }
    return turn;
}

// libx264 alone on the planar frames, as Morphex's encoder is set up.
Turn encodeX264(benchmark::State& state)
{
    Turn turn;
    const recordbench::RawClip& c = clip();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        state.SkipWithError("no libx264");
        return turn;
    }
    // The pictures go in as reference-counted buffers, as Morphex hands in its planar frames: a bare
    // picture would first be copied by libavcodec into one of its own, work that is not the encoder's.
    std::vector<AVBufferRef*> pictures;
    // Each reference wraps the clip's own memory with a free callback that does nothing, so
    // dropping the last reference never frees the clip.
    for (const auto& picture : c.i420) {
        pictures.push_back(av_buffer_create(
            const_cast<uint8_t*>(picture.data()), picture.size(), [](void*, uint8_t*) {}, nullptr,
            AV_BUFFER_FLAG_READONLY));
    }
    if (std::find(pictures.begin(), pictures.end(), nullptr) != pictures.end()) {
        for (AVBufferRef*& picture : pictures) {
            av_buffer_unref(&picture);
        }
        state.SkipWithError("no memory for the pictures' references");
        return turn;
    }
    // The clock starts before the context is created and stops after x.free(), so setting up and
    // tearing down the encoder are timed as well.
    const Usage u0 = usage();
    const double t0 = now();
    Codec x(codec);
    x.enc->width = recordbench::kWidth;
    x.enc->height = recordbench::kHeight;
    x.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    x.enc->time_base = AVRational{1, recordbench::kFps};
    x.enc->framerate = AVRational{recordbench::kFps, 1};
    x.enc->max_b_frames = 0;
    x.enc->gop_size = kKeyInterval;
    x.enc->thread_count = MX_H264_THREADS;
    av_opt_set(x.enc->priv_data, "preset", MX_H264_PRESET, 0);
    av_opt_set(x.enc->priv_data, "tune", MX_H264_TUNE, 0);
    av_opt_set(x.enc->priv_data, "crf", MX_H264_CRF, 0);
    int64_t bytes = 0;
    int packets = 0;
    std::string options;
    // Takes every packet that is ready; the first one's payload is searched for the options
    // string, and every packet's size is added to bytes.
    const auto drain = [&] {
        while (avcodec_receive_packet(x.enc, x.packet) == 0) {
            if (packets == 0) {
                options = x264OptionsIn(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(x.packet->data), x.packet->size));
            }
            bytes += x.packet->size;
            ++packets;
            av_packet_unref(x.packet);
        }
    };
    // When opening fails no frame is sent, packets stays 0, and the turn is refused below.
    if (avcodec_open2(x.enc, codec, nullptr) == 0) {
        const int ySize = recordbench::kWidth * recordbench::kHeight;
        for (int v = 0; v < kFrames; ++v) {
            // Frames cycle through the 30 pictures: frame 45 uses picture 15.
            AVBufferRef* picture = pictures[size_t(v) % pictures.size()];
            // The frame holds its own reference while it is sent; av_frame_unref drops only that
            // one, and the picture stays in `pictures`.
            x.frame->buf[0] = av_buffer_ref(picture);
            uint8_t* data = picture->data;
            x.frame->format = AV_PIX_FMT_YUV420P;
            x.frame->width = recordbench::kWidth;
            x.frame->height = recordbench::kHeight;
            x.frame->data[0] = data;
            // With ySize = 1920 * 1080 = 2073600, U starts at 2073600 and V at 2073600 + 518400 =
            // 2592000.
            x.frame->data[1] = data + ySize;
            x.frame->data[2] = data + ySize + ySize / 4;
            x.frame->linesize[0] = recordbench::kWidth;
            x.frame->linesize[1] = x.frame->linesize[2] = recordbench::kWidth / 2;
            x.frame->pts = v;
            avcodec_send_frame(x.enc, x.frame);
            av_frame_unref(x.frame);
            drain();
        }
        // A null frame flushes the frames the encoder still holds; drain() then collects their
        // packets.
        avcodec_send_frame(x.enc, nullptr);
        drain();
    }
    x.free();
    const double seconds = now() - t0;
    measured(&turn, u0);
    for (AVBufferRef*& picture : pictures) {
        av_buffer_unref(&picture);
    }
    // With max_b_frames at 0, one packet per frame is expected, so exactly kFrames.
    if (packets != kFrames) {
        recordbench::refuse(state, "libx264 gave " + std::to_string(packets) + " of " +
                                       std::to_string(kFrames) + " frames");
        return turn;
    }
    if (options.empty()) {
        recordbench::refuse(state, "libx264 alone wrote no settings into its stream");
        return turn;
    }
    g_x264.options = options;
    g_x264.videoBytes = bytes;
    // Bits over the clip's 300 / 30 = 10 seconds: 18750000 bytes give 150 Mbit / 10 = 15 Mbit/s.
    g_x264Mbits = bytes * 8.0 / 1e6 / (kFrames / double(recordbench::kFps));
    turn.seconds = seconds;
    return turn;
}

// The audio our recording writes for the 300 frames (the feeder's 20 ms chunks up to the last frame's
// time), encoded as Morphex encodes it; packets discarded.
Turn encodeMp3(benchmark::State& state)
{
    Turn turn;
    // Bytes per 20 ms piece over 4 bytes per stereo sample: 192000 bytes a second / 50 = 3840
    // bytes, 960 samples.
    const int chunkSamples = int(recordbench::pcmPieceBytes(pcm()) / 4); // 16-bit stereo
    // The pieces the feeder sends by the last frame: (299 * 1000 / 30) / 20 + 1 = 9966 / 20 + 1 =
    // 498 + 1 = 499, the pieces from 0 to 9960 ms.
    const int chunks = (kFrames - 1) * 1000 / recordbench::kFps / recordbench::kPcmFrameMs + 1;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec) {
        state.SkipWithError("no MP3 encoder");
        return turn;
    }
    const Usage u0 = usage();
    const double t0 = now();
    Codec x(codec);
    SwrContext* swr = nullptr;
    av_channel_layout_default(&x.enc->ch_layout, 2);
    x.enc->sample_rate = 48000;
    // The first sample format the encoder lists, or S16P when it lists none.
    x.enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
    x.enc->bit_rate = 128000;
    int64_t samplesIn = 0;
    int64_t samplesOut = 0;
    const auto drain = [&] {
        while (avcodec_receive_packet(x.enc, x.packet) == 0) {
            av_packet_unref(x.packet);
        }
    };
    // The resampler turns interleaved 16-bit stereo into the encoder's format at the same rate and
    // layout.
    if (avcodec_open2(x.enc, codec, nullptr) == 0 &&
        swr_alloc_set_opts2(&swr, &x.enc->ch_layout, x.enc->sample_fmt, 48000, &x.enc->ch_layout,
                            AV_SAMPLE_FMT_S16, 48000, 0, nullptr) == 0 &&
        swr_init(swr) == 0) {
        const int frameSize = x.enc->frame_size;
        // Whole encoder frames out of the chunks, as Morphex's FIFO hands them on.
        for (int i = 0; i < chunks; ++i) {
            const uint8_t* in = recordbench::pcmPiece(pcm(), i);
            // No output buffer is given, so the whole chunk stays buffered in the resampler;
            // swr_get_delay at 48000 then counts the buffered samples.
            swr_convert(swr, nullptr, 0, &in, chunkSamples);
            samplesIn += chunkSamples;
            // With an MP3 frame of 1152 samples, the first chunk (960) makes no frame; after the
            // second, 1920 are buffered, one frame goes out and 768 stay.
            while (swr_get_delay(swr, 48000) >= frameSize) {
                x.frame->format = x.enc->sample_fmt;
                x.frame->nb_samples = frameSize;
                x.frame->sample_rate = 48000;
                av_channel_layout_copy(&x.frame->ch_layout, &x.enc->ch_layout);
                // A failed buffer or conversion ends this chunk's frames; whatever samples are
                // left are judged by the check after the loop.
                if (av_frame_get_buffer(x.frame, 0) < 0 ||
                    swr_convert(swr, x.frame->data, frameSize, nullptr, 0) < 0) {
                    break;
                }
                x.frame->pts = samplesOut;
                samplesOut += frameSize;
                avcodec_send_frame(x.enc, x.frame);
                av_frame_unref(x.frame);
                drain();
            }
        }
        avcodec_send_frame(x.enc, nullptr);
        drain();
    }
    swr_free(&swr);
    x.free();
    const double seconds = now() - t0;
    measured(&turn, u0);
    // 499 chunks give 479040 samples, 415 whole frames take 478080 of them, and the 960 left are
    // under one frame, so the turn passes.
    if (samplesOut == 0 || samplesIn - samplesOut >= 1152) { // all but a last part of a frame
        recordbench::refuse(state, "MP3 alone encoded " + std::to_string(samplesOut) + " of " +
                                       std::to_string(samplesIn) + " samples");
        return turn;
    }
    turn.seconds = seconds;
    return turn;
}

} // namespace encbench
