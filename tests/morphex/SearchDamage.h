/*
 * Damager turns the damaged copy D of a recording C into a seeded case: run() picks a primary kind
 * of damage, applies it through D's overwrite, insert, remove and truncate, may add a second kind
 * and then a cut, and returns every Op it recorded. describe() turns those Ops into the one-line
 * report of the case. Every random draw comes from one mt19937_64 seeded per case, so the same
 * seed on the same source and standard library replays the same damage.
 */
#pragma once
// The damage the seeded search does to a copy (tst_completersearch): each case draws its kinds and places
// from its own seed.
#include <QStringList>

#include <cmath>
#include <random>

#include "SearchSource.h"

namespace completersearch {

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
    // Counts the kinds and sizes kKindNames, so it must stay last; PartArea must stay just before
    // it, since run() leaves it out for one-part sources by stopping below it.
    kKinds
};

// One name per Kind, in the enum's order; a new kind needs its name at the same place.
const char* const kKindNames[kKinds] = {"cut",  "bit flips", "zeros",  "noise",     "insert",   "delete",
                                        "size", "id",        "header", "duplicate", "part area"};

struct Op
{
    Kind kind;
    // A D offset as it was when the damage was done; later inserts and deletes can move those
    // bytes.
    qint64 at;
    qint64 length;
    QString note;
};

// Each op reads as its kind's name and offset, then " +length" when the length is not 0, then the
// note in brackets; e.g. {Zeros, 100, 16} gives "zeros at 100 +16", and ops are joined by "; ".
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
    // Both the source and the copy are held by reference: they must outlive the Damager, and D is
    // changed in place.
    Damager(const Source& s, DamagedCopy& d, quint64 seed) : m_s(s), m_d(d), m_rng(seed) {}

    std::vector<Op> run()
    {
        // Without a second part the top kind drawn is Duplicate, since PartArea is the last before
        // kKinds.
        const int kinds = m_s.twoParts ? kKinds : PartArea;
        Kind primary = Kind(pick(0, kinds - 1));
        if (m_s.twoParts && chance(0.4))
            primary = PartArea;
        apply(primary);
        // The second kind is drawn from 1 up, so it is never Cut; with the cut below, any Cut is
        // always the last op, and a primary Cut gets nothing after it.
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
        // Log-uniform: a draw of ln 256 gives 256 bytes, and a draw of 0 gives 1 byte.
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
        // Up to 20 random tries; only a data chunk whose bytes still lie whole and in order in D,
        // with its 8-byte header inside D, is taken.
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
        // Clamped to D's last byte so the draw below keeps a valid range when D ends before the
        // first chunk.
        const qint64 first = std::min(m_s.firstChunk(), m_d.size() - 1);
        if (chance(0.5) && chunk(&at))
            return std::clamp<qint64>(at + pick(-4, 12), first, m_d.size() - 1);
        return pick(first, m_d.size() - 1);
    }

    void apply(Kind kind)
    {
        // Once D no longer reaches 8 bytes past the first chunk, there is no movi area to damage,
        // so anything but a cut hits the header instead.
        if (m_d.size() <= m_s.firstChunk() + 8 && kind != Cut && kind != Header)
            kind = Header;
        Op op{kind, 0, 0, {}};
        switch (kind) {
        case Cut: {
            const double mode = std::uniform_real_distribution<double>(0, 1)(m_rng);
            qint64 at = 0;
            // A fifth of cuts fall in the header or the first chunk's start, about three tenths
            // fall just past a chunk's start, and the rest fall anywhere in the movi area; cutting
            // at D's size leaves D as it was.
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
            // One to eight flips, each recorded as its own op; the return skips the single push at
            // the end.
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
            // Limited to the bytes left past `at`, so the overwrite stays inside D.
            op.length = std::min(length(), m_d.size() - op.at);
            m_d.overwrite(op.at, kind == Zeros ? QByteArray(int(op.length), '\0') : noise(op.length));
            break;
        case Insert: {
            op.at = where();
            op.length = length();
            QByteArray bytes = noise(op.length);
            if (op.length >= 16 && chance(0.2)) { // a chunk of the file's own, whole inside the bytes
                // The size is even and leaves room for the 8-byte header: a length of 21 gives 13
                // & ~1 = 12, a chunk of 20 bytes inside 21.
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
            // Besides deleting, this marks what is left of each element the deletion cut through
            // as damage.
            m_d.remove(op.at, op.length, m_s.elements);
            break;
        case Size: {
            const Chunk* k = chunk(&op.at);
            if (!k)
                return;
            const quint32 was = k->size;
            quint32 now = was;
            // Two draws in five grow the size by 1 to 7, one shrinks it by up to 7 but not below
            // 0, one grows it by 4 KiB to 1 MiB, and one sets any 32-bit value; e.g. 100 shrunk by
            // 7 gives 93.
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
            // With `changed` set, only the bytes that differ are marked, so a size drawn equal to
            // the old one marks nothing.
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
            // Each pass makes the id differ from the old one in one byte; the loop ends only on a
            // failed 0.3 draw with an id that is the old one or no stream's.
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
                // The header element's offsets are used as D offsets; bytes past D's end are
                // skipped.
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
            // The chunk's bytes as they lie in D, inserted right after the chunk or, two times in
            // five, at the start of another whole chunk.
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
            // Where the element's first byte lies in D; when it was deleted, nothing is done.
            const qint64 d = m_d.wholeAt(e.first, e.first + 1);
            if (d < 0)
                return;
            // From 8 bytes before to 64 past the element's start, kept inside D.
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
        // Never drawn; it leaves without recording an op.
        case kKinds:
            return;
        }
        // A single op for each kind that breaks out of the switch; the kinds that return have
        // pushed their own ops or done nothing.
        m_ops.push_back(op);
    }

    const Source& m_s;
    DamagedCopy& m_d;
    std::mt19937_64 m_rng;
    // Gathers the ops across each apply(); run() returns them.
    std::vector<Op> m_ops;
};

} // namespace completersearch
