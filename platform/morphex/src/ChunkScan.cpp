#include "ChunkScan.h"

#include "Riff.h"
#include "ScanLanes.h"
#include "TestSeam.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace morphex {

using riff::is;
using riff::le32;

namespace {

// A RIFF part's headers as the writer writes them; the sizes may be anything.
constexpr uint8_t kPartHead[kElementBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', 'X',
                                              'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
constexpr size_t kIndexHeadBytes = 32; // an ix## chunk's header and its own head

bool partHeadPrefix(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n && i < kElementBytes; ++i) {
        const bool size = (i >= 4 && i < 8) || (i >= 16 && i < 20);
        if (!size && p[i] != kPartHead[i])
            return false;
    }
    return true;
}

// The look-ahead tests many offsets at once (ScanLanes.h) for the bytes an element's id opens with, and
// classifies only those: a data chunk's "##dc", "##wb" (or the other forms chunkStream() reads),
// "ix##", "idx1", "JUNK", "RIFF".
bool mayOpenId(const uint8_t* p)
{
    return ((p[2] == 'd' || p[2] == 'w') && (p[3] == 'c' || p[3] == 'b')) ||
           (p[0] == 'i' && (p[1] == 'x' || p[1] == 'd')) || (p[0] == 'J' && p[1] == 'U') ||
           (p[0] == 'R' && p[1] == 'I');
}

// mayOpenId() at each of the sizeof(V) offsets from p.
template <typename V> [[gnu::always_inline]] inline bool mayOpenIdIn(const uint8_t* p)
{
    V a, b, c, d;
    memcpy(&a, p, sizeof a);
    memcpy(&b, p + 1, sizeof b);
    memcpy(&c, p + 2, sizeof c);
    memcpy(&d, p + 3, sizeof d);
    return anyLane((((c == 'd') | (c == 'w')) & ((d == 'c') | (d == 'b'))) |
                   ((a == 'i') & ((b == 'x') | (b == 'd'))) | ((a == 'J') & (b == 'U')) |
                   ((a == 'R') & (b == 'I')));
}

template <typename V> [[gnu::always_inline]] inline size_t skipLanes(const uint8_t* p, size_t i, size_t n)
{
    for (; i + sizeof(V) <= n; i += sizeof(V)) {
        if (mayOpenIdIn<V>(p + i))
            break;
    }
    return i;
}

size_t skipLanes16(const uint8_t* p, size_t i, size_t n)
{
    return skipLanes<Lanes16>(p, i, n);
}

#ifdef MORPHEX_SCAN_AVX2
__attribute__((target("avx2"))) size_t skipLanes32(const uint8_t* p, size_t i, size_t n)
{
    return skipLanes<Lanes32>(p, i, n);
}
#endif

// The first offset in [i, n) at which an element's id may start; n when none. Reads up to p[n + 2].
size_t firstIdFrom(const uint8_t* p, size_t i, size_t n)
{
    for (;;) {
#ifdef MORPHEX_SCAN_AVX2
        const bool avx2 = haveAvx2();
        i = avx2 ? skipLanes32(p, i, n) : skipLanes16(p, i, n);
        const size_t lanes = avx2 ? sizeof(Lanes32) : sizeof(Lanes16);
#else
        i = skipLanes16(p, i, n);
        const size_t lanes = sizeof(Lanes16);
#endif
        for (const size_t stop = std::min(n, i + lanes); i < stop; ++i) {
            if (mayOpenId(p + i))
                return i;
        }
        if (i >= n)
            return n;
    }
}

// Past the last of the n bytes at p that is not zero; 0 when all are.
size_t pastLastNonZero(const uint8_t* p, size_t n)
{
    for (uint64_t w[4] = {}; n >= sizeof w; n -= sizeof w) {
        memcpy(w, p + n - sizeof w, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) != 0)
            break;
    }
    while (n > 0 && p[n - 1] == 0)
        --n;
    return n;
}

// The first of the n bytes at p that is not zero; n when all are.
size_t firstNonZero(const uint8_t* p, size_t n)
{
    size_t i = 0;
    for (uint64_t w = 0; i + 8 <= n; i += 8) {
        memcpy(&w, p + i, 8);
        if (w != 0)
            break;
    }
    while (i < n && p[i] == 0)
        ++i;
    return i;
}

} // namespace

