// A seeded search over damaged copies of a real recording cut by a kill: bits flipped, ranges zeroed or
// scrambled, bytes inserted and deleted, chunk sizes and ids changed, header bytes changed, chunks
// duplicated, and cuts on top. Each copy D is completed by a repair of a folder of its own and must come
// out one of three ways: left as it was (and said so), removed (only when it ends before its first
// chunk could start), or completed keeping every whole undamaged chunk of the recording and changing
// no byte of it outside the damage, the header fields and what a kill leaves at the end.
//
//   VISTRO_REPAIRSEARCH_SEED=<n>   the seed (printed at the start; the suite's default is fixed)
//   VISTRO_REPAIRSEARCH_CASE=<i>   only case i of each row (pick the row as QtTest does: function:row)
//   VISTRO_REPAIRSEARCH=large      thousands of cases, and a two-part file past 1 GiB (on a tmpfs)
//   VISTRO_REPAIRSEARCH_KEEP=<dir> keeps the recording and each failing case's D and result there
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "CutRecording.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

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
    bool twoParts = false;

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

// ---- The damage done to a case

enum Kind
{
    Cut,
    BitFlips,
    Zeros,
    Noise,
    Insert,
    Delete,
    Size,
    Id,
    Header,
    Duplicate,
    PartArea, // two-part files: the first part's idx1 and ix## chunks, the new part's headers
    kKinds
};

const char* const kKindNames[kKinds] = {"cut",  "bit flips", "zeros",  "noise",     "insert",   "delete",
                                        "size", "id",        "header", "duplicate", "part area"};

struct Op
{
    Kind kind;
    qint64 at;
    qint64 length;
    QString note;
};

QString describe(const std::vector<Op>& ops)
{
    QStringList parts;
    for (const Op& op : ops) {
        QString s = QString("%1 at %2").arg(kKindNames[op.kind]).arg(op.at);
        if (op.length)
            s += QString(" +%1").arg(op.length);
        if (!op.note.isEmpty())
            s += " (" + op.note + ")";
        parts << s;
    }
    return parts.join("; ");
}

class Damager
{
public:
    Damager(const Source& s, DamagedCopy& d, quint64 seed) : m_s(s), m_d(d), m_rng(seed) {}

