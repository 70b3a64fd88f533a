#pragma once
// The seeded search's recording and its damaged copies (tst_completersearch): a recording cut by a kill,
// read in place, and a damaged copy D of it kept as pieces of its bytes, which knows where each of the
// recording's bytes lies in it and which of its spans are damage.
#include <QFile>
#include <QString>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "CutRecording.h"

namespace completersearch {

using namespace cutrec;

using Span = std::pair<qint64, qint64>; // [first, second)

bool overlaps(const Span& s, qint64 from, qint64 to)
{
    return s.first < to && from < s.second;
}

// ---- The recording every case starts from

struct Stream
{
    char tag[4] = {}; // its data chunks' id
};

// A recording cut by a kill (C), with a torn chunk after its last whole one, read in place.
struct Source
{
    QString path;
    std::unique_ptr<QFile> file;
    View c;
    qint64 movi = -1;                 // the first LIST movi
    std::vector<Chunk> chunks;        // in the movi lists: data, ix##, idx1
    Chunk torn;                       // the torn last chunk (pos < 0: none)
    std::vector<Span> elements;       // every element of the movi area: chunks, part and list headers
    std::vector<Span> headerElements; // what header damage hits: the header's chunks and list headers
    std::vector<Span> rewritten;      // header fields a completion rewrites (C offsets)
    std::vector<Stream> streams;
    std::vector<QByteArray> videoDigests; // MJPEG: the frames libavformat decodes
    std::set<QByteArray> chunkDigests;    // one part: every data chunk's bytes
    bool twoParts = false;
    bool h264 = false;
    qint64 lastPart = -1; // two parts: the last RIFF header

    qint64 firstChunk() const { return movi + 12; }
    int streamOf(const char* tag) const
    {
        for (size_t i = 0; i < streams.size(); ++i) {
            if (memcmp(streams[i].tag, tag, 4) == 0)
                return int(i);
        }
        return -1;
    }
};

// The header's elements, from byte 12 up to the movi list, stepping into hdrl and strl.
void readHeader(Source& s)
{
    const View& c = s.c;
    s.rewritten.push_back({4, 8});
    s.headerElements.push_back({0, 12});
    qint64 pos = 12;
    while (pos + 12 <= c.size && pos < s.movi) {
        const qint64 size = c.u32(pos + 4);
        const qint64 next = pos + 8 + size + (size & 1);
        if (c.has(pos, "LIST") && (c.has(pos + 8, "hdrl") || c.has(pos + 8, "strl"))) {
            s.headerElements.push_back({pos, pos + 12});
            pos += 12;
            continue;
        }
        s.headerElements.push_back({pos, std::min(next, pos + 256)});
        const qint64 data = pos + 8;
        if (c.has(pos, "avih")) {
            s.rewritten.push_back({data + 16, data + 20}); // dwTotalFrames
        } else if (c.has(pos, "strh")) {
            Stream st;
            const int n = int(s.streams.size());
            st.tag[0] = char('0' + n / 10);
            st.tag[1] = char('0' + n % 10);
            memcpy(st.tag + 2, c.has(data, "vids") ? "dc" : "wb", 2);
            s.streams.push_back(st);
            s.rewritten.push_back({data + 32, data + 40}); // dwLength, dwSuggestedBufferSize
        } else if ((c.has(pos, "JUNK") || c.has(pos, "indx")) && size >= 24 && c.data[data] == 4 &&
                   c.data[data + 1] == 0 && c.data[data + 3] == 0) {
            s.rewritten.push_back({pos, pos + 4}); // a super index slot
            s.rewritten.push_back({data, data + size});
        } else if ((c.has(pos, "JUNK") || c.has(pos, "LIST")) && c.has(data, "odml") &&
                   c.has(data + 4, "dmlh")) {
            s.rewritten.push_back({pos, pos + 4});
            s.rewritten.push_back({pos + 20, pos + 24}); // the frames of all parts
        }
        pos = next;
    }
    s.headerElements.push_back({s.movi, s.movi + 12});
    s.rewritten.push_back({s.movi + 4, s.movi + 8});
}

// Records (cut_child, killed), appends a torn copy of the last video chunk as a kill mid-write leaves
// it, and reads the result.
std::unique_ptr<Source> record(const QString& path, const QString& codec, int frames, int frameBytes,
                               QString* error)
{
    if (!recordAndKill(path, frames, frameBytes, codec)) {
        *error = "the recording could not be made and killed";
        return nullptr;
    }
    const std::vector<Chunk> whole = chunksOf(path);
    auto last = std::find_if(whole.rbegin(), whole.rend(), [](const Chunk& k) { return k.tag[2] == 'd'; });
    if (whole.size() < 20 || last == whole.rend()) {
        *error = QString("the cut recording holds %1 chunks").arg(whole.size());
        return nullptr;
    }
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite) || !f.resize(whole.back().end) || !f.seek(whole.back().end)) {
            *error = "the cut recording cannot be written";
            return nullptr;
        }
        f.seek(last->pos);
        const QByteArray head = f.read(8 + last->size / 2);
        f.seek(whole.back().end);
        f.write(head);
    }
    auto s = std::make_unique<Source>();
    s->h264 = codec == "h264";
    s->path = path;
    s->file = std::make_unique<QFile>(path);
    const uchar* mapped = s->file->open(QIODevice::ReadOnly) ? s->file->map(0, s->file->size()) : nullptr;
    if (!mapped) {
        *error = "the cut recording cannot be read";
        return nullptr;
    }
    s->c = View{mapped, s->file->size()};
    s->movi = moviListOf(s->c);
    qint64 torn = -1;
    s->chunks = chunksOf(s->c, &torn);
    s->torn.pos = torn;
    if (torn >= 0) {
        memcpy(s->torn.tag, s->c.data + torn, 4);
        s->torn.size = s->c.u32(torn + 4);
        s->torn.end = s->c.size;
    }
    readHeader(*s);
    // The movi area's elements: the chunks, the part and list headers between them, the torn chunk.
    qint64 at = s->firstChunk();
    for (const Chunk& k : s->chunks) {
        if (k.pos > at) {
            s->elements.push_back({at, k.pos});
            s->twoParts = s->twoParts || s->c.has(at, "RIFF");
            if (s->c.has(at, "RIFF"))
                s->lastPart = at;
            for (qint64 riff = at; riff + 24 <= k.pos; riff += 12) {
                if (s->c.has(riff, "RIFF")) {
                    s->rewritten.push_back({riff + 4, riff + 8});
                    s->rewritten.push_back({riff + 16, riff + 20});
                }
            }
        }
        s->elements.push_back({k.pos, k.end});
        at = k.end;
        if (k.data && codec == "mjpeg" && k.tag[2] == 'd')
            s->videoDigests.push_back(md5(s->c.data + k.pos + 8, k.size));
        if (k.data && !frameBytes)
            s->chunkDigests.insert(md5(s->c.data + k.pos + 8, k.size));
    }
    if (torn >= 0)
        s->elements.push_back({torn, s->c.size});
    if (s->movi < 0 || s->streams.size() != 2 || s->torn.pos < 0) {
        *error = "the cut recording is not laid out as expected";
        return nullptr;
    }
    return s;
}

