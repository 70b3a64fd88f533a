#pragma once
// Recordings cut by a kill, and what a reader finds in them: the Morphex tests of the completion of cut
// files share these. A recording is made by tests/morphex/cut_child in a process of its own and killed
// as it writes; its chunks are walked as a reader without the index walks them, and its packets read
// through libavformat as the file stores them.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "MorphexFixture.h"
#include "morphex/MorphexTestControl.h"

namespace cutrec {

// The test control as a completion test starts: no fault, reads at full speed, no journal of a repair's
// reads and writes.
inline void resetRepairControl()
{
    morphex::test::Reset();
    morphex::test::SlowRepairReads(0);
    morphex::test::ClearRepairIo();
}

inline quint32 le32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint32 le32(const QByteArray& b)
{
    return le32(reinterpret_cast<const uchar*>(b.constData()));
}

inline QByteArray bytes32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// Bytes of a file or a buffer, read in place.
struct View
{
    const uchar* data = nullptr;
    qint64 size = 0;

    bool has(qint64 at, const char* tag) const
    {
        return at >= 0 && at + 4 <= size && memcmp(data + at, tag, 4) == 0;
    }
    quint32 u32(qint64 at) const { return at >= 0 && at + 4 <= size ? le32(data + at) : 0; }
};

struct Chunk
{
    qint64 pos = 0;
    qint64 end = 0; // past its pad byte
    bool data = false;
    char tag[4] = {};
    quint32 size = 0;
};

// Where the first movi list's header lies, by the sizes of the elements before it; -1 when the bytes
// end before it.
inline qint64 moviListOf(const View& v)
{
    for (qint64 pos = 12; pos + 12 <= v.size; pos += 8 + ((qint64(v.u32(pos + 4)) + 1) & ~qint64(1))) {
        if (v.has(pos, "LIST") && v.has(pos + 8, "movi"))
            return pos;
    }
    return -1;
}

// The chunks of an AVI's movi lists as a reader walks them, up to the last whole one (RIFF and LIST
// headers stepped over); `torn` says where a chunk that runs past the end begins (-1: none).
inline std::vector<Chunk> chunksOf(const View& v, qint64* torn = nullptr)
{
    std::vector<Chunk> out;
    if (torn)
        *torn = -1;
    const qint64 movi = moviListOf(v);
    if (movi < 0)
        return out;
    qint64 pos = movi + 12;
    while (pos + 8 <= v.size) {
        const quint32 n = v.u32(pos + 4);
        if (v.has(pos, "RIFF") || v.has(pos, "LIST")) {
            pos += 12;
            continue;
        }
        if (pos + 8 + qint64(n) > v.size) {
            if (torn)
                *torn = pos;
            break;
        }
        Chunk c;
        c.pos = pos;
        c.size = n;
        c.end = pos + 8 + qint64(n) + (n & 1);
        memcpy(c.tag, v.data + pos, 4);
        c.data = (c.tag[2] == 'd' && c.tag[3] == 'c') || (c.tag[2] == 'w' && c.tag[3] == 'b');
        out.push_back(c);
        pos = c.end;
    }
    return out;
}

inline std::vector<Chunk> chunksOf(const QString& path, qint64* torn = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return {};
    const uchar* mapped = f.map(0, f.size());
    return mapped ? chunksOf(View{mapped, f.size()}, torn) : std::vector<Chunk>();
}

struct Packet
{
    int stream = 0;
    QByteArray digest;
    bool operator==(const Packet& o) const { return stream == o.stream && digest == o.digest; }
};

inline QByteArray md5(const uchar* p, qint64 n)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(p), int(n)),
                                    QCryptographicHash::Md5);
}

// What names a packet: the digest of its bytes, or (cheaper, for files of gigabytes) where it lies in the
// file and its size.
enum class Digest
{
    Bytes,
    Place,
};