    std::vector<Op> run()
    {
        const int kinds = m_s.twoParts ? kKinds : PartArea;
        Kind primary = Kind(pick(0, kinds - 1));
        if (m_s.twoParts && chance(0.4))
            primary = PartArea;
        apply(primary);
        if (primary != Cut && chance(0.25))
            apply(Kind(pick(1, kinds - 1)));
        if (primary != Cut && chance(0.3))
            apply(Cut);
        return m_ops;
    }

private:
    qint64 pick(qint64 from, qint64 to) { return std::uniform_int_distribution<qint64>(from, to)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    // 1 B to 64 KiB, as many short lengths as long ones.
    qint64 length()
    {
        return qint64(std::exp(std::uniform_real_distribution<double>(0, std::log(65536.0))(m_rng)));
    }
    QByteArray noise(qint64 n)
    {
        QByteArray b(int(n), '\0');
        for (char& c : b)
            c = char(pick(0, 255));
        return b;
    }
    // A data chunk of C that lies whole in D, and where; null when none was found.
    const Chunk* chunk(qint64* at)
    {
        for (int tries = 0; tries < 20; ++tries) {
            const Chunk& k = m_s.chunks[size_t(pick(0, qint64(m_s.chunks.size()) - 1))];
            const qint64 found = k.data ? m_d.wholeAt(k.pos, k.end) : -1;
            if (found >= 0 && found + 8 <= m_d.size()) {
                *at = found;
                return &k;
            }
        }
        return nullptr;
    }
    // A byte of D changed in place by `mask` (not 0).
    void flip(qint64 at, int mask)
    {
        QByteArray b = m_d.read(at, 1);
        b[0] = char(b[0] ^ char(mask));
        m_d.overwrite(at, b);
    }
    // An offset in D's movi area: near a chunk header half of the time.
    qint64 where()
    {
        qint64 at = 0;
        const qint64 first = std::min(m_s.firstChunk(), m_d.size() - 1);
        if (chance(0.5) && chunk(&at))
            return std::clamp<qint64>(at + pick(-4, 12), first, m_d.size() - 1);
        return pick(first, m_d.size() - 1);
    }

    void apply(Kind kind)
    {
        if (m_d.size() <= m_s.firstChunk() + 8 && kind != Cut && kind != Header)
            kind = Header;
        Op op{kind, 0, 0, {}};
        switch (kind) {
        case Cut: {
            const double mode = std::uniform_real_distribution<double>(0, 1)(m_rng);
            qint64 at = 0;
            if (mode < 0.2)
                op.at = pick(0, std::min(m_d.size(), m_s.firstChunk() + 24));
            else if (mode < 0.5 && chunk(&at))
                op.at = std::min(m_d.size(), at + pick(0, 16));
            else
                op.at = pick(m_s.firstChunk(), m_d.size());
            m_d.truncate(op.at);
            break;
        }
        case BitFlips:
            for (qint64 i = pick(1, 8); i > 0; --i) {
                const qint64 at = where();
                const int bit = int(pick(0, 7));
                flip(at, 1 << bit);
                m_ops.push_back(Op{kind, at, 0, QString("bit %1").arg(bit)});
            }
            return;
        case Zeros:
        case Noise:
            op.at = where();
            op.length = std::min(length(), m_d.size() - op.at);
            m_d.overwrite(op.at, kind == Zeros ? QByteArray(int(op.length), '\0') : noise(op.length));
            break;
        case Insert: {
            op.at = where();
            op.length = length();
            QByteArray bytes = noise(op.length);
            if (op.length >= 16 && chance(0.2)) { // a chunk of the file's own, whole inside the bytes
                const quint32 n = quint32(op.length - 8) & ~1u;
                bytes.replace(0, 8, QByteArray(m_s.streams[size_t(pick(0, 1))].tag, 4) + bytes32(n));
                op.note = "a whole chunk in it";
            }
            m_d.insert(op.at, bytes);
            break;
        }
        case Delete:
            op.at = where();
            op.length = std::min(length(), m_d.size() - op.at);
            m_d.remove(op.at, op.length, m_s.elements);
            break;
        case Size: {
            const Chunk* k = chunk(&op.at);
            if (!k)
                return;
            const quint32 was = k->size;
            quint32 now = was;
            switch (pick(0, 4)) {
            case 0:
            case 1:
                now = was + quint32(pick(1, 7));
                break;
            case 2:
                now = was - quint32(std::min<qint64>(was, pick(1, 7)));
                break;
            case 3:
                now = was + quint32(pick(4096, 1 << 20));
                break;
            default:
                now = quint32(pick(0, 0xFFFFFFFFLL));
                break;
            }
            op.note = QString("%1 -> %2").arg(was).arg(now);
            m_d.overwrite(op.at + 4, bytes32(now), true);
            break;
        }
        case Id: {
            const Chunk* k = chunk(&op.at);
            if (!k)
                return;
            // Never the other stream's own id: no walk of the headers can tell that from a chunk of it.
            const QByteArray was(k->tag, 4);
            const bool video = k->tag[2] == 'd';
            QByteArray now = video ? QByteArrayList{"01dc", "00wb", "02wb", "02dc"}[int(pick(0, 3))]
                                   : QByteArrayList{"00wb", "02wb", "01dc", "01db"}[int(pick(0, 3))];
            while (chance(0.3) || (now != was && m_s.streamOf(now.constData()) >= 0)) {
                now = was;
                const int b = int(pick(0, 3));
                now[b] = char(now[b] ^ char(pick(1, 255)));
            }
            op.note = QString::fromLatin1(was.toHex(' ') + " -> " + now.toHex(' '));
            m_d.overwrite(op.at, now, true);
            break;
        }
        case Header: {
            const Span e = m_s.headerElements[size_t(pick(0, qint64(m_s.headerElements.size()) - 1))];
            for (qint64 i = pick(1, 4); i > 0; --i) {
                const qint64 at = pick(e.first, e.second - 1);
                if (at >= m_d.size())
                    continue;
                flip(at, int(pick(1, 255)));
                m_ops.push_back(Op{kind, at, 0, QString("element at %1").arg(e.first)});
            }
            return;
        }
        case Duplicate: {
            const Chunk* k = chunk(&op.at);
            if (!k)
                return;
            const QByteArray copy = m_d.read(op.at, k->end - k->pos);
            qint64 to = op.at + copy.size();
            qint64 elsewhere = -1;
            if (chance(0.4) && chunk(&elsewhere))
                to = elsewhere;
            op.note = QString("%1 bytes of the chunk at %2").arg(copy.size()).arg(op.at);
            op.at = to;
            op.length = copy.size();
            m_d.insert(op.at, copy);
            break;
        }
        case PartArea: {
            // Around the first part's index chunks and the second part's headers.
            std::vector<Span> targets;
            for (const Span& e : m_s.elements) {
                if (m_s.c.has(e.first, "idx1") || m_s.c.has(e.first, "ix00") || m_s.c.has(e.first, "ix01") ||
                    m_s.c.has(e.first, "RIFF"))
                    targets.push_back(e);
            }
            if (targets.empty())
                return;
            const Span e = targets[size_t(pick(0, qint64(targets.size()) - 1))];
            const qint64 d = m_d.wholeAt(e.first, e.first + 1);
            if (d < 0)
                return;
            op.at = std::clamp<qint64>(d + pick(-8, 64), 0, m_d.size() - 1);
            op.length = pick(1, 32);
            switch (pick(0, 4)) {
            case 0:
                op.note = "zeros";
                m_d.overwrite(op.at, QByteArray(int(op.length), '\0'));
                break;
            case 1:
                op.note = "noise";
                m_d.overwrite(op.at, noise(op.length));
                break;
            case 2:
                op.note = "inserted";
                m_d.insert(op.at, noise(op.length));
                break;
            case 3:
                op.note = "deleted";
                m_d.remove(op.at, op.length, m_s.elements);
                break;
            default:
                op.note = "a bit flipped";
                op.length = 0;
                flip(op.at, 1 << pick(0, 7));
                break;
            }
            break;
        }
        case kKinds:
            return;
        }
        m_ops.push_back(op);
    }

    const Source& m_s;
    DamagedCopy& m_d;
    std::mt19937_64 m_rng;
    std::vector<Op> m_ops;
};

// ---- What the repair made of D, and the rules it must meet

struct Violation
{
    QString rule;
    qint64 at = -1;
    QString what;
};

struct Events
{
    std::vector<std::pair<int, qint64>> told;
    bool has(int event) const
    {
        return std::any_of(told.begin(), told.end(), [event](const auto& e) { return e.first == event; });
    }
    static void onEvent(const char*, int event, int64_t value, void* user)
    {
        static_cast<Events*>(user)->told.push_back({event, value});
    }
};

struct Entry
{
    qint64 pos; // the chunk header in the completed file (D's offsets)
    quint32 size;
    char tag[4];
};

// Two ids of one stream and kind: a video chunk's may end in "dc" or "db".
bool sameStream(const char* a, const char* b)
{
    return memcmp(a, b, 3) == 0 &&
           (a[3] == b[3] || (a[2] == 'd' && (a[3] == 'c' || a[3] == 'b') && (b[3] == 'c' || b[3] == 'b')));
}

// The completed file's index: the entries of each stream in order, where it begins (everything D held
// from there on was dropped or overwritten) and its bytes.
struct Index
{
    std::vector<std::vector<Entry>> streams;
    qint64 at = -1;
    qint64 bytes = 0;
    QString error;
};

Index indexOf(const View& f, const Source& s)
{
    Index x;
    x.streams.resize(s.streams.size());
    const qint64 movi = moviListOf(f);
    if (movi < 0) {
        x.error = "no movi list";
        return x;
    }
    // Parts, as a reader finds them: a super index slot that names any.
    const bool parts = std::any_of(s.rewritten.begin(), s.rewritten.end(), [&](const Span& r) {
        return f.has(r.first, "indx") && f.u32(r.first + 12) > 0;
    });
    if (!parts) {
        // One part: idx1 right after the movi list, offsets from its 'movi'.
        x.at = movi + 8 + qint64(f.u32(movi + 4));
        const qint64 n = f.u32(x.at + 4);
        if (!f.has(x.at, "idx1") || x.at + 8 + n > f.size) {
            x.error = QString("no idx1 after the movi list (ending at %1)").arg(x.at);
            return x;
        }
        x.bytes = 8 + n;
        for (qint64 e = x.at + 8; e + 16 <= x.at + 8 + n; e += 16) {
            Entry entry{movi + 8 + qint64(f.u32(e + 8)), f.u32(e + 12), {}};
            memcpy(entry.tag, f.data + e, 4);
            const int stream = s.streamOf(entry.tag);
            if (stream < 0) {
                x.error = QString("idx1 names '%1', the id of no stream of the recording")
                              .arg(QString::fromLatin1(QByteArray(entry.tag, 4).toPercentEncoding()));
                x.at = e;
                return x;
            }
            x.streams[size_t(stream)].push_back(entry);
        }
        return x;
    }
    // Parts: each stream's super index names its ix## chunks; the last part's begin the index.
    qint64 lastAt = -1;
    for (size_t st = 0; st < s.streams.size(); ++st) {
        qint64 slot = -1;
        for (const Span& r : s.rewritten) {
            if (f.has(r.first, "indx") && f.has(r.first + 16, s.streams[st].tag))
                slot = r.first;
        }
        if (slot < 0) {
            x.error = QString("no super index for stream %1").arg(st);
            return x;
        }
        const quint32 used = f.u32(slot + 12);
        qint64 last = -1;
        for (quint32 i = 0; i < used; ++i) {
            const qint64 ix = qint64(f.u32(slot + 32 + 16 * i)) | qint64(f.u32(slot + 36 + 16 * i)) << 32;
            const qint64 n = f.u32(ix + 12);
            if (ix + 32 + 8 * n > f.size || !f.has(ix + 16, s.streams[st].tag)) {
                x.error = QString("the ix## chunk at %1 cannot be read").arg(ix);
                return x;
            }
            const qint64 base = qint64(f.u32(ix + 20)) | qint64(f.u32(ix + 24)) << 32;
            for (qint64 k = 0; k < n; ++k) {
                Entry entry{base + f.u32(ix + 32 + 8 * k) - 8, f.u32(ix + 36 + 8 * k) & 0x7FFFFFFFu, {}};
                memcpy(entry.tag, s.streams[st].tag, 4);
                x.streams[st].push_back(entry);
            }
            last = ix;
        }
        if (last >= 0 && (lastAt < 0 || last < lastAt))
            lastAt = last;
        if (last >= 0)
            x.bytes += 8 + qint64(f.u32(last + 4));
    }
    x.at = lastAt;
    if (x.at < 0)
        x.error = "the super indexes name no part";
    return x;
}

// One case: D, what became of it, and the checks.
class Check
{
public:
    Check(const Source& s, const DamagedCopy& d, const QString& path, const View& f, const Events& events)
        : m_s(s), m_d(d), m_path(path), m_f(f), m_events(events)
    {
        for (size_t i = 0; i < s.chunks.size(); ++i) {
            const Chunk& k = s.chunks[i];
            const qint64 at = k.data ? d.wholeAt(k.pos, k.pos + 8 + k.size) : -1;
            if (at >= 0)
                m_whole.emplace(at, i);
            const qint64 head = k.data ? d.wholeAt(k.pos, k.pos + 8) : -1;
            if (head >= 0)
                m_heads.emplace(head, i);
        }
    }