// ---- A damaged copy

// D as pieces: runs of C's bytes (some written over in place, which keeps where they lie) and bytes
// inserted, with the damaged spans in D's offsets.
class DamagedCopy
{
public:
    explicit DamagedCopy(const Source& s) : m_c(s.c) { m_pieces.push_back(Piece{0, {}, m_c.size}); }

    qint64 size() const
    {
        qint64 n = 0;
        for (const Piece& p : m_pieces)
            n += p.length;
        return n;
    }
    bool damaged() const { return !m_damage.empty(); }
    const std::vector<Span>& damage() const { return m_damage; }

    // Where C's bytes [from, to) lie in D, all of them in order and nothing between them; -1 when they
    // do not (bytes deleted or inserted among them).
    qint64 wholeAt(qint64 from, qint64 to) const
    {
        qint64 d = 0;
        for (size_t i = 0; i < m_pieces.size(); d += m_pieces[i++].length) {
            const Piece& p = m_pieces[i];
            if (p.origin < 0 || from < p.origin || from >= p.origin + p.length)
                continue;
            qint64 reached = p.origin + p.length;
            for (size_t j = i + 1; reached < to && j < m_pieces.size() && m_pieces[j].origin == reached; ++j)
                reached += m_pieces[j].length;
            return reached >= to ? d + (from - p.origin) : -1;
        }
        return -1;
    }
    bool anyDamaged(qint64 from, qint64 to) const
    {
        return std::any_of(m_damage.begin(), m_damage.end(),
                           [&](const Span& s) { return overlaps(s, from, to); });
    }
    bool allDamaged(qint64 from, qint64 to) const
    {
        return std::any_of(m_damage.begin(), m_damage.end(),
                           [&](const Span& s) { return s.first <= from && to <= s.second; });
    }

    // Hands the spans of C's bytes that lie in D's [from, to) to `take(cFrom, cTo)`, damaged or not
    // (bytes written over in place keep where they lie); inserted bytes are none of C's.
    template <typename Take> void origins(qint64 from, qint64 to, Take take) const
    {
        qint64 d = 0;
        for (const Piece& p : m_pieces) {
            const qint64 a = std::max(from, d);
            const qint64 b = std::min(to, d + p.length);
            if (a < b && p.origin >= 0)
                take(p.origin + (a - d), p.origin + (b - d));
            d += p.length;
        }
    }

