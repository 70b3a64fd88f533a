#include "Completer.h"
#include "HeadFilter.h"
#include "Riff.h"

#include <algorithm>
#include <cstring>

// This completion's own index head over what a kill left: a completion killed while it wrote its index
// past the last whole chunk left that head's first bytes over the kill's tail.
namespace morphex::completion {

// The head of the index this completion writes at an even offset (`pad` 0), or after the pad byte at an
// odd one (`pad` 1): 8 + `pad` bytes.
void Completer::ownIndexHead(uint8_t* own, size_t pad) const
{
    memset(own, 0, 9);
    if (m_lastPart == 0) {
        memcpy(own + pad, "idx1", 4);
        riff::put32(own + pad + 4, uint32_t(16 * m_entries.size()));
    } else {
        memcpy(own + pad, "ix", 2);
        memcpy(own + pad + 2, m_header.streams[0].tag, 2);
        riff::put32(own + pad + 4, uint32_t(24 + 8 * m_parts[m_lastPart].streams[0].chunks));
    }
}

// Whether a frame chunk whose header at `at` (the 8 bytes `b`) had its first `k` bytes written over lies
// there: its id's other bytes are a stream's, and its size, the overwritten bytes taken as large as they
// can be, runs past the file's end; with `opens`, its payload (4 bytes past `b`) opens as that stream's
// frames.
bool Completer::tornUnder(const uint8_t* b, size_t k, int64_t at, bool opens) const
{
    for (size_t s = 0; s < m_header.streams.size(); ++s) {
        uint8_t h[8];
        memcpy(h, m_header.streams[s].tag, 4);
        memcpy(h + 4, b + 4, 4);
        for (size_t i = 4; i < k; ++i)
            h[i] = 0xFF;
        if (memcmp(h + k, b + k, 4 - std::min<size_t>(k, 4)) == 0 &&
            m_scan.classify(h, sizeof h, at).kind == Element::Torn &&
            (!opens || m_scan.opensAsFrame(int(s), b + 8, 4)))
            return true;
    }
    return false;
}

// A completion killed while it wrote its index over a kill's tail, before the index's first 8 bytes were
// all down (at an odd offset, the pad byte and 8 bytes): the tail begins with some bytes of the very
// header this completion writes there, and past them lies what is left of the kill's tail. It is one when
// some bytes in their place make it one: zeros (blocks a crash left unwritten), or a frame header of one
// of the file's streams whose size runs past the file's end. A whole head after the pad byte is the
// walk's to judge.
bool Completer::ownIndexHeadCut(int64_t at, bool* torn)
{
    const size_t pad = size_t(at & 1);
    uint8_t b[9];
    size_t got = 0;
    size_t matched = 0;
    if (!ownHeadBytes(at, b, sizeof b, &got, &matched))
        return false;
    for (size_t k = 1; k <= matched && k < got && k < 8 + pad && !*torn; ++k) {
        if (!m_scan.tornTail(at + int64_t(k), torn)) // zeros in their place
            return readFailed();
        *torn = *torn || (got >= 8 && tornUnder(b, k, at, false));
    }
    return true;
}

// An index id the walk meets that is no index of the writer's, with nothing whole after it: the head of
// this completion's index, cut by a kill inside its size over a kill's tail, whose size may read as one
// that fits the file. The walk ends there.
bool Completer::ownIndexHeadCutAt(int64_t pos, bool* cut)
{
    *cut = false;
    int64_t found = -1;
    if (!lookAhead(pos + 1, &found))
        return readFailed();
    return found >= 0 || ownIndexHeadCut(pos, cut);
}

// Past damage, a completion writes its index where the chunk a kill tore begins. One killed while it
// wrote that index left the index's first bytes over the chunk's: the first offset in [from, to) where
// they lie over what is left of such a chunk (its payload opens as its stream's frames), or where the
// whole head of an index cut short lies (whose entries may read as chunks). -1 when none does.
//
// The look-ahead over the same damage (lookAhead) has mostly done the search already: what it saw from
// `from` on is taken up, and only the rest is read.
bool Completer::ownIndexOverTornChunk(int64_t from, int64_t to, int64_t* found)
{
    *found = -1;
    OwnHeadSearch s = m_ownSearch;
    if (!s.serves(*this, from))
        s.begin(*this, from);
    bool keep = true; // the search may serve a later call as it stands
    std::vector<uint8_t> block;
    for (size_t judged = 0;;) {
        // The offsets the search put aside hold the index's id: the whole head decides.
        for (; judged < s.idsAt.size(); ++judged) {
            const int64_t at = s.idsAt[judged];
            if (at < from)
                continue;
            if (at >= to)
                break;
            bool own = false;
            if (!ownHeadAt(at, &own))
                return false;
            if (own) {
                *found = at;
                return true;
            }
        }
        if (judged < s.idsAt.size() || (s.found >= 0 && s.found >= to))
            break;
        if (s.found >= 0) {
            *found = s.found;
            break;
        }
        if (s.to >= to || s.to + 12 > m_size)
            break;
        if (s.idsAt.size() >= OwnHeadSearch::kMostIds) { // all judged: room for more
            s.idsAt.clear();
            judged = 0;
            keep = false;
        }
        const int64_t base = m_reader.dataFrom(s.to); // a hole holds zeros
        if (base >= m_size)
            break; // only a hole follows
        block.resize(kScanBlock + 12);
        size_t got = 0;
        if (!m_reader.read(block.data(), block.size(), base, &got))
            return readFailed();
        const int64_t before = s.to;
        searchOwnHead(s, block.data(), got, base, to);
        if (s.to == before && s.found < 0)
            break; // the file's end
    }
    if (keep)
        m_ownSearch = s;
    return true;
}

void Completer::OwnHeadSearch::begin(const Completer& c, int64_t at)
{
    *this = OwnHeadSearch{};
    c.ownIndexHead(heads[0], 0);
    c.ownIndexHead(heads[1], 1);
    key.first[0] = heads[0][0];
    key.first[1] = heads[1][0];
    key.second[0] = heads[0][1];
    key.second[1] = heads[1][1];
    idsSuffice = true;
    for (const AviStream& stream : c.m_header.streams) {
        idsSuffice = idsSuffice && (stream.tag[2] == 'd' || stream.tag[2] == 'w') &&
                     (stream.tag[3] == 'c' || stream.tag[3] == 'b');
        key.addLast(uint8_t(stream.tag[3]));
    }
    from = at;
    to = at;
}

bool Completer::OwnHeadSearch::serves(const Completer& c, int64_t at) const
{
    uint8_t now[2][9];
    c.ownIndexHead(now[0], 0);
    c.ownIndexHead(now[1], 1);
    return from >= 0 && from <= at && at <= to && memcmp(now[0], heads[0], 4) == 0 &&
           memcmp(now[1], heads[1], 5) == 0;
}

// Looks at the offsets from s.to on, in the `got` bytes read at `base` and below `end`. Bytes between
// s.to and a later `base` are a hole's zeros: of those, only an odd head's pad byte just before `base`
// can open one. Stops at the first head over a torn chunk, or when it has put aside as many offsets as
// it keeps.
void Completer::searchOwnHead(OwnHeadSearch& s, const uint8_t* block, size_t got, int64_t base,
                              int64_t end) const
{
    if (s.found >= 0 || s.idsAt.size() >= OwnHeadSearch::kMostIds)
        return;
    if (s.to < base && !judgeGap(s, block, got, base, end))
        return;
    if (got < 12)
        return;
    const size_t limit =
        size_t(std::max<int64_t>(0, std::min<int64_t>({int64_t(kScanBlock), int64_t(got - 11), end - base})));
    if (s.to >= base + int64_t(limit))
        return; // looked at already
    for (size_t i = firstHeadFrom(block, size_t(s.to - base), limit, s.key); i < limit;
         i = firstHeadFrom(block, i + 1, limit, s.key)) {
        if (!judgeOwnHead(s, block + i, base + int64_t(i))) {
            s.to = base + int64_t(i) + (s.found >= 0 ? 0 : 1);
            return;
        }
    }
    s.to = base + int64_t(limit);
}

// As searchOwnHead(), over a block the look-ahead has judged: only where it stopped at an id can a head
// lie (at that offset, or at the one before it for an odd head's pad byte), when every stream's data id
// ends as those the look-ahead stops at.
void Completer::searchOwnHeadAlong(OwnHeadSearch& s, const uint8_t* block, size_t got, int64_t base,
                                   size_t seen, const std::vector<size_t>& ids) const
{
    if (!s.idsSuffice) {
        searchOwnHead(s, block, got, base, m_size);
        return;
    }
    if (s.found >= 0 || s.idsAt.size() >= OwnHeadSearch::kMostIds)
        return;
    if (s.to < base && !judgeGap(s, block, got, base, m_size))
        return;
    const auto judge = [&](int64_t at) {
        if (at < s.to || size_t(at - base) + 12 > got)
            return true;
        const bool on = judgeOwnHead(s, block + (at - base), at);
        s.to = on ? at + 1 : at + (s.found >= 0 ? 0 : 1);
        return on;
    };
    for (const size_t i : ids) {
        if ((i > 0 && !judge(base + int64_t(i) - 1)) || !judge(base + int64_t(i)))
            return;
    }
    // The last offset looked at may hold a head that only the look at the one after it would show.
    if (!judge(base + int64_t(seen) - 1))
        return;
    s.to = std::max(s.to, base + std::min<int64_t>(int64_t(seen), int64_t(got) - 11));
}

// The offsets in [s.to, base) before a block, which lie in a hole: zeros, where only an odd head's pad
// byte just before `base` can open one. It is judged on its 12 bytes, a zero and the block's first ones.
bool Completer::judgeGap(OwnHeadSearch& s, const uint8_t* block, size_t got, int64_t base, int64_t end) const
{
    const int64_t at = base - 1;
    s.to = base;
    if (at >= end || got < 11)
        return true;
    uint8_t w[12] = {};
    memcpy(w + 1, block, 11);
    if (!judgeOwnHead(s, w, at)) {
        s.to = at + (s.found >= 0 ? 0 : 1);
        return false;
    }
    return true;
}

// The 12 bytes `b` at `at`, against the index's id (and the pad byte before it at an odd offset): where
// they part before its end, whether they lie over a torn chunk (s.found); where the whole id is there,
// the offset is put aside for ownHeadAt(), since the size after it changes with every frame walked.
// False when the search stops there.
bool Completer::judgeOwnHead(OwnHeadSearch& s, const uint8_t* b, int64_t at) const
{
    const size_t pad = size_t(at & 1);
    size_t k = 0;
    while (k < 4 + pad && b[k] == s.heads[pad][k])
        ++k;
    if (k == 4 + pad) {
        s.idsAt.push_back(at);
        return s.idsAt.size() < OwnHeadSearch::kMostIds;
    }
    // A torn chunk's id keeps its last byte unless the head's id covers it.
    if (k > 0 && (k > 3 || s.key.lastIs[b[3]]) && tornUnder(b, k, at, true)) {
        s.found = at;
        return false;
    }
    return true;
}

// Reads up to n bytes at `at` (`got` of them), and how many of the first ones are this completion's index
// head as it would write it there now (`matched`, at most the head's 8 or, after a pad byte, 9).
bool Completer::ownHeadBytes(int64_t at, uint8_t* b, size_t n, size_t* got, size_t* matched)
{
    uint8_t head[9];
    const size_t pad = size_t(at & 1);
    ownIndexHead(head, pad);
    *got = 0;
    if (!m_reader.read(b, n, at, got))
        return readFailed();
    *matched = 0;
    while (*matched < std::min(*got, 8 + pad) && b[*matched] == head[*matched])
        ++*matched;
    return true;
}

// Whether this completion's index head, as it would write it now, lies at `at` over a torn chunk, or
// whole over an index cut short.
bool Completer::ownHeadAt(int64_t at, bool* own)
{
    *own = false;
    const size_t pad = size_t(at & 1);
    uint8_t b[12];
    size_t got = 0;
    size_t k = 0;
    if (!ownHeadBytes(at, b, sizeof b, &got, &k))
        return false;
    if (got < sizeof b)
        return true;
    if (k < 8 + pad) {
        *own = k > 0 && tornUnder(b, k, at, true);
        return true;
    }
    IndexVerdict verdict = IndexVerdict::NotIndex;
    if (!judgeIndex(at + int64_t(pad), &verdict))
        return false;
    *own = verdict == IndexVerdict::Cut;
    return true;
}

// The look-ahead from `from` on (ChunkScan::next), with the search for this completion's own head
// riding along: the search goes on where it stands when it has looked at every offset from its start
// to `from`, and begins at `from` otherwise.
bool Completer::lookAhead(int64_t from, int64_t* found)
{
    if (!m_ownSearch.serves(*this, from))
        m_ownSearch.begin(*this, from);
    const ChunkScan::BlockWatch watch = [this](const uint8_t* block, size_t got, int64_t base, size_t seen,
                                               const std::vector<size_t>& ids) {
        searchOwnHeadAlong(m_ownSearch, block, got, base, seen, ids);
    };
    return m_scan.next(from, found, watch);
}

} // namespace morphex::completion