    // (a) Left: D as it was, its marker kept, and said so.
    std::optional<Violation> left(bool marker, qint64 below)
    {
        if (!marker)
            return Violation{"a", -1, "the file stays but its marker is gone"};
        if (m_f.size != m_d.size())
            return Violation{"a", m_f.size,
                             QString("left, but %1 bytes where D has %2").arg(m_f.size).arg(m_d.size())};
        if (const qint64 at = firstDifference(m_d.size(), nullptr); at >= 0)
            return Violation{"a", at, "left, but a byte changed"};
        if (m_events.has(MX_REPAIR_COMPLETED) ||
            !(m_events.has(MX_REPAIR_DAMAGED) || m_events.has(MX_REPAIR_FAILED)))
            return Violation{"a", -1, "left without MX_REPAIR_DAMAGED or MX_REPAIR_FAILED told"};
        // Part of a frame and no whole one is kept for the user to judge.
        if (!m_d.damaged() && m_d.size() >= below && !m_whole.empty())
            return Violation{"a", -1, "a cut recording with no damage was left, not completed"};
        return std::nullopt;
    }

    // (b) Removed: only when D ends before its first chunk could start.
    std::optional<Violation> removed(bool marker, qint64 below) const
    {
        if (marker)
            return Violation{"b", -1, "the file is gone but its marker stays"};
        if (m_d.size() >= below)
            return Violation{"b", below, "removed, though D reaches its first chunk"};
        return std::nullopt;
    }