// Every packet libavformat reads from the file, as the file stores it (no parser joins or splits);
// with `decode`, the MJPEG video packets among them whose digest it holds are decoded too; with
// `scanning`, as a reader that ignores the index finds them. FFmpeg's errors while it reads fail the
// read.
inline mediaprobe::Read<std::vector<Packet>> packetsOf(const QString& path,
                                                       const std::vector<QByteArray>* decode = nullptr,
                                                       bool scanning = false, Digest digest = Digest::Bytes)
{
    std::lock_guard<std::mutex> lock(mediaprobe::detail::probeLog().reading);
    mediaprobe::detail::takeErrors();
    av_log_set_callback(mediaprobe::detail::collectErrors);
    mediaprobe::Read<std::vector<Packet>> r;
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN | (scanning ? AVFMT_FLAG_IGNIDX : 0);
    const int rc = avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (rc < 0) {
        r.error = "cannot open " + path + ": " + mediaprobe::detail::describe(rc);
        av_log_set_callback(av_log_default_callback);
        return r;
    }
    AVCodecContext* mjpeg = nullptr;
    if (decode) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        mjpeg = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (mjpeg)
            mjpeg->thread_count = 1;
        if (!mjpeg || avcodec_open2(mjpeg, codec, nullptr) < 0)
            r.error = "no MJPEG decoder";
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (r.error.isEmpty() && av_read_frame(fmt, pkt) >= 0) {
        r.value.push_back(Packet{pkt->stream_index, digest == Digest::Place
                                                        ? QByteArray::number(qint64(pkt->pos)) + ":" +
                                                              QByteArray::number(pkt->size)
                                                        : md5(pkt->data, pkt->size)});
        const bool video = fmt->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (mjpeg && video &&
            std::find(decode->begin(), decode->end(), r.value.back().digest) != decode->end()) {
            if (avcodec_send_packet(mjpeg, pkt) < 0 || avcodec_receive_frame(mjpeg, frame) < 0)
                r.error = QString("packet %1 does not decode").arg(r.value.size() - 1);
            av_frame_unref(frame);
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&mjpeg);
    avformat_close_input(&fmt);
    av_log_set_callback(av_log_default_callback);
    const QString logged = mediaprobe::detail::takeErrors();
    if (r.error.isEmpty())
        r.error = logged;
    r.ok = r.error.isEmpty();
    return r;
}

// Annex B access units from libx264 for `count` frames of the fixture's planar pictures, an IDR every
// tenth: one packet of the encoder is one picture. Past 250 frames the first 250 repeat (each run
// starts at an IDR, so the stream stays decodable). Empty when the encoder cannot be had.
inline std::vector<QByteArray> h264Frames(int count)
{
    std::vector<QByteArray> out;
    const int distinct = std::min(count, 250);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = c && picture && packet;
    if (ok) {
        c->width = fixture::kW;
        c->height = fixture::kH;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, fixture::kFps};
        c->framerate = AVRational{fixture::kFps, 1};
        c->gop_size = 10;
        c->max_b_frames = 0;
        c->thread_count = 1;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        picture->format = c->pix_fmt;
        picture->width = fixture::kW;
        picture->height = fixture::kH;
        ok = avcodec_open2(c, codec, nullptr) >= 0 && av_frame_get_buffer(picture, 0) >= 0;
    }
    auto drain = [&] {
        int rc;
        while ((rc = avcodec_receive_packet(c, packet)) >= 0) {
            out.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    };
    for (int i = 0; ok && i < distinct; ++i) {
        ok = av_frame_make_writable(picture) >= 0;
        const QByteArray yuv = fixture::planarFrame(i, false);
        const uchar* plane = reinterpret_cast<const uchar*>(yuv.constData());
        for (int p = 0; ok && p < 3; ++p) {
            const int w = p ? fixture::kW / 2 : fixture::kW;
            const int h = p ? fixture::kH / 2 : fixture::kH;
            for (int row = 0; row < h; ++row)
                memcpy(picture->data[p] + row * picture->linesize[p], plane + row * w, size_t(w));
            plane += w * h;
        }
        picture->pts = i;
        ok = ok && avcodec_send_frame(c, picture) >= 0 && drain();
    }
    ok = ok && avcodec_send_frame(c, nullptr) >= 0 && drain();
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&c);
    if (!ok || out.empty())
        return {};
    for (int i = int(out.size()); i < count; ++i)
        out.push_back(out[size_t(i % distinct)]);
    return out;
}