    // Hands D's bytes in [from, to) to `take(at, bytes, n)` piece by piece.
    template <typename Take> void visit(qint64 from, qint64 to, Take take) const
    {
        qint64 d = 0;
        for (const Piece& p : m_pieces) {
            const qint64 a = std::max(from, d);
            const qint64 b = std::min(to, d + p.length);
            if (a < b)
                take(a, p.bytes(m_c) + (a - d), b - a);
            d += p.length;
        }
    }
    QByteArray read(qint64 at, qint64 n) const
    {
        QByteArray out;
        visit(at, at + n, [&](qint64, const uchar* p, qint64 k) {
            out.append(reinterpret_cast<const char*>(p), int(k));
        });
        return out;
    }
    bool write(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        bool ok = true;
        visit(0, size(), [&](qint64, const uchar* p, qint64 n) {
            ok = ok && f.write(reinterpret_cast<const char*>(p), n) == n;
        });
        return ok;
    }

    // Bytes written over D's own, in place; with `changed` only the bytes that differ count as damage.
    void overwrite(qint64 at, const QByteArray& bytes, bool changed = false)
    {
        const qint64 n = std::min<qint64>(bytes.size(), size() - at);
        if (n <= 0)
            return;
        const QByteArray before = read(at, n);
        const size_t i = split(at);
        const size_t j = split(at + n);
        qint64 k = 0;
        for (size_t x = i; x < j; ++x) {
            m_pieces[x].content = bytes.mid(int(k), int(m_pieces[x].length));
            k += m_pieces[x].length;
        }
        if (!changed)
            mark(at, at + n);
        for (k = 0; changed && k < n; ++k) {
            if (before[int(k)] != bytes[int(k)])
                mark(at + k, at + k + 1);
        }
    }
    void insert(qint64 at, const QByteArray& bytes)
    {
        const qint64 n = bytes.size();
        const size_t i = split(at);
        m_pieces.insert(m_pieces.begin() + long(i), Piece{-1, bytes, n});
        for (Span& s : m_damage) {
            if (s.first >= at)
                s.first += n;
            if (s.second > at)
                s.second += n;
        }
        mark(at, at + n);
    }
    // Deletes [at, at + n): what is left of each element of C the deletion cut through is damage.
    void remove(qint64 at, qint64 n, const std::vector<Span>& elements)
    {
        n = std::min(n, size() - at);
        const size_t i = split(at);
        const size_t j = split(at + n);
        std::vector<Span> gone; // C's bytes deleted
        for (size_t x = i; x < j; ++x) {
            if (m_pieces[x].origin >= 0)
                gone.push_back({m_pieces[x].origin, m_pieces[x].origin + m_pieces[x].length});
        }
        m_pieces.erase(m_pieces.begin() + long(i), m_pieces.begin() + long(j));
        const auto moved = [&](qint64 p) { return p < at ? p : p < at + n ? at : p - n; };
        std::vector<Span> kept;
        for (const Span& s : m_damage) {
            if (moved(s.first) < moved(s.second))
                kept.push_back({moved(s.first), moved(s.second)});
        }
        m_damage = kept;
        for (const Span& e : elements) {
            if (std::none_of(gone.begin(), gone.end(),
                             [&](const Span& g) { return overlaps(g, e.first, e.second); }))
                continue;
            qint64 d = 0;
            for (const Piece& p : m_pieces) {
                const qint64 a = std::max(e.first, p.origin);
                const qint64 b = std::min(e.second, p.origin + p.length);
                if (p.origin >= 0 && a < b)
                    mark(d + a - p.origin, d + b - p.origin);
                d += p.length;
            }
        }
    }
    void truncate(qint64 n)
    {
        const size_t i = split(n);
        m_pieces.erase(m_pieces.begin() + long(i), m_pieces.end());
        std::vector<Span> kept;
        for (const Span& s : m_damage) {
            if (s.first < n)
                kept.push_back({s.first, std::min(s.second, n)});
        }
        m_damage = kept;
    }

private:
    struct Piece
    {
        qint64 origin;      // where its first byte lies in C; -1: inserted
        QByteArray content; // its bytes when they are not C's
        qint64 length;
        const uchar* bytes(const View& c) const
        {
            return content.isEmpty() ? c.data + origin : reinterpret_cast<const uchar*>(content.constData());
        }
    };

    // The index of the piece that begins at `at`, splitting the one it falls in.
    size_t split(qint64 at)
    {
        qint64 d = 0;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            Piece& p = m_pieces[i];
            if (at == d)
                return i;
            if (at < d + p.length) {
                const qint64 k = at - d;
                Piece tail{p.origin >= 0 ? p.origin + k : -1, p.content.mid(int(k)), p.length - k};
                p.length = k;
                p.content.truncate(int(k));
                m_pieces.insert(m_pieces.begin() + long(i) + 1, tail);
                return i + 1;
            }
            d += p.length;
        }
        return m_pieces.size();
    }
    void mark(qint64 from, qint64 to)
    {
        m_damage.push_back({from, to});
        std::sort(m_damage.begin(), m_damage.end());
        std::vector<Span> merged;
        for (const Span& s : m_damage) {
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        m_damage = merged;
    }

    View m_c;
    std::vector<Piece> m_pieces;
    std::vector<Span> m_damage;
};

} // namespace completersearch