    // (c) Completed.
    std::optional<Violation> completed()
    {
        m_index = indexOf(m_f, m_s);
        if (!m_index.error.isEmpty())
            return Violation{"c.1", m_index.at, "the index cannot be read: " + m_index.error};
        std::optional<Violation> v = indexed();
        if (!v)
            v = onlyChunks();
        if (!v)
            v = readable();
        if (!v)
            v = bytesKept();
        if (!v)
            v = tailIsAKillsTail();
        if (!v && m_f.size > m_d.size() + m_index.bytes + 16)
            v = Violation{"c.6", m_f.size,
                          QString("%1 bytes, D has %2 and the index %3")
                              .arg(m_f.size)
                              .arg(m_d.size())
                              .arg(m_index.bytes)};
        if (!v)
            v = told();
        return v;
    }

private:
    // 1. Every whole undamaged chunk of C is named, in order, under its own stream.
    std::optional<Violation> indexed() const
    {
        std::vector<size_t> next(m_s.streams.size(), 0);
        for (const auto& [at, i] : m_whole) {
            const Chunk& k = m_s.chunks[i];
            if (m_d.anyDamaged(at, at + 8 + k.size))
                continue;
            const int st = m_s.streamOf(k.tag);
            const std::vector<Entry>& entries = m_index.streams[size_t(st)];
            size_t& j = next[size_t(st)];
            while (j < entries.size() && entries[j].pos != at)
                ++j;
            if (j == entries.size() || entries[j].size != k.size)
                return Violation{"c.1", at,
                                 QString("the whole chunk %1 of %2 bytes (at %3 in C) is not in the index%4")
                                     .arg(QString::fromLatin1(k.tag, 4))
                                     .arg(k.size)
                                     .arg(k.pos)
                                     .arg(j == entries.size() ? "" : " with its size")};
            ++j;
        }
        return std::nullopt;
    }

