#include "Completer.h"
#include "Riff.h"

#include <algorithm>
#include <cstring>

// What ends a cut file: an index cut short (judged against the chunks walked before it), a frame whose
// damaged size runs past the file's end, or what a kill leaves.
namespace morphex::completion {

namespace {

using riff::le32;

constexpr uint32_t kKeyFlag = 0x10; // idx1: AVIIF_KEYFRAME

// The entry that names `w` as a stop or a completion writes it: an idx1 entry (id, flags, offset from
// the movi id, size) or an ix## entry (offset of the data from the part's base, size).
void entryBytes(uint8_t* out, const Entry& w, bool idx1, const char* tag, int64_t moviData)
{
    if (idx1) {
        memcpy(out, tag, 4);
        riff::put32(out + 4, kKeyFlag);
        riff::put32(out + 8, uint32_t(w.pos - moviData));
        riff::put32(out + 12, w.size);
    } else {
        riff::put32(out, uint32_t(w.pos + 8 - moviData));
        riff::put32(out + 4, w.size);
    }
}

// Whether the first `n` bytes of an entry are those of `want`, whatever it says of a keyframe (an
// encoder's flag and the completion's reading of the frame may differ).
bool entryMatches(const uint8_t* got, const uint8_t* want, size_t n, bool idx1)
{
    for (size_t i = 0; i < n; ++i) {
        if (idx1 && i == 4) {
            if (got[i] != 0 && got[i] != kKeyFlag)
                return false;
        } else if (!idx1 && i == 7) {
            if ((got[i] & 0x7F) != want[i])
                return false;
        } else if (got[i] != want[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

// An idx1 of the first part, or an ix## of its stream with the writer's head (two longs an entry, an
// index of chunks, the stream's chunk id, based at the part's movi list), judged by its entries.
bool Completer::judgeIndex(int64_t pos, IndexVerdict* verdict)
{
    *verdict = IndexVerdict::NotIndex;
    uint8_t h[32] = {};
    size_t got = 0;
    if (!m_reader.read(h, sizeof h, pos, &got))
        return readFailed();
    if (got < 8)
        return true;
    const int64_t moviData = m_parts.back().moviPos + 8;
    if (riff::is(h, "idx1")) {
        if (m_parts.size() != 1 || le32(h + 4) % 16 != 0)
            return true;
        return entriesName(pos, true, -1, le32(h + 4) / 16, verdict);
    }
    const int stream = riff::indexStream(h);
    uint8_t want[32] = {};
    memcpy(want, h, 8);
    want[8] = 2;
    want[11] = 1;
    memcpy(want + 12, h + 12, 4);
    memcpy(want + 16, m_header.streams[size_t(stream)].tag, 4);
    riff::put64(want + 20, uint64_t(moviData));
    if (memcmp(h, want, got) != 0)
        return headCut(pos, stream, le32(h + 4), verdict);
    if (got < sizeof h) {
        *verdict = IndexVerdict::Cut; // the file ends inside its head
        return true;
    }
    const uint32_t claimed = le32(h + 12);
    if (int64_t(le32(h + 4)) != 24 + 8 * int64_t(claimed))
        return true;
    return entriesName(pos, false, stream, claimed, verdict);
}

// An ix## whose id and size are whole but whose head is not the writer's: a completion's index that a
// kill cut inside its head, over what an earlier kill left there, when its size is the one a completion
// writes for the chunks walked in the last part and no part begins past it.
bool Completer::headCut(int64_t pos, int stream, uint32_t size, IndexVerdict* verdict)
{
    const Part& part = m_parts.back();
    if (m_parts.size() == 1 || m_lastPart != m_parts.size() - 1 || !part.holdsFrames)
        return true;
    const int64_t chunks = std::count_if(m_entries.begin(), m_entries.end(),
                                         [stream](const Entry& w) { return w.stream == stream; });
    if (int64_t(size) != 24 + 8 * chunks)
        return true;
    bool partAfter = false;
    if (!m_scan.partFrom(pos + 8, &partAfter))
        return readFailed();
    if (!partAfter)
        *verdict = IndexVerdict::Cut;
    return true;
}

// Its entries, as many as the file holds: each names the next chunk walked in its part (of its stream),
// or one inside damage. One cut by the file's end is an index cut short. One that stops naming them
// after a first part, though it claims as many entries as there are chunks, is a completion's index
// cut short over what an earlier kill left there, unless a part begins past it.
bool Completer::entriesName(int64_t pos, bool idx1, int stream, uint32_t claimed, IndexVerdict* verdict)
{
    const Part& part = m_parts.back();
    const int64_t moviData = part.moviPos + 8;
    static const std::vector<Entry> kNone;
    const std::vector<Entry>& walked =
        m_lastPart == m_parts.size() - 1 && part.holdsFrames ? m_entries : kNone;
    const auto ofStream = [idx1, stream](const Entry& w) { return idx1 || w.stream == stream; };
    auto next = walked.begin();
    const auto skipOthers = [&] {
        while (next != walked.end() && !ofStream(*next))
            ++next;
    };
    const size_t size = idx1 ? 16 : 8;
    const int64_t first = pos + (idx1 ? 8 : 32);
    const int64_t present = std::min(first + int64_t(size) * int64_t(claimed), m_size);
    bool namesDamage = false;
    int64_t mismatch = -1;
    std::vector<uint8_t> block(kScanBlock);
    for (int64_t at = first; at < present && mismatch < 0; at += int64_t(block.size())) {
        size_t got = 0;
        if (!m_reader.read(block.data(), size_t(std::min<int64_t>(int64_t(block.size()), present - at)), at,
                           &got))
            return readFailed();
        for (size_t i = 0; i < got && mismatch < 0; i += size) {
            const uint8_t* e = block.data() + i;
            const size_t n = std::min(size, got - i);
            skipOthers();
            uint8_t want[16];
            if (next != walked.end()) {
                entryBytes(want, *next, idx1, m_header.streams[next->stream].tag, moviData);
                if (entryMatches(e, want, n, idx1)) {
                    next += n == size ? 1 : 0;
                    continue;
                }
            }
            const int64_t named = idx1 ? moviData + int64_t(le32(e + 8)) : moviData + int64_t(le32(e)) - 8;
            if (n < size || (inDamage(m_damage, named) && (!idx1 || m_scan.dataStream(e) >= 0))) {
                namesDamage = true; // a chunk the damage cost (or what is left of an entry)
                continue;
            }
            mismatch = at + int64_t(i);
        }
    }
    const int64_t chunks = std::count_if(walked.begin(), walked.end(), ofStream);
    if (mismatch >= 0) {
        if (int64_t(claimed) != chunks)
            return true;
        bool partAfter = false;
        if (!m_scan.partFrom(mismatch, &partAfter))
            return readFailed();
        *verdict = partAfter ? IndexVerdict::NotIndex : IndexVerdict::Cut;
        return true;
    }
    skipOthers();
    if (first + int64_t(size) * int64_t(claimed) > m_size)
        *verdict = IndexVerdict::Cut;
    else
        *verdict = next == walked.end() && !namesDamage && int64_t(claimed) == chunks ? IndexVerdict::NamesAll
                                                                                      : IndexVerdict::Names;
    return true;
}

// The file ends in an index cut short at `pos`: it, and the index chunks of the last part walked before
// it, go with the tail; the completion writes the whole index there.
void Completer::cutIndexTail(int64_t pos)
{
    const int64_t from = m_parts.size() > 1 && m_indexRun >= 0 ? m_indexRun : pos;
    Part& part = m_parts.back();
    for (PartStream& ps : part.streams) {
        if (ps.ixPos >= from) {
            ps.ixPos = 0;
            ps.ixSize = 0;
            ps.complete = false;
        }
    }
    if (part.idx1Pos >= from) {
        part.idx1Pos = 0;
        part.idx1Size = 0;
    }
    m_tail = from;
    m_tailJudged = true;
}

// A part past the first is indexed once the ix## of every stream names its chunks.
bool Completer::lastIndexWhole() const
{
    const Part& part = m_parts.back();
    return m_parts.size() > 1 && std::all_of(part.streams.begin(), part.streams.end(),
                                             [](const PartStream& ps) { return ps.complete; });
}

// A frame whose size runs past the file's end (or into a chunk the file's end cuts) while its own bytes
// end before it (an MPEG audio frame's length, a JPEG's end marker), with an element of the file right
// after them: its size was damaged, not cut by a kill.
// It is kept as damage that cost it, and the tail is judged from that element on.
bool Completer::lastChunkSized()
{
    uint8_t h[12];
    size_t got = 0;
    if (!m_reader.read(h, sizeof h, m_tail, &got))
        return readFailed();
    const Element e = m_scan.classify(h, std::min(got, kElementBytes), m_tail);
    if ((e.kind != Element::Torn && e.kind != Element::Data) || got < sizeof h || m_scan.dataStream(h) < 0 ||
        !m_scan.opensAsFrame(e.stream, h + 8, 4))
        return true;
    const AviStream& s = m_header.streams[size_t(e.stream)];
    int64_t end = -1;
    if (s.mpegAudio) {
        const int length = riff::mpegAudioFrameBytes(h + 8);
        end = m_tail + 8 + length + (length & 1);
    } else if (s.video && !s.h264 && !jpegEndBeforeElement(m_tail + 8, &end)) {
        return false;
    }
    if (end < 0 || end + 8 > m_size)
        return true;
    Element after;
    if (!m_scan.at(end, &after))
        return readFailed();
    if (after.kind == Element::Damage || after.kind == Element::End)
        return true;
    m_damage.push_back(Span{m_tail, end, true});
    m_tail = end;
    return true;
}

// The first JPEG end marker from `from` on with an element of the file right after it (or after a pad
// byte): where that element begins, -1 when none does before the file's end.
bool Completer::jpegEndBeforeElement(int64_t from, int64_t* end)
{
    *end = -1;
    std::vector<uint8_t> block(kScanBlock + 3 + kElementBytes);
    for (int64_t base = from; base + 2 < m_size; base += int64_t(kScanBlock)) {
        size_t got = 0;
        if (!m_reader.read(block.data(), block.size(), base, &got))
            return readFailed();
        for (size_t i = 0; i < kScanBlock && i + 2 < got; ++i) {
            if (block[i] != 0xFF || block[i + 1] != 0xD9)
                continue;
            for (size_t pad = 0; pad < 2 && i + 2 + pad + 8 <= got; ++pad) {
                const uint8_t* p = block.data() + i + 2 + pad;
                if ((pad == 0 || p[-1] == 0) && m_scan.classify(p, std::min(got - i - 2 - pad, kElementBytes),
                                                                base + int64_t(i + 2 + pad))
                                                        .kind != Element::Damage) {
                    *end = base + int64_t(i + 2 + pad);
                    return true;
                }
            }
        }
    }
    return true;
}

// Whether damage [from, to) may have cost a frame. Without an index to count the frames against, no span
// proves it cost none: bytes put between or inside frames read as the last bytes of a frame that the
// damage took header and all, however short the span (a deletion leaves such a remnant). Only a finished
// part's own index says more: see mendNamedChunks().
bool Completer::spanHoldsFrame(int64_t from, int64_t to)
{
    return to > from;
}

// What ends the file is dropped when it is what a kill leaves, else kept as a JUNK chunk with the index
// after it. A part that begins there and holds nothing whole goes with it. Past an index that names
// every chunk walked (a completion or a stop cut short after writing it), the rest was judged when
// that index was written.
bool Completer::settleTail()
{
    if (m_entries.empty())
        return stop(Completion::Unreadable); // part of a frame at most: kept as it is
    const bool emptyPart = m_parts.size() - 1 > m_lastPart;
    if (emptyPart) {
        const Part& empty = m_parts.back();
        if (m_parts.size() - 1 != m_lastPart + 1 || m_tail != empty.moviPos + 12 ||
            (!m_damage.empty() && m_damage.back().from >= empty.riffPos))
            return stop(Completion::Unreadable);
    }
    if (!lastPartIndexed(&m_indexed, &m_indexEnd))
        return false;
    bool torn = m_tailJudged || (m_indexed && m_tail >= m_indexEnd &&
                                 (m_damage.empty() || m_damage.back().from < m_indexEnd));
    if (!torn && !lastChunkSized())
        return false;
    if (!torn && !m_scan.tornTail(m_tail, &torn))
        return readFailed();
    if (!torn && !ownIndexHeadCut(m_tail, &torn))
        return false;
    if (emptyPart) {
        if (!torn)
            return stop(Completion::Unreadable);
        m_tail = m_parts.back().riffPos;
        m_parts.pop_back();
    }
    if (!torn) {
        // Damage, and after it, perhaps, the chunk a kill tore: that one is the kill's tail.
        int64_t killed = -1;
        if (!m_scan.tornChunkFrom(m_tail + 1, &killed))
            return readFailed();
        if (killed < 0 && !ownIndexOverTornChunk(m_tail + 1, m_size, &killed))
            return false;
        const int64_t end = killed > 0 ? killed : m_size;
        if (!skipDamage(m_tail, end, false))
            return false;
        if (m_entries.empty())
            return stop(Completion::Unreadable); // the one frame went with the damage
        m_tail = end;
    }
    return true;
}

// Whether the last part holding a frame already carries the index a stop writes for it, naming every
// chunk walked in it: the first part's idx1, or a later part's ix## of every stream.
bool Completer::lastPartIndexed(bool* indexed, int64_t* indexEnd)
{
    *indexed = false;
    const Part& last = m_parts[m_lastPart];
    if (m_lastPart == 0) {
        if (!last.idx1Pos)
            return true;
        *indexEnd = last.idx1Pos + int64_t(last.idx1Size) + (last.idx1Size & 1);
        return idx1Names(last, indexed);
    }
    int64_t end = 0;
    for (size_t s = 0; s < last.streams.size(); ++s) {
        const PartStream& ps = last.streams[s];
        if (!ps.ixPos)
            return true;
        int64_t chunks = 0;
        uint64_t bytes = 0;
        const int read = readPartIndex(m_reader, ps, m_header.streams[s].tag, &chunks, &bytes);
        if (read < 0)
            return readFailed();
        if (read == 0 || chunks != ps.chunks || bytes != ps.bytes)
            return true;
        end = std::max(end, ps.ixPos + int64_t(ps.ixSize) + (ps.ixSize & 1));
    }
    *indexEnd = end;
    *indexed = true;
    return true;
}

bool Completer::idx1Names(const Part& part, bool* names)
{
    *names = false;
    if (int64_t(part.idx1Size) - 8 != 16 * int64_t(m_entries.size()))
        return true;
    std::vector<uint8_t> block(kScanBlock);
    for (size_t i = 0; i < m_entries.size();) {
        const size_t count = std::min(m_entries.size() - i, block.size() / 16);
        size_t got = 0;
        if (!m_reader.read(block.data(), 16 * count, part.idx1Pos + 8 + 16 * int64_t(i), &got))
            return readFailed();
        if (got != 16 * count)
            return true;
        for (size_t j = 0; j < count; ++j, ++i) {
            const uint8_t* e = block.data() + 16 * j;
            const Entry& entry = m_entries[i];
            if (memcmp(e, m_header.streams[entry.stream].tag, 4) != 0 ||
                int64_t(le32(e + 8)) != entry.pos - (part.moviPos + 8) || le32(e + 12) != entry.size)
                return true;
        }
    }
    *names = true;
    return true;
}

} // namespace morphex::completion
