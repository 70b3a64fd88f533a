#pragma once
// The rules a repair of a damaged copy must meet (tst_completersearch): what became of the copy (left,
// removed or completed) and, for a completed one, what its index, its header fields, its bytes and what
// the repair told say, each against the recording's own chunks and the damage done.
#include <map>
#include <optional>

#include "AviIndex.h"
#include "SearchFields.h"
#include "SearchSource.h"

namespace completersearch {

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
        if (std::any_of(m_events.told.begin(), m_events.told.end(),
                        [](const auto& e) { return e.first == MX_REPAIR_FAILED && e.second == 0; }))
            return Violation{"a", -1, "MX_REPAIR_FAILED told without the error"};
        // Part of a frame and no whole one is kept for the user to judge.
        if (!m_d.damaged() && m_d.size() >= below && !m_whole.empty())
            return Violation{"a", -1, "a cut recording with no damage was left, not completed"};
        // Damage among the chunks of the last part, with a whole chunk left, is completed around.
        if (m_d.damaged() && m_d.size() >= below && damageOnlyAmongChunks() &&
            std::any_of(m_whole.begin(), m_whole.end(), [this](const auto& w) {
                return !m_d.anyDamaged(w.first, w.first + 8 + m_s.chunks[w.second].size);
            }))
            return Violation{"a", -1, "left, though its damage lies only among the chunks of its last part"};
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

    // (c) Completed. `scanned`: the packets a reader scanning D finds in it (by their bytes).
    std::optional<Violation> completed(const std::set<QByteArray>& scanned)
    {
        m_scanned = scanned;
        m_header = aviindex::headerOf(m_f);
        m_own = aviindex::indexOf(m_f, m_header);
        if (!m_own.error.isEmpty())
            return Violation{"c.1", -1, "the index cannot be read: " + m_own.error};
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
            v = fields();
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
                // Or one whose damaged header the completion put back as the recording had it.
                if (real != m_heads.end() && e.pos + 8 <= m_f.size &&
                    memcmp(m_f.data + e.pos, m_s.c.data + m_s.chunks[real->second].pos, 8) == 0 &&
                    m_s.chunks[real->second].size == e.size &&
                    memcmp(m_s.chunks[real->second].tag, e.tag, 4) == 0)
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
                // No frame is made up: one that is not a chunk of the recording, nor stands where one's
                // header stood, is one a reader scanning D finds there too.
                if (!m_s.chunkDigests.empty() && !m_heads.count(e.pos) && !m_s.chunkDigests.count(p.digest) &&
                    !m_scanned.count(p.digest))
                    return Violation{
                        "c.3", e.pos,
                        QString("stream %1: packet %2 (%3 bytes) is no chunk of the recording, and a "
                                "reader scanning D does not find it")
                            .arg(st)
                            .arg(k)
                            .arg(e.size)};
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
        const auto& told = m_events.told;
        if (told.empty() || told.back().first != MX_REPAIR_COMPLETED || m_events.has(MX_REPAIR_DAMAGED) ||
            m_events.has(MX_REPAIR_FAILED))
            return Violation{"c", -1,
                             "completed without MX_REPAIR_COMPLETED told last, or with a failure told"};
        // Told before completion: the skipped damage, then the kept damage, each with its bytes.
        qint64 skipped = 0;
        qint64 kept = 0;
        int last = -1;
        for (size_t i = 0; i + 1 < told.size(); ++i) {
            const int event = told[i].first;
            if ((event != MX_REPAIR_SKIPPED && event != MX_REPAIR_KEPT) || event <= last ||
                told[i].second <= 0)
                return Violation{
                    "c", -1, QString("event %1 (%2) told before completion").arg(event).arg(told[i].second)};
            last = event;
            (event == MX_REPAIR_SKIPPED ? skipped : kept) = told[i].second;
        }
        if ((skipped || kept) && !m_d.damaged())
            return Violation{"c", -1, "damage told of a copy without damage"};
        if (m_own.parts > 1) {
            if (m_junk && !skipped && !kept)
                return Violation{"c", -1, "damage kept as JUNK, but not told before completion"};
            return std::nullopt;
        }
        const DamageKept want = damageKept(m_s, m_d, m_f, m_header, m_own, m_heads);
        // Nothing in a file of one part proves damage cost no frame: "kept" is never its word.
        // Every span is told as skipped, those with a frame left out among them; the slack is the pad
        // byte a completion may put before its index, over the first byte of the torn chunk a kill left.
        if (kept || skipped > want.total || skipped < want.total - want.slack)
            return Violation{"c.8", -1,
                             QString("told %1 bytes skipped and %2 kept; the spans no chunk covers hold %3 "
                                     "damaged bytes, at least %4 of them with a frame left out (%5)")
                                 .arg(skipped)
                                 .arg(kept)
                                 .arg(want.total)
                                 .arg(want.skipped)
                                 .arg(want.spans.join(", "))};
        return std::nullopt;
    }

    // 7. The header fields agree with the index, each entry carries its chunk's id, size and key flag.
    std::optional<Violation> fields() const
    {
        if (const QString why = headerFieldsWrong(m_f, m_header, m_own); !why.isEmpty())
            return Violation{"c.7", -1, why};
        std::set<qint64> damagedWhole;
        for (const auto& [at, i] : m_whole) {
            if (m_d.anyDamaged(at, at + 8 + m_s.chunks[i].size))
                damagedWhole.insert(at);
        }
        if (const QString why = entriesWrong(m_s, m_f, m_own, m_whole, damagedWhole); !why.isEmpty())
            return Violation{"c.7", -1, why};
        return std::nullopt;
    }

    // Damage only past the header and, past one part, inside the last part: none where a part may begin.
    bool damageOnlyAmongChunks() const
    {
        const qint64 movi = m_d.wholeAt(m_s.movi, m_s.firstChunk());
        qint64 from = movi < 0 ? -1 : movi + 12;
        if (m_s.twoParts) {
            const qint64 part = from < 0 ? -1 : m_d.wholeAt(m_s.lastPart, m_s.lastPart + 24);
            from = part < 0 ? -1 : part + 24;
        }
        return from >= 0 && std::all_of(m_d.damage().begin(), m_d.damage().end(),
                                        [from](const Span& s) { return s.first >= from; });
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
    aviindex::Header m_header; // read on the tests' own (AviIndex.h)
    aviindex::Index m_own;
    std::set<QByteArray> m_scanned;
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

} // namespace completersearch
