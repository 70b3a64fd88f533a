#include "ChunkScan.h"

#include "Riff.h"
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

} // namespace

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
    return after.kind != Element::Damage || (followerBytes >= 8 && riff::chunkShaped(follower));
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
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        for (size_t i = 0; i < kScanBlock && i + kElementBytes <= got; ++i) {
            if (m_block[i] == 'R' && partHeadPrefix(m_block.data() + i, kElementBytes)) {
                *found = true;
                return true;
            }
        }
    }
    return true;
}

bool ChunkScan::next(int64_t from, int64_t* found)
{
    if (m_scanFrom >= 0 && from >= m_scanFrom && (m_scanFound < 0 || from <= m_scanFound)) {
        *found = m_scanFound;
        return true;
    }
    // Blocks overlap by a header, so that one straddling two blocks is classified whole.
    m_block.resize(kScanBlock + kElementBytes);
    *found = -1;
    for (int64_t base = from; base + 8 <= m_reader.size() && *found < 0; base += int64_t(kScanBlock)) {
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        for (size_t i = 0; i < kScanBlock && i + 8 <= got; ++i) {
            const uint8_t* p = m_block.data() + i;
            if (!((p[0] >= '0' && p[0] <= '9') || p[0] == 'i' || p[0] == 'R' || p[0] == 'J'))
                continue;
            bool ok = true;
            if (candidate(m_block.data(), got, i, base, &ok)) {
                *found = base + int64_t(i);
                break;
            }
            if (!ok)
                return false;
        }
    }
    m_scanFrom = from;
    m_scanFound = *found;
    return true;
}

bool ChunkScan::tornChunkFrom(int64_t from, int64_t* found)
{
    *found = -1;
    m_block.resize(kScanBlock + 12);
    for (int64_t base = from; base + 12 <= m_reader.size(); base += int64_t(kScanBlock)) {
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        for (size_t i = 0; i < kScanBlock && i + 12 <= got; ++i) {
            const uint8_t* p = m_block.data() + i;
            const Element e = classify(p, 8, base + int64_t(i));
            if (e.kind == Element::Torn && dataStream(p) >= 0 && opensAsFrame(e.stream, p + 8, 4)) {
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
    m_block.resize(kScanBlock);
    for (bool zeros = true; zeros && nonZero < size;) {
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), nonZero, &got))
            return false;
        const auto first =
            std::find_if(m_block.begin(), m_block.begin() + int64_t(got), [](uint8_t b) { return b != 0; });
        nonZero += first - m_block.begin();
        zeros = first == m_block.begin() + int64_t(got) && got > 0;
        if (got == 0)
            break;
    }
    if (size - from < 8 || size - nonZero < 8)
        return true;
    return tornElement(nonZero, torn);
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