    // 2. Every entry names a chunk of C, or a chunk of its stream wholly inside the damage.
    std::optional<Violation> onlyChunks() const
    {
        for (size_t st = 0; st < m_index.streams.size(); ++st) {
            for (const Entry& e : m_index.streams[st]) {
                const QByteArray head = m_d.read(e.pos, 8);
                const auto whole = m_whole.find(e.pos);
                if (whole != m_whole.end() && head.size() == 8 &&
                    memcmp(head.constData(), m_s.c.data + m_s.chunks[whole->second].pos, 8) == 0 &&
                    m_s.chunks[whole->second].size == e.size &&
                    memcmp(m_s.chunks[whole->second].tag, e.tag, 4) == 0)
                    continue;
                // A chunk of C whose header stands where it was: its size or bytes may be damaged, but a
                // reader finds it there all the same.
                const auto real = m_heads.find(e.pos);
                if (real != m_heads.end() && head.size() == 8 && sameStream(head.constData(), e.tag) &&
                    sameStream(e.tag, m_s.chunks[real->second].tag))
                    continue;
                // C's torn chunk, its header where it was, made whole by bytes put into it.
                if (m_s.torn.pos >= 0 && m_d.wholeAt(m_s.torn.pos, m_s.torn.pos + 8) == e.pos &&
                    head.size() == 8 && sameStream(head.constData(), m_s.torn.tag))
                    continue;
                const qint64 end = e.pos + 8 + e.size;
                if (end <= m_index.at && m_d.allDamaged(e.pos, end) && head.size() == 8 &&
                    memcmp(head.constData(), m_s.streams[st].tag, 4) == 0 && le32(head.mid(4)) == e.size)
                    continue;
                return Violation{"c.2", e.pos,
                                 QString("the index names %1 bytes of stream %2 there, not a chunk of the "
                                         "recording nor one inside the damage")
                                     .arg(e.size)
                                     .arg(st)};
            }
        }
        return std::nullopt;
    }

    // 3. libavformat reads the packets of those entries, in order, and decodes the MJPEG frames.
    std::optional<Violation> readable() const
    {
        const auto read = packetsOf(m_path, m_s.videoDigests.empty() ? nullptr : &m_s.videoDigests);
        if (!read.ok)
            return Violation{"c.3", -1, "libavformat: " + read.error};
        for (size_t st = 0; st < m_index.streams.size(); ++st) {
            const std::vector<Entry>& entries = m_index.streams[st];
            size_t k = 0;
            for (const Packet& p : read.value) {
                if (p.stream != int(st))
                    continue;
                if (k == entries.size())
                    return Violation{
                        "c.3", -1,
                        QString("stream %1: a packet more than the %2 entries").arg(st).arg(entries.size())};
                // An empty chunk (a frame the writer skipped) holds its place in time but no packet.
                while (k + 1 < entries.size() && entries[k].size == 0 &&
                       p.digest != md5(m_f.data + entries[k].pos + 8, 0))
                    ++k;
                const Entry& e = entries[k];
                if (p.digest != md5(m_f.data + e.pos + 8, e.size))
                    return Violation{
                        "c.3", e.pos,
                        QString("stream %1: packet %2 is not the chunk its entry names").arg(st).arg(k)};
                ++k;
            }
            while (k < entries.size() && entries[k].size == 0)
                ++k;
            if (k != entries.size())
                return Violation{
                    "c.3", entries[k].pos,
                    QString("stream %1: %2 packets read, %3 entries").arg(st).arg(k).arg(entries.size())};
        }
        return std::nullopt;
    }

    // 4. No byte of D changed outside the damage, the header fields and JUNK headers over damage.
    std::optional<Violation> bytesKept()
    {
        qint64 junkAt = -1;
        const qint64 at = firstDifference(std::min(tailFrom(), m_d.size()), &junkAt);
        if (at >= 0)
            return Violation{"c.4", at,
                             junkAt >= 0 ? QString("a JUNK chunk at %1 over no damage").arg(junkAt)
                                         : QString("a byte of the recording changed")};
        return std::nullopt;
    }

    // 5. What was dropped or overwritten at the end is what a kill leaves there.
    std::optional<Violation> tailIsAKillsTail() const
    {
        const qint64 from = tailFrom();
        const qint64 n = m_d.size() - from;
        if (n < 8)
            return std::nullopt;
        bool zeros = true;
        m_d.visit(from, m_d.size(), [&](qint64, const uchar* p, qint64 k) {
            zeros = zeros && std::all_of(p, p + k, [](uchar b) { return b == 0; });
        });
        if (zeros)
            return std::nullopt;
        const QByteArray head = m_d.read(from, 24);
        const QByteArray tag = head.left(4);
        const bool chunk =
            m_s.streamOf(tag.constData()) >= 0 || tag == "idx1" || tag == "ix00" || tag == "ix01";
        if (chunk && from + 8 + qint64(le32(head.mid(4))) > m_d.size()) {
            for (const auto& [at, i] : m_whole) {
                if (at > from && !m_d.anyDamaged(at, at + 8 + m_s.chunks[i].size))
                    return Violation{
                        "c.5", at,
                        "a whole chunk of the recording after the torn one at the end was dropped"};
            }
            return std::nullopt;
        }
        if (tag == "RIFF" && n <= 24 && (n < 12 || head.mid(8, 4) == "AVIX") &&
            (n < 16 || head.mid(12, 4) == "LIST") && (n < 24 || head.mid(20, 4) == "movi"))
            return std::nullopt;
        return Violation{
            "c.5", from,
            QString("%1 bytes at the end dropped or overwritten that a kill does not leave").arg(n)};
    }

