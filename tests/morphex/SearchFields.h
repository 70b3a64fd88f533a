#pragma once
// The seeded search's rules on a completion's own numbers (tst_completersearch), each computed from the
// recording's chunks and the damage done, not from a completion of a clean copy: the header fields it
// rewrites, the ids and key flags its index gives, and the damaged bytes the repair tells as skipped
// (a frame was left out with them) and as kept (none was).
#include <QString>
#include <QStringList>

#include <map>
#include <set>

#include "AviIndex.h"
#include "SearchSource.h"

namespace completersearch {

// An H.264 access unit is a key frame when the first slice in its first 64 KiB is an IDR's.
inline bool h264Key(const uchar* p, qint64 n)
{
    n = std::min<qint64>(n, 64 << 10);
    for (qint64 i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const int type = p[i + 3] & 0x1f;
        if (type >= 1 && type <= 5)
            return type == 5;
    }
    return false;
}

// The header fields agree with the completed file's index (AviIndex.h); past one part, the RIFF parts
// follow each other to the file's end, and each later part's movi list runs to the part's end.
inline QString headerFieldsWrong(const View& f, const aviindex::Header& h, const aviindex::Index& x)
{
    QString why = aviindex::fieldsDisagree(f, h, x);
    if (!why.isEmpty() || x.parts == 1)
        return why;
    qint64 pos = 0;
    for (int part = 0; pos + 24 <= f.size && f.has(pos, "RIFF"); ++part) {
        const qint64 end = pos + 8 + qint64(f.u32(pos + 4));
        if (part > 0 && !(f.has(pos + 12, "LIST") && pos + 20 + qint64(f.u32(pos + 16)) == end))
            return QString("the movi list of the part at %1 does not run to its end").arg(pos);
        pos = end;
    }
    return pos == f.size ? QString()
                         : QString("the RIFF parts end at %1, the file at %2").arg(pos).arg(f.size);
}

// Each entry carries its chunk's own id and size; one that names a whole undamaged chunk of the
// recording (`whole`: D offset -> chunk) flags it key as its bytes say (an H.264 frame by its slice,
// any other frame always).
inline QString entriesWrong(const Source& s, const View& f, const aviindex::Index& x,
                            const std::map<qint64, size_t>& whole, const std::set<qint64>& damagedWhole)
{
    for (const std::vector<aviindex::Entry>& entries : x.streams) {
        for (const aviindex::Entry& e : entries) {
            if (e.pos < 0 || e.pos + 8 > f.size || memcmp(f.data + e.pos, e.tag, 4) != 0 ||
                f.u32(e.pos + 4) != e.size)
                return QString("the entry %1 is not the chunk there").arg(aviindex::describe(e));
            const auto k = whole.find(e.pos);
            if (k == whole.end() || damagedWhole.count(e.pos))
                continue;
            const cutrec::Chunk& c = s.chunks[k->second];
            const bool key = s.h264 && c.tag[2] == 'd' ? h264Key(s.c.data + c.pos + 8, c.size) : true;
            if (e.key != key)
                return QString("the entry %1 flags %2 a key frame, its bytes say it is %3")
                    .arg(aviindex::describe(e))
                    .arg(e.key ? "it" : "it not")
                    .arg(key ? "one" : "none");
        }
    }
    return {};
}

// The damaged bytes a completion of one part keeps: every span of its movi list that no indexed chunk
// covers (bytes inserted into a frame push its last bytes into one); the repair tells them all, as
// skipped ("frames may be lost") or as kept ("no frame was lost"). Without a finished part's index to
// count frames against, no span proves it cost none (a few bytes put between frames read as the remnant
// of a frame the damage took whole), so all are told as skipped; the spans that hold a byte of a frame
// of the recording the index leaves out must be.
struct DamageKept
{
    qint64 total = 0;
    qint64 slack = 0;   // the total may be this much less (a pad byte, or not)
    qint64 skipped = 0; // of them, with a frame left out
    QStringList spans;  // the first few, for the report
};

inline DamageKept damageKept(const Source& s, const DamagedCopy& d, const View& f, const aviindex::Header& h,
                             const aviindex::Index& x, const std::map<qint64, size_t>& heads)
{
    std::vector<aviindex::Entry> all;
    for (const std::vector<aviindex::Entry>& entries : x.streams)
        all.insert(all.end(), entries.begin(), entries.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
    // The recording's chunks the index names where they lie: with their own size, or with another (a
    // frame whose size was damaged: given whole or not, past knowing from here).
    std::set<size_t> indexed;
    std::set<size_t> resized;
    for (const aviindex::Entry& e : all) {
        if (const auto k = heads.find(e.pos); k != heads.end())
            (e.size == s.chunks[k->second].size ? indexed : resized).insert(k->second);
    }
    const qint64 tornAt = s.torn.pos >= 0 ? d.wholeAt(s.torn.pos, s.torn.pos + 8) : -1;
    const bool tornIndexed = tornAt >= 0 && std::any_of(all.begin(), all.end(),
                                                        [tornAt](const auto& e) { return e.pos == tornAt; });
    // Whether C's bytes [from, to) hold part of a frame the index leaves out.
    const auto frameLeftOut = [&](qint64 from, qint64 to) {
        if (s.torn.pos >= 0 && !tornIndexed && from < s.torn.end && s.torn.pos < to)
            return true;
        const auto first = std::lower_bound(s.chunks.begin(), s.chunks.end(), from,
                                            [](const cutrec::Chunk& c, qint64 at) { return c.end <= at; });
        for (auto k = first; k != s.chunks.end() && k->pos < to; ++k) {
            const size_t i = size_t(k - s.chunks.begin());
            if (k->data && !indexed.count(i) && !resized.count(i))
                return true;
        }
        return false;
    };
    // Whether D's [from, to) holds the header of a frame left out, undamaged where it was.
    const auto headerLeftOut = [&](qint64 from, qint64 to) {
        for (auto k = heads.lower_bound(from); k != heads.end() && k->first + 8 <= to; ++k) {
            if (!indexed.count(k->second) && !d.anyDamaged(k->first, k->first + 8))
                return true;
        }
        return false;
    };
    DamageKept out;
    // Bytes past D's end are none of its damage (a pad byte the completion put before its index).
    const auto span = [&](qint64 from, qint64 to) {
        to = std::min(to, d.size());
        if (from >= to)
            return;
        bool lost = false;
        d.origins(from, to, [&](qint64 a, qint64 b) { lost = lost || frameLeftOut(a, b); });
        const bool header = lost && headerLeftOut(from, to);
        out.total += to - from;
        out.skipped += lost ? to - from : 0;
        if (out.spans.size() < 4)
            out.spans << QString("%1..%2 %3")
                             .arg(from)
                             .arg(to)
                             .arg(header ? "a header left out"
                                  : lost ? "a frame left out"
                                         : "no frame left out");
    };
    qint64 at = h.movi + 12;
    for (const aviindex::Entry& e : all) {
        span(at, e.pos);
        at = std::max(at, e.pos + 8 + qint64(e.size) + (e.size & 1));
    }
    // The last span ends at the index but for the pad byte a completion puts before an index that would
    // begin at an odd offset: a JUNK chunk over the span says where it ends; a span too short for one
    // leaves that byte open.
    qint64 end = x.idx1;
    if (at + 8 <= end && f.has(at, "JUNK"))
        end = std::min(end, at + 8 + qint64(f.u32(at + 4)));
    else if (at < end && end - at < 9 && (end & 1) == 0 && f.data[end - 1] == 0)
        out.slack = 1;
    // That pad byte alone, over the first byte of a torn chunk a kill left: no damage's.
    if (out.slack && end - at == 1)
        out.total += 1;
    else
        span(at, end);
    return out;
}

} // namespace completersearch