// A recording of `frames` frames with sound (MJPEG, or "h264": H.264 copied), cut by a kill as it
// writes (tests/morphex/cut_child beside the test program).
inline bool recordAndKill(const QString& path, int frames, int frameBytes, const QString& codec = "mjpeg")
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/cut_child",
                {path, QString::number(frames), QString::number(frameBytes), codec});
    if (!child.waitForStarted(10000) || !(child.canReadLine() || child.waitForReadyRead(120000)) ||
        child.readLine().trimmed() != "ready")
        return false;
    child.kill();
    return child.waitForFinished(10000) && child.exitStatus() == QProcess::CrashExit;
}

// The entries of a one-part file's idx1: id, the chunk's offset in the file, its size.
struct IndexEntry
{
    QByteArray tag;
    qint64 pos = 0;
    quint32 size = 0;
};

inline std::vector<IndexEntry> idx1Of(const QString& path)
{
    std::vector<IndexEntry> out;
    const QByteArray b = fixture::contents(path);
    const int movi = b.indexOf("movi");
    if (movi < 8)
        return out;
    // Past the movi list, whose size the completion wrote.
    const quint32 moviSize = le32(b.mid(movi - 4, 4));
    const qint64 at = movi + qint64(moviSize) + (moviSize & 1);
    if (b.mid(int(at), 4) != "idx1")
        return out;
    const qint64 end = std::min<qint64>(b.size(), at + 8 + le32(b.mid(int(at) + 4, 4)));
    for (qint64 e = at + 8; e + 16 <= end; e += 16)
        out.push_back(
            IndexEntry{b.mid(int(e), 4), movi + le32(b.mid(int(e) + 8, 4)), le32(b.mid(int(e) + 12, 4))});
    return out;
}

// What a repair told of each file.
struct Told
{
    int event;
    qint64 value;
    QString name; // the file's name in the folder
};
using Tellings = std::vector<Told>;

inline void collect(const char* path, int event, int64_t value, void* user)
{
    static_cast<Tellings*>(user)->push_back(
        Told{event, qint64(value), QFileInfo(QString::fromLocal8Bit(path)).fileName()});
}

// Repairs the folder, telling `told`; the number completed, -1 when the repair failed.
inline int repairTelling(const QString& folder, Tellings* told)
{
    int repaired = -1;
    const QByteArray local = QFile::encodeName(folder);
    return MX_RepairUnfinishedEx(local.constData(), nullptr, collect, told, &repaired) == MX_OK ? repaired
                                                                                                : -1;
}

// Whether a repair told of one file's damage as expected: the bytes that cost frames
// (MX_REPAIR_SKIPPED, exactly) and those that cost none (MX_REPAIR_KEPT, when told). Empty when so,
// else what it told.
inline QString toldDamage(const Tellings& told, qint64 skipped, qint64 kept)
{
    qint64 skippedTold = 0;
    qint64 keptTold = -1;
    for (const Told& t : told) {
        if (t.event == MX_REPAIR_SKIPPED)
            skippedTold = t.value;
        if (t.event == MX_REPAIR_KEPT)
            keptTold = t.value;
    }
    if (skippedTold == skipped && (keptTold < 0 || keptTold == kept))
        return QString();
    return QString("told %1 bytes skipped and %2 kept, expected %3 and %4")
        .arg(skippedTold)
        .arg(keptTold)
        .arg(skipped)
        .arg(kept);
}

inline int repairIn(const QString& folder)
{
    int repaired = -1;
    return MX_RepairUnfinished(QFile::encodeName(folder).constData(), &repaired) == MX_OK ? repaired : -1;
}

} // namespace cutrec