    std::optional<Violation> told() const
    {
        const auto completed = std::find_if(m_events.told.begin(), m_events.told.end(),
                                            [](const auto& e) { return e.first == MX_REPAIR_COMPLETED; });
        if (completed == m_events.told.end() || m_events.has(MX_REPAIR_DAMAGED) ||
            m_events.has(MX_REPAIR_FAILED))
            return Violation{"c", -1, "completed without MX_REPAIR_COMPLETED told, or with a failure told"};
        const bool skipped =
            completed != m_events.told.begin() && (completed - 1)->first == MX_REPAIR_SKIPPED;
        // Damaged bytes the completion kept, as JUNK or as they were, are told; a copy without damage is not.
        if (m_junk && !skipped)
            return Violation{"c", -1,
                             "damage kept as JUNK, but MX_REPAIR_SKIPPED was not told before completion"};
        if (skipped && !m_d.damaged())
            return Violation{"c", -1, "MX_REPAIR_SKIPPED told of a copy without damage"};
        return std::nullopt;
    }

    // Where what the completion dropped or overwrote at the end begins: at its index, or at the pad byte
    // before it when the index had to move to an even offset.
    qint64 tailFrom() const
    {
        const qint64 at = m_index.at;
        const bool pad = at > 0 && (at & 1) == 0 && at - 1 < m_d.size() && at - 1 < m_f.size &&
                         m_f.data[at - 1] == 0 && m_d.read(at - 1, 1) != QByteArray(1, '\0');
        return pad ? at - 1 : at;
    }

    // Where the damage a JUNK chunk at `y` keeps may begin: at the indexed chunk that ends there, whose
    // bytes the damage may have moved past its size, else at `y`.
    qint64 spanFrom(qint64 y) const
    {
        for (const std::vector<Entry>& entries : m_index.streams) {
            for (const Entry& e : entries) {
                if (e.pos + 8 + qint64(e.size) + (e.size & 1) == y || e.pos + 8 + qint64(e.size) == y)
                    return e.pos;
            }
        }
        // Or a part's index (ix##, idx1) that ends there.
        for (qint64 q = std::max<qint64>(0, y - (64 << 10)); q + 8 <= y; ++q) {
            if (m_f.data[q] == 'i' && (m_f.data[q + 1] == 'x' || m_f.has(q, "idx1")) &&
                q + 8 + qint64(m_f.u32(q + 4)) == y)
                return q;
        }
        return y;
    }

    bool rewritten(qint64 at) const
    {
        for (const Span& r : m_s.rewritten) {
            const qint64 d = m_d.wholeAt(r.first, r.second);
            if (d >= 0 && at >= d && at < d + (r.second - r.first))
                return true;
        }
        return false;
    }

    // The first byte below `to` where the result differs from D and no exemption covers it (with an
    // exemption list only when `junkAt` is given), or -1.
    qint64 firstDifference(qint64 to, qint64* junkAt)
    {
        qint64 found = -1;
        qint64 skipTo = -1;
        m_d.visit(0, std::min(to, m_f.size), [&](qint64 d, const uchar* p, qint64 n) {
            for (qint64 k = 0; k < n && found < 0; ++k) {
                // Runs of equal bytes are passed a block at a time.
                const qint64 same = std::min<qint64>(4096, n - k);
                if (memcmp(m_f.data + d + k, p + k, size_t(same)) == 0) {
                    k += same - 1;
                    continue;
                }
                if (d + k < skipTo || m_f.data[d + k] == p[k])
                    continue;
                const qint64 x = d + k;
                if (!junkAt) {
                    found = x;
                } else if (!m_d.anyDamaged(x, x + 1) && !rewritten(x)) {
                    const qint64 junk = junkOver(x, junkAt);
                    if (junk < 0)
                        found = x;
                    else
                        skipTo = junk + 8;
                }
            }
        });
        if (found < 0 && !junkAt && m_f.size < to)
            found = m_f.size;
        return found;
    }

    // The new JUNK header that covers the changed byte at x, when the span it makes JUNK holds damage;
    // -1 otherwise (*junkAt then names a JUNK header there over no damage).
    qint64 junkOver(qint64 x, qint64* junkAt)
    {
        for (qint64 y = std::max<qint64>(0, x - 7); y <= x; ++y) {
            if (!m_f.has(y, "JUNK"))
                continue;
            const qint64 end = y + 8 + qint64(m_f.u32(y + 4));
            if (end <= m_index.at && m_d.anyDamaged(spanFrom(y), end)) {
                m_junk = true;
                return y;
            }
            *junkAt = y;
        }
        return -1;
    }

