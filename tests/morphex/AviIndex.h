#pragma once
// What a completed AVI says of itself, read by the tests on their own, without the completer: where its
// header fields lie, its index (idx1 of a one-part file; else each stream's ix## chunks, found through the
// super index in its header) and whether the fields a stop writes (the first part's RIFF and movi sizes,
// the frame counts, the stream lengths) agree with what that index names.
#include <QString>

#include <cstring>
#include <vector>

#include "CutRecording.h"

namespace aviindex {

using cutrec::View;

struct Entry
{
    qint64 pos = 0; // the chunk header
    quint32 size = 0;
    bool key = false;
    char tag[4] = {};

    bool operator==(const Entry& o) const
    {
        return pos == o.pos && size == o.size && key == o.key && memcmp(tag, o.tag, 4) == 0;
    }
};

inline QString describe(const Entry& e)
{
    return QString("%1 at %2, %3 bytes%4")
        .arg(QString::fromLatin1(QByteArray(e.tag, 4).toPercentEncoding()))
        .arg(e.pos)
        .arg(e.size)
        .arg(e.key ? ", key" : "");
}

// Where the header's fields lie (data offsets: past the chunk's 8-byte header); -1 where there is none.
struct Header
{
    qint64 movi = -1;               // the first part's LIST movi
    qint64 avih = -1;               // avih's data
    std::vector<qint64> strh;       // each stream's strh data
    std::vector<QByteArray> tags;   // each stream's chunk id: "00dc", "01wb"
    std::vector<quint16> formats;   // each sound stream's format tag (0x55: MPEG layer 3), 0 for video
    std::vector<qint64> superIndex; // each stream's 'indx' chunk; -1 while its slot is JUNK
    qint64 dmlh = -1;               // the dmlh data of a LIST odml (a JUNK slot: -1)
    QString error;
};

inline Header headerOf(const View& v)
{
    Header h;
    qint64 pos = 12;
    while (pos + 12 <= v.size && h.movi < 0) {
        const qint64 size = v.u32(pos + 4);
        const qint64 next = pos + 8 + size + (size & 1);
        if (v.has(pos, "LIST") && v.has(pos + 8, "movi")) {
            h.movi = pos;
            break;
        }
        if (v.has(pos, "LIST") && (v.has(pos + 8, "hdrl") || v.has(pos + 8, "strl"))) {
            pos += 12;
            continue;
        }
        if (v.has(pos, "LIST") && v.has(pos + 8, "odml") && v.has(pos + 12, "dmlh"))
            h.dmlh = pos + 20;
        if (v.has(pos, "avih"))
            h.avih = pos + 8;
        if (v.has(pos, "strh")) {
            const int n = int(h.strh.size());
            h.strh.push_back(pos + 8);
            h.superIndex.push_back(-1);
            h.tags.push_back(QByteArray(1, char('0' + n / 10)) + char('0' + n % 10) +
                             (v.has(pos + 8, "vids") ? "dc" : "wb"));
        }
        if (v.has(pos, "strf") && !h.strh.empty())
            h.formats.push_back(v.has(h.strh.back(), "auds") ? quint16(v.u32(pos + 8)) : 0);
        if (v.has(pos, "indx") && !h.superIndex.empty())
            h.superIndex.back() = pos;
        pos = next;
    }
    if (h.movi < 0 || h.avih < 0 || h.strh.empty() || h.formats.size() != h.strh.size())
        h.error = "the header is not an AVI's";
    return h;
}

// The completed file's index, each stream's entries in order.
struct Index
{
    int parts = 0;
    std::vector<std::vector<Entry>> streams;
    qint64 idx1 = -1; // a one-part file's idx1
    QString error;
};

inline int streamOf(const Header& h, const char* tag)
{
    for (size_t i = 0; i < h.tags.size(); ++i) {
        if (memcmp(h.tags[i].constData(), tag, 3) == 0 &&
            (tag[3] == h.tags[i][3] || (tag[2] == 'd' && (tag[3] == 'c' || tag[3] == 'b'))))
            return int(i);
    }
    return -1;
}

inline Index indexOf(const View& v, const Header& h)
{
    Index x;
    x.streams.resize(h.strh.size());
    if (!h.error.isEmpty()) {
        x.error = h.error;
        return x;
    }
    for (size_t st = 0; st < h.superIndex.size(); ++st) {
        const qint64 slot = h.superIndex[st];
        if (slot < 0)
            continue;
        const quint32 used = v.u32(slot + 12);
        x.parts = std::max(x.parts, int(used));
        for (quint32 i = 0; i < used; ++i) {
            const qint64 ix = qint64(v.u32(slot + 32 + 16 * i)) | qint64(v.u32(slot + 36 + 16 * i)) << 32;
            const qint64 n = v.u32(ix + 12);
            if (ix < 0 || ix + 32 + 8 * n > v.size || !v.has(ix + 16, h.tags[st].constData())) {
                x.error = QString("the ix## chunk at %1 cannot be read").arg(ix);
                return x;
            }
            const qint64 base = qint64(v.u32(ix + 20)) | qint64(v.u32(ix + 24)) << 32;
            for (qint64 k = 0; k < n; ++k) {
                const quint32 size = v.u32(ix + 36 + 8 * k);
                Entry e;
                e.pos = base + v.u32(ix + 32 + 8 * k) - 8;
                e.size = size & 0x7FFFFFFFu;
                e.key = !(size & 0x80000000u);
                memcpy(e.tag, v.data + ix + 16, 4);
                x.streams[st].push_back(e);
            }
        }
    }
    if (x.parts > 0)
        return x;
    x.parts = 1;
    x.idx1 = h.movi + 8 + qint64(v.u32(h.movi + 4));
    const qint64 n = v.u32(x.idx1 + 4);
    if (!v.has(x.idx1, "idx1") || x.idx1 + 8 + n > v.size) {
        x.error = QString("no idx1 after the movi list (ending at %1)").arg(x.idx1);
        return x;
    }
    for (qint64 at = x.idx1 + 8; at + 16 <= x.idx1 + 8 + n; at += 16) {
        Entry e;
        memcpy(e.tag, v.data + at, 4);
        e.key = v.u32(at + 4) & 0x10;
        e.pos = h.movi + 8 + v.u32(at + 8);
        e.size = v.u32(at + 12);
        const int st = streamOf(h, e.tag);
        if (st < 0) {
            x.error = QString("idx1 names '%1', the id of no stream")
                          .arg(QString::fromLatin1(QByteArray(e.tag, 4).toPercentEncoding()));
            return x;
        }
        x.streams[size_t(st)].push_back(e);
    }
    return x;
}

// Where the header fields a stop writes disagree with the index (empty when they agree): a one-part
// file's RIFF size reaches past its idx1, which ends the file, and its movi list up to idx1; avih's frame
// count is the first part's video entries, dmlh's every part's and their MPEG audio frames; a stream's
// length counts its entries, or its bytes in samples where its strh gives a sample size.
inline QString fieldsDisagree(const View& v, const Header& h, const Index& x)
{
    const auto field = [](const char* what, quint32 found, quint64 want) {
        return found == want ? QString()
                             : QString("%1 reads %2, the index makes it %3").arg(what).arg(found).arg(want);
    };
    QString why;
    const auto check = [&why](const QString& s) {
        if (why.isEmpty())
            why = s;
    };
    quint64 firstPartVideo = 0;
    for (const Entry& e : x.streams[0])
        firstPartVideo += x.parts == 1 || e.pos < 8 + qint64(v.u32(4)) ? 1 : 0;
    if (x.parts == 1) {
        const qint64 end = x.idx1 + 8 + v.u32(x.idx1 + 4);
        check(field("the RIFF size", v.u32(4), quint64(end - 8)));
        check(field("the movi size", v.u32(h.movi + 4), quint64(x.idx1 - h.movi - 8)));
        if (end != v.size)
            check(QString("the file ends at %1, its idx1 at %2").arg(v.size).arg(end));
    }
    check(field("avih's frame count", v.u32(h.avih + 16), firstPartVideo));
    // As libavformat counts them: MPEG audio frames add to the video frames.
    quint64 allFrames = x.streams[0].size();
    for (size_t st = 1; st < h.formats.size(); ++st)
        allFrames += h.formats[st] == 0x55 || h.formats[st] == 0x50 ? x.streams[st].size() : 0;
    if (x.parts > 1 && h.dmlh >= 0)
        check(field("dmlh's frame count", v.u32(h.dmlh), allFrames));
    for (size_t st = 0; st < h.strh.size(); ++st) {
        const quint32 sampleSize = v.u32(h.strh[st] + 44);
        quint64 bytes = 0;
        for (const Entry& e : x.streams[st])
            bytes += e.size;
        check(field(qPrintable(QString("stream %1's length").arg(st)), v.u32(h.strh[st] + 32),
                    sampleSize ? bytes / sampleSize : quint64(x.streams[st].size())));
    }
    return why;
}

} // namespace aviindex
