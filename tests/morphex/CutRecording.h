#pragma once
// Cut recordings for the completion's tests: a recording killed as it writes (cut_child), its chunks as
// a reader walks them, the packets libavformat reads from a file, a folder's repair with what it told.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <vector>

#include "MorphexFixture.h"

namespace cutrec {

using fixture::contents;

inline quint32 le32(const QByteArray& b)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline QByteArray bytes32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

struct Chunk
{
    qint64 pos = 0;
    qint64 end = 0; // past its pad byte
    bool data = false;
};

// The chunks of an AVI's movi lists as a reader walks them, up to the last whole one; `torn` says
// where a chunk that runs past the file's end begins (-1: none).
inline std::vector<Chunk> chunksOf(const QString& path, qint64* torn = nullptr)
{
    std::vector<Chunk> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const qint64 size = f.size();
    qint64 pos = 12;
    for (; pos + 12 <= size; pos += 8 + ((le32((f.seek(pos + 4), f.read(4))) + 1) & ~1u)) {
        f.seek(pos);
        if (f.read(4) == "LIST" && (f.seek(pos + 8), f.read(4)) == "movi")
            break;
    }
    pos += 12;
    if (torn)
        *torn = -1;
    while (pos + 8 <= size) {
        f.seek(pos);
        const QByteArray tag = f.read(4);
        const quint32 n = le32(f.read(4));
        if (tag == "RIFF" || tag == "LIST") {
            pos += 12;
            continue;
        }
        if (pos + 8 + qint64(n) > size) {
            if (torn)
                *torn = pos;
            break;
        }
        const bool data = tag.endsWith("dc") || tag.endsWith("wb");
        out.push_back(Chunk{pos, pos + 8 + qint64(n) + (n & 1), data});
        pos = out.back().end;
    }
    return out;
}

struct Packet
{
    int stream = 0;
    QByteArray digest;
    bool operator==(const Packet& o) const { return stream == o.stream && digest == o.digest; }
};

// Every packet libavformat reads from the file, as the file stores it (no parser joins or splits); with
// `scanning`, as a reader that ignores the index finds them.
inline mediaprobe::Read<std::vector<Packet>> packetsOf(const QString& path, bool scanning = false)
{
    mediaprobe::Read<std::vector<Packet>> r;
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN | (scanning ? AVFMT_FLAG_IGNIDX : 0);
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        r.error = "cannot open " + path;
        return r;
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        r.value.push_back(
            Packet{pkt->stream_index,
                   QCryptographicHash::hash(
                       QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size),
                       QCryptographicHash::Md5)});
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    r.ok = true;
    return r;
}

// A recording of `frames` MJPEG frames with sound, cut by a kill as it writes (tests/morphex/cut_child).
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
    const QByteArray b = contents(path);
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

inline bool recordAndKill(const QString& path, int frames, int frameBytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/cut_child",
                {path, QString::number(frames), QString::number(frameBytes)});
    if (!child.waitForStarted(10000) || !(child.canReadLine() || child.waitForReadyRead(120000)) ||
        child.readLine().trimmed() != "ready")
        return false;
    child.kill();
    return child.waitForFinished(10000) && child.exitStatus() == QProcess::CrashExit;
}

inline int repairIn(const QString& folder)
{
    int repaired = -1;
    return MX_RepairUnfinished(QFile::encodeName(folder).constData(), &repaired) == MX_OK ? repaired : -1;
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

} // namespace cutrec