    const Source& m_s;
    const DamagedCopy& m_d;
    const QString m_path; // the result
    const View& m_f;
    const Events& m_events;
    std::map<qint64, size_t> m_whole; // C's data chunks lying whole in D: D offset -> chunk
    std::map<qint64, size_t> m_heads; // C's data chunks whose header lies whole in D: D offset -> chunk
    Index m_index;
    bool m_junk = false; // the completion made damaged bytes JUNK
};

// Where the first chunk could start, by D's own header sizes and by C's: a D shorter than that holds
// nothing of the recording and may be removed.
qint64 removableBelow(const Source& s, const DamagedCopy& d)
{
    const QByteArray head = d.read(0, std::min<qint64>(d.size(), 1 << 20));
    const View v{reinterpret_cast<const uchar*>(head.constData()), head.size()};
    qint64 pos = 12;
    while (pos + 12 <= v.size) {
        if (v.has(pos, "LIST") && v.has(pos + 8, "movi"))
            break;
        pos += 8 + ((qint64(v.u32(pos + 4)) + 1) & ~qint64(1));
    }
    return std::min(pos, s.movi) + 12 + 8; // where the walk ends when the bytes end before the movi list
}

struct CaseResult
{
    Kind kind = Cut;
    QString damage;
    enum
    {
        Left,
        Removed,
        Completed,
        Strange
    } outcome = Strange;
    std::optional<Violation> violation;
};

// What the cases of a row came to: outcomes per damage kind, and the failed cases by the rule each
// broke first (a few of each printed, so every class of failure shows).
class Report
{
public:
    Report(quint64 seed, const QString& row) : m_seed(seed), m_row(row) {}

    void add(int index, const CaseResult& r)
    {
        Tally& t = m_tally[r.kind];
        ++t.cases;
        t.left += r.outcome == CaseResult::Left;
        t.removed += r.outcome == CaseResult::Removed;
        t.completed += r.outcome == CaseResult::Completed;
        if (!r.violation)
            return;
        ++t.failed;
        const Violation& v = *r.violation;
        m_byRule[v.rule] << QString("seed %1 case %2 (%3): damage: %4 | rule %5 at %6: %7")
                                .arg(m_seed)
                                .arg(index)
                                .arg(m_row, r.damage, v.rule)
                                .arg(v.at)
                                .arg(v.what);
        if (m_first < 0)
            m_first = index;
    }
    int failed() const
    {
        int n = 0;
        for (const auto& [rule, lines] : m_byRule)
            n += lines.size();
        return n;
    }
    void print() const
    {
        for (const auto& [kind, t] : m_tally)
            qInfo("%-10s %4d cases: %4d left, %4d removed, %4d completed, %4d failed", kKindNames[kind],
                  t.cases, t.left, t.removed, t.completed, t.failed);
        for (const auto& [rule, lines] : m_byRule) {
            qInfo("rule %-5s first broken in %4d cases, the first of them:", qPrintable(rule),
                  int(lines.size()));
            for (int i = 0; i < lines.size() && i < kShown; ++i)
                qWarning("%s", qPrintable(lines[i]));
        }
    }
    QString summary() const
    {
        return QString("%1 of the cases failed; the first again: VISTRO_REPAIRSEARCH_SEED=%2 "
                       "VISTRO_REPAIRSEARCH_CASE=%3 tst_completersearch 'damagedCopiesCompleteOrStay:%4'")
            .arg(failed())
            .arg(m_seed)
            .arg(m_first)
            .arg(m_row);
    }

private:
    static constexpr int kShown = 12;
    struct Tally
    {
        int cases = 0, left = 0, removed = 0, completed = 0, failed = 0;
    };
    quint64 m_seed;
    QString m_row;
    std::map<int, Tally> m_tally;
    std::map<QString, QStringList> m_byRule;
    int m_first = -1;
};

quint64 caseSeed(quint64 seed, int row, int index)
{
    quint64 z = seed + 0x9E3779B97F4A7C15ull * ((quint64(row) << 32) | (quint64(index) + 1));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

CaseResult runCase(const Source& s, const QString& base, quint64 seed, const QString& keep,
                   const QString& name)
{
    CaseResult r;
    DamagedCopy d(s);
    const std::vector<Op> ops = Damager(s, d, seed).run();
    r.kind = ops.empty() ? Cut : ops.front().kind;
    r.damage = ops.empty() ? QString("none") : describe(ops);
    QTemporaryDir dir(base + "/case-XXXXXX");
    const QString path = dir.path() + "/cut.avi";
    if (!dir.isValid() || !d.write(path) || !QFile(path + ".unfinished").open(QIODevice::WriteOnly)) {
        r.violation = Violation{"setup", -1, "D cannot be written in " + base};
        return r;
    }
    Events events;
    int repaired = -1;
    const int rc = MX_RepairUnfinishedEx(QFile::encodeName(dir.path()).constData(), nullptr, &Events::onEvent,
                                         &events, &repaired);
    const bool file = QFile::exists(path);
    const bool marker = QFile::exists(path + ".unfinished");
    QFile f(path);
    const uchar* mapped = file && f.open(QIODevice::ReadOnly) && f.size() > 0 ? f.map(0, f.size()) : nullptr;
    static const uchar kNothing = 0;
    const View result{mapped ? mapped : &kNothing, mapped ? f.size() : 0};
    Check check(s, d, path, result, events);
    const qint64 below = removableBelow(s, d);
    if (rc != MX_OK) {
        r.violation = Violation{"rc", -1, QString("the repair returned %1").arg(rc)};
    } else if (!file) {
        r.outcome = CaseResult::Removed;
        r.violation = check.removed(marker, below);
    } else if (marker) {
        r.outcome = CaseResult::Left;
        r.violation = check.left(marker, below);
    } else {
        r.outcome = CaseResult::Completed;
        r.violation = check.completed();
        if (!r.violation && repaired != 1)
            r.violation = Violation{"c", -1, QString("completed, but the repair counts %1").arg(repaired)};
    }
    if (r.violation && !keep.isEmpty()) {
        QDir().mkpath(keep);
        d.write(keep + "/" + name + "-D.avi");
        if (file)
            QFile::copy(path, keep + "/" + name + "-result.avi");
    }
    return r;
}

} // namespace completersearch

using namespace completersearch;

class TestMorphexCompleterSearch : public QObject
{
    Q_OBJECT
    QTemporaryDir m_recordings;
    std::optional<vistro::test::SmallFileSystem> m_disk;
    std::map<QString, std::unique_ptr<Source>> m_sources;
    quint64 m_seed = 20261216;
    bool m_large = false;
    int m_only = -1;
    QString m_keep;

private slots:
    void initTestCase()
    {
        m_large = qEnvironmentVariable("VISTRO_REPAIRSEARCH") == "large";
        if (qEnvironmentVariableIsSet("VISTRO_REPAIRSEARCH_SEED"))
            m_seed = qEnvironmentVariable("VISTRO_REPAIRSEARCH_SEED").toULongLong();
        else if (m_large)
            m_seed = std::random_device()();
        if (qEnvironmentVariableIsSet("VISTRO_REPAIRSEARCH_CASE"))
            m_only = qEnvironmentVariableIntValue("VISTRO_REPAIRSEARCH_CASE");
        m_keep = qEnvironmentVariable("VISTRO_REPAIRSEARCH_KEEP");
        qInfo("completer search: seed %llu (VISTRO_REPAIRSEARCH_SEED), %s run", m_seed,
              m_large ? "large" : "suite");
    }