int64_t FileReader::dataFrom(int64_t at)
{
    if (at >= m_dataFrom && at < m_dataTo)
        return at;
    const off_t data = lseek(m_fd, off_t(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        return std::max(at, m_size);
    // A file system that cannot tell holes has none to tell.
    const off_t hole = data < 0 ? -1 : lseek(m_fd, data, SEEK_HOLE);
    m_dataFrom = data < 0 ? at : int64_t(data);
    m_dataTo = hole < 0 ? m_size : int64_t(hole);
    return m_dataFrom;
}

bool FileReader::read(uint8_t* to, size_t n, int64_t at, size_t* got)
{
    *got = 0;
    while (*got < n) {
        // Asked before every read: on a slow disk a cancel waits for one read at most.
        if (m_cancelled && m_cancelled()) {
            m_wasCancelled = true;
            return false;
        }
        detail::RepairRead(n - *got);
        if (const int injected = detail::Faults().take("AviCompleter::read")) {
            m_error = injected;
            return false;
        }
        const ssize_t r = pread(m_fd, to + *got, n - *got, off_t(at + int64_t(*got)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            m_error = errno;
            return false;
        }
        if (r == 0)
            break;
        *got += size_t(r);
    }
    return true;
}

// Only the ids the writer writes name frames: a video stream's "##dc", an audio stream's "##wb". An id of
// another form (an audio chunk's become "00db") is damage.
int ChunkScan::dataStream(const uint8_t* tag) const
{
    const int n = riff::chunkStream(tag);
    return n >= 0 && size_t(n) < m_streams.size() && memcmp(tag, m_streams[size_t(n)].tag, 4) == 0 ? n : -1;
}

bool ChunkScan::indexId(const uint8_t* tag) const
{
    const int ix = riff::indexStream(tag);
    return is(tag, "idx1") || (ix >= 0 && size_t(ix) < m_streams.size());
}

bool ChunkScan::opensAsFrame(int stream, const uint8_t* head, size_t got) const
{
    const AviStream& s = m_streams[size_t(stream)];
    if (got < 4)
        return false;
    if (s.video && s.h264)
        return head[0] == 0 && head[1] == 0 && (head[2] == 1 || (head[2] == 0 && head[3] == 1));
    if (s.video)
        return head[0] == 0xFF && head[1] == 0xD8;
    if (s.mpegAudio)
        return riff::mpegAudioFrameBytes(head) > 0;
    return true;
}

bool ChunkScan::frameEnd(const Element& e, int64_t pos, const uint8_t* head, size_t got, const uint8_t* tail,
                         FrameEnd* end, int64_t* length)
{
    *end = FrameEnd::Unknown;
    const AviStream& s = m_streams[size_t(e.stream)];
    if (s.mpegAudio) {
        const int n = got >= 4 ? riff::mpegAudioFrameBytes(head) : -1;
        if (length)
            *length = n;
        if (n > 0)
            *end = uint32_t(n) == e.size ? FrameEnd::AsSized : FrameEnd::Elsewhere;
        return true;
    }
    if (!s.video || s.h264 || e.size < 4)
        return true;
    if (tail && tail[0] == 0xFF && tail[1] == 0xD9) {
        *end = FrameEnd::AsSized;
        return true;
    }
    if (tail && tail[1] != 0)
        return true;
    return paddedJpegEnd(pos + 8, e.size, end);
}

// A JPEG that a camera padded ends with its end marker and zeros up to where its size says: the last
// block is read back over the zeros, never the frame's body. Zeros through the whole block are padding
// too (a JPEG's own bytes never end in a run of zeros), whose frame is not told by them. One zero alone after
// the marker is what a chunk's pad byte leaves when a size runs onto the next chunk: nothing is told by it.
bool ChunkScan::paddedJpegEnd(int64_t payload, uint32_t size, FrameEnd* end)
{
    const size_t n = std::min<size_t>(size, kPadBlock);
    m_padBlock.resize(n);
    size_t got = 0;
    if (!m_reader.read(m_padBlock.data(), n, payload + int64_t(size) - int64_t(n), &got))
        return false;
    if (got != n)
        return true;
    size_t zeros = 0;
    while (zeros < n && m_padBlock[n - 1 - zeros] == 0)
        ++zeros;
    if (zeros == n) {
        if (n < size)
            *end = FrameEnd::Padded;
        return true;
    }
    const size_t marker = n - zeros;
    if (zeros != 1 && marker >= 2 && m_padBlock[marker - 2] == 0xFF && m_padBlock[marker - 1] == 0xD9)
        *end = FrameEnd::AsSized;
    return true;
}
Element ChunkScan::classify(const uint8_t* p, size_t got, int64_t pos) const
{
    Element e;
    e.next = pos;
    if (got < 8) {
        e.kind = Element::End;
        return e;
    }
    e.size = le32(p + 4);
    e.next = pos + 8 + int64_t(e.size) + (e.size & 1);
    const bool fits = e.size != riff::kOpenSize && pos + 8 + int64_t(e.size) <= m_reader.size();
    if (is(p, "RIFF")) {
        if (got < kElementBytes) {
            e.kind = Element::End; // a part's headers cut by the file's end
        } else if (partHeadPrefix(p, kElementBytes)) {
            e.kind = Element::Part;
            e.next = pos + int64_t(kElementBytes);
        }
        return e;
    }
    const int stream = dataStream(p);
    const int ix = riff::indexStream(p);
    if (stream >= 0) {
        e.stream = stream;
        e.kind = fits ? Element::Data : Element::Torn;
    } else if (ix >= 0 && size_t(ix) < m_streams.size()) {
        e.stream = ix;
        e.kind = fits ? Element::Index : Element::Torn;
    } else if (is(p, "idx1")) {
        e.kind = fits ? Element::Idx1 : Element::Torn;
    } else if (is(p, "JUNK")) {
        e.kind = fits ? Element::Junk : Element::Torn;
    }
    return e;
}

bool ChunkScan::at(int64_t pos, Element* e)
{
    uint8_t b[kElementBytes];
    size_t got = 0;
    if (!m_reader.read(b, sizeof b, pos, &got))
        return false;
    *e = classify(b, got, pos);
    return true;
}

bool ChunkScan::candidate(const uint8_t* block, size_t got, size_t i, int64_t base, bool* ok)
{
    const Element e = classify(block + i, std::min(got - i, kElementBytes), base + int64_t(i));
    if (e.kind == Element::Part)
        return true;
    if (e.kind != Element::Data && e.kind != Element::Index && e.kind != Element::Idx1 &&
        e.kind != Element::Junk)
        return false;
    if (e.kind == Element::Data && e.size >= 4) {
        // A frame opens as its codec's frames do; one whose own bytes end where its size says is a
        // chunk, whatever follows it (a lone chunk between two damages).
        uint8_t head[4];
        size_t headBytes = 0;
        if (i + 12 <= got) {
            memcpy(head, block + i + 8, 4);
            headBytes = 4;
        } else if (!m_reader.read(head, 4, base + int64_t(i) + 8, &headBytes)) {
            *ok = false;
            return false;
        }
        if (!opensAsFrame(e.stream, head, headBytes))
            return false;
        const int64_t tailAt = int64_t(i) + 8 + int64_t(e.size) - 2;
        FrameEnd end = FrameEnd::Unknown;
        if (!frameEnd(e, base + int64_t(i), head, headBytes,
                      tailAt + 2 <= int64_t(got) ? block + tailAt : nullptr, &end)) {
            *ok = false;
            return false;
        }
        if (end != FrameEnd::Unknown)
            return end == FrameEnd::AsSized || end == FrameEnd::Padded;
    }
    // A plausible header inside a frame's bytes is rarely followed by another element of the file, or by
    // what is shaped like one whose id was damaged. The block at hand holds what follows a short chunk;
    // a longer one's follower is read.
    uint8_t follower[kElementBytes];
    size_t followerBytes = 0;
    const int64_t inBlock = e.next - base;
    if (inBlock + int64_t(kElementBytes) <= int64_t(got)) {
        memcpy(follower, block + inBlock, kElementBytes);
        followerBytes = kElementBytes;
    } else if (!m_reader.read(follower, sizeof follower, e.next, &followerBytes)) {
        *ok = false;
        return false;
    }
    const Element after = classify(follower, followerBytes, e.next);
    // Damage is a whole header (fewer bytes are the file's end), so its id can be looked at.
    if (after.kind != Element::Damage || riff::chunkShaped(follower))
        return true;
    // Zeros over the follower's header (four in a row) are damage: no frame's bytes hold them where a
    // plausible header's size ends (an H.264 frame's never hold three, a JPEG's only as the padding
    // after its end marker).
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    for (size_t at = 0; at + 4 <= 8; ++at) {
        if (memcmp(follower + at, kZeros, 4) == 0)
            return true;
    }
    // A follower whose id was damaged past its shape still says where it ends, and an element of the
    // file there shows that it was one (a lone chunk between two damaged ids).
    Element then;
    if (!at(after.next, &then)) {
        *ok = false;
        return false;
    }
    return then.kind != Element::Damage && then.kind != Element::End;
}

bool ChunkScan::wholeAt(int64_t pos, bool* whole)
{
    uint8_t b[kElementBytes + 8];
    size_t got = 0;
    if (!m_reader.read(b, sizeof b, pos, &got))
        return false;
    bool ok = true;
    *whole = got >= 8 && candidate(b, got, 0, pos, &ok);
    return ok;
}

bool ChunkScan::partFrom(int64_t from, bool* found)
{
    *found = false;
    m_block.resize(kScanBlock + kElementBytes);
    for (int64_t base = from; base + int64_t(kElementBytes) <= m_reader.size(); base += int64_t(kScanBlock)) {
        base = m_reader.dataFrom(base);
        if (base + int64_t(kElementBytes) > m_reader.size())
            break;
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        if (got < kElementBytes)
            break;
        const size_t end = std::min(kScanBlock, got - kElementBytes + 1);
        for (const uint8_t* p = m_block.data();
             (p = static_cast<const uint8_t*>(memchr(p, 'R', size_t(m_block.data() + end - p)))) != nullptr;
             ++p) {
            if (partHeadPrefix(p, kElementBytes)) {
                *found = true;
                return true;
            }
        }
    }
    return true;
}

bool ChunkScan::next(int64_t from, int64_t* found)
{
    return next(from, found, BlockWatch());
}

bool ChunkScan::next(int64_t from, int64_t* found, const BlockWatch& watch)
{
    if (m_scanFrom >= 0 && from >= m_scanFrom && (m_scanFound < 0 || from <= m_scanFound)) {
        *found = m_scanFound;
        return true;
    }
    // Blocks overlap by a header, so that one straddling two blocks is classified whole.
    m_block.resize(kScanBlock + kElementBytes);
    *found = -1;
    const int64_t size = m_reader.size();
    int64_t torn = -1;
    int64_t zerosFrom = from; // past the last byte seen that is not zero
    int64_t seenTo = from;    // read, or a hole
    for (int64_t base = from; base + 8 <= size && *found < 0; base += int64_t(kScanBlock)) {
        base = m_reader.dataFrom(base); // a hole holds no element
        seenTo = std::max(seenTo, std::min(base, size));
        if (base + 8 > size)
            break;
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        if (got < 8)
            break;
        const uint8_t* b = m_block.data();
        const size_t past = pastLastNonZero(b, got);
        if (past)
            zerosFrom = base + int64_t(past);
        seenTo = base + int64_t(got);
        const size_t end = std::min(kScanBlock, got - 7);
        size_t seen = end;
        std::vector<size_t> ids; // this block's, for the watch
        // No id opens in the zeros that end the block (blocks never written, a camera's padding).
        const size_t idsEnd = std::min(end, past);
        for (size_t i = firstIdFrom(b, 0, idsEnd); i < idsEnd; i = firstIdFrom(b, i + 1, idsEnd)) {
            if (watch)
                ids.push_back(i);
            if (torn < 0 && tornChunkAt(b + i, base + int64_t(i)))
                torn = base + int64_t(i);
            bool ok = true;
            if (candidate(b, got, i, base, &ok)) {
                *found = base + int64_t(i);
                seen = i + 1;
                break;
            }
            if (!ok)
                return false;
        }
        if (watch)
            watch(b, got, base, seen, ids);
    }
    m_scanFrom = from;
    m_scanFound = *found;
    m_scanTorn = torn;
    m_scanZerosFrom = *found < 0 && seenTo >= size ? zerosFrom : -1;
    return true;
}

// A data chunk that opens as its stream's frames and that the file's end cuts: a kill's torn chunk.
// Reads p[0, 12) when the file holds them.
bool ChunkScan::tornChunkAt(const uint8_t* p, int64_t pos) const
{
    if (pos + 12 > m_reader.size())
        return false;
    const Element e = classify(p, 8, pos);
    return e.kind == Element::Torn && dataStream(p) >= 0 && opensAsFrame(e.stream, p + 8, 4);
}

bool ChunkScan::tornChunkFrom(int64_t from, int64_t* found)
{
    // The look-ahead that read from here to the file's end noted it.
    if (m_scanFrom >= 0 && m_scanFound < 0 && from >= m_scanFrom && (m_scanTorn < 0 || from <= m_scanTorn)) {
        *found = m_scanTorn;
        return true;
    }
    *found = -1;
    m_block.resize(kScanBlock + 12);
    for (int64_t base = from; base + 12 <= m_reader.size(); base += int64_t(kScanBlock)) {
        base = m_reader.dataFrom(base);
        if (base + 12 > m_reader.size())
            break;
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        if (got < 12)
            break;
        const uint8_t* b = m_block.data();
        const size_t end = std::min(kScanBlock, got - 11);
        for (size_t i = firstIdFrom(b, 0, end); i < end; i = firstIdFrom(b, i + 1, end)) {
            if (tornChunkAt(b + i, base + int64_t(i))) {
                *found = base + int64_t(i);
                return true;
            }
        }
    }
    return true;
}

bool ChunkScan::tornTail(int64_t from, bool* torn)
{
    *torn = true;
    const int64_t size = m_reader.size();
    // Blocks a crash left unwritten read as zeros; what follows them must still be what a kill leaves.
    int64_t nonZero = from;
    if (!nonZeroFrom(from, &nonZero))
        return false;
    if (size - from < 8 || size - nonZero < 8)
        return true;
    return tornElement(nonZero, torn);
}

// The first byte from `from` on that is not zero (the file's size: none). Where the last look-ahead read
// to the file's end, only the few bytes before the zeros it saw there are read.
bool ChunkScan::nonZeroFrom(int64_t from, int64_t* at)
{
    const int64_t size = m_reader.size();
    if (m_scanZerosFrom >= 0 && from + int64_t(kElementBytes) >= m_scanZerosFrom) {
        uint8_t b[kElementBytes];
        size_t got = 0;
        if (from < m_scanZerosFrom && !m_reader.read(b, size_t(m_scanZerosFrom - from), from, &got))
            return false;
        const size_t zeros = firstNonZero(b, got);
        *at = zeros < got ? from + int64_t(zeros) : size;
        return true;
    }
    m_block.resize(kScanBlock);
    int64_t pos = from;
    for (size_t got = 1; got > 0;) {
        pos = m_reader.dataFrom(pos);
        if (pos >= size)
            break;
        if (!m_reader.read(m_block.data(), m_block.size(), pos, &got))
            return false;
        const size_t zeros = firstNonZero(m_block.data(), got);
        pos += int64_t(zeros);
        if (zeros < got)
            break;
    }
    *at = std::min(pos, size);
    return true;
}

// Whether the element at `pos` is one of the file's, cut by the file's end.
bool ChunkScan::tornElement(int64_t pos, bool* torn)
{
    uint8_t b[kIndexHeadBytes];
    size_t got = 0;
    if (!m_reader.read(b, sizeof b, pos, &got))
        return false;
    const Element e = classify(b, std::min(got, kElementBytes), pos);
    *torn = false;
    if (e.kind == Element::End) { // a part's headers cut short
        *torn = partHeadPrefix(b, got);
        return true;
    }
    // An index cut by the file's end was judged by the walk, which knows the chunks it names.
    if (e.kind != Element::Torn || is(b, "JUNK") || indexId(b))
        return true;
    *torn = true; // a data chunk of one of the file's streams
    return true;
}

} // namespace morphex