    // Damaged copies of a recording cut by a kill: each is left as it was, removed only when it ends
    // before its first chunk, or completed without losing a whole undamaged chunk or changing a byte of
    // the recording outside the damage.
    void damagedCopiesCompleteOrStay_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("frameBytes");
        QTest::addColumn<int>("cases");
        QTest::addColumn<int>("row"); // in the seed of each case
        const int scale = m_large ? 15 : 1;
        QTest::newRow("MJPEG") << "mjpeg" << 4 * fixture::kFps << 0 << 150 * scale << 0;
        QTest::newRow("H.264") << "h264" << 4 * fixture::kFps << 0 << 150 * scale << 1;
        if (m_large)
            QTest::newRow("MJPEG past 1 GiB") << "mjpeg" << 540 << (2 << 20) << 40 << 2;
    }
    void damagedCopiesCompleteOrStay()
    {
        QFETCH(QString, codec);
        QFETCH(int, frames);
        QFETCH(int, frameBytes);
        QFETCH(int, cases);
        QFETCH(int, row);
        // Past 1 GiB on a file system of the test's own: the page cache, not a disk, takes the gigabytes.
        QString base = m_recordings.path();
        if (frameBytes) {
            m_disk.emplace(qint64(frameBytes) * frames * 3 + (512 << 20));
            VISTRO_SKIP_UNLESS_MOUNTED(*m_disk);
            base = m_disk->path();
        }
        const QString key = QTest::currentDataTag();
        if (!m_sources.count(key)) {
            QString error;
            m_sources[key] = record(base + "/" + codec + "-" + QString::number(row) + ".avi", codec, frames,
                                    frameBytes, &error);
            QVERIFY2(m_sources[key], qPrintable(error));
        }
        const Source& s = *m_sources[key];
        if (!m_keep.isEmpty() && QDir().mkpath(m_keep))
            QFile::copy(s.path, m_keep + "/" + QFileInfo(s.path).fileName());
        qInfo("%s: C has %lld bytes, %zu chunks, md5 %s", qPrintable(key), s.c.size, s.chunks.size(),
              md5(s.c.data, s.c.size).toHex().constData());

        Report report(m_seed, key);
        for (int i = m_only >= 0 ? m_only : 0; i < (m_only >= 0 ? m_only + 1 : cases); ++i) {
            const QString name = QString("%1-%2-%3").arg(codec).arg(m_seed).arg(i);
            report.add(i, runCase(s, base, caseSeed(m_seed, row, i), m_keep, name));
        }
        report.print();
        QVERIFY2(report.failed() == 0, qPrintable(report.summary()));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCompleterSearch)
#include "tst_completersearch.moc"
