#include "AviFile.h"
#include "Completer.h"
#include "Riff.h"
#include "TestSeam.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morphex::completion {

namespace {

using riff::le32;

constexpr uint32_t kKeyFlag = 0x10; // idx1: AVIIF_KEYFRAME

uint32_t streamLength(const AviStream& s, int64_t chunks, uint64_t bytes)
{
    return s.sampleSize ? uint32_t(bytes / s.sampleSize) : uint32_t(chunks);
}

bool writeAll(int fd, const uint8_t* from, size_t n, int64_t at)
{
    detail::RepairWrote('w', at, int64_t(n));
    if (const int injected = detail::Faults().take("AviCompleter::write")) {
        errno = injected;
        return false;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t w = pwrite(fd, from + done, n - done, off_t(at + int64_t(done)));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

bool syncData(int fd)
{
    detail::RepairWrote('s', 0, 0);
    if (const int injected = detail::Faults().take("AviCompleter::sync")) {
        errno = injected;
        return false;
    }
    return fdatasync(fd) == 0;
}

} // namespace

bool inDamage(const std::vector<Span>& damage, int64_t pos)
{
    return std::any_of(damage.begin(), damage.end(),
                       [pos](const Span& d) { return pos >= d.from && pos < d.to; });
}

int readPartIndex(FileReader& reader, const PartStream& ps, const char* tag, int64_t* chunks, uint64_t* bytes,
                  std::vector<Entry>* entries, uint16_t stream)
{
    uint8_t h[32];
    size_t got = 0;
    if (!reader.read(h, sizeof h, ps.ixPos, &got))
        return -1;
    const uint32_t n = got == sizeof h ? le32(h + 12) : 0;
    if (got != sizeof h || h[8] != 2 || h[9] != 0 || h[11] != 1 || memcmp(h + 16, tag, 4) != 0 ||
        int64_t(ps.ixSize) != 32 + 8 * int64_t(n))
        return 0;
    const int64_t base = int64_t(le32(h + 20)) | int64_t(le32(h + 24)) << 32;
    std::vector<uint8_t> block(std::min<size_t>(8 * size_t(n), kScanBlock));
    *chunks = n;
    *bytes = 0;
    for (uint32_t done = 0; done < n;) {
        const uint32_t count = std::min<uint32_t>(n - done, uint32_t(block.size() / 8));
        if (!reader.read(block.data(), 8 * size_t(count), ps.ixPos + 32 + 8 * int64_t(done), &got))
            return -1;
        if (got != 8 * size_t(count))
            return 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t sizeField = le32(block.data() + 8 * i + 4);
            const uint32_t size = sizeField & ~kNotKeyBit;
            *bytes += size;
            if (entries)
                entries->push_back(Entry{base + int64_t(le32(block.data() + 8 * i)) - 8, size, stream,
                                         !(sizeField & kNotKeyBit),
                                         ps.ixPos + 32 + 8 * int64_t(done + i) + 4});
        }
        done += count;
    }
    return 1;
}

// A finished part is read through its own index: its counts are what a reader of it finds.
bool Completer::countParts()
{
    for (size_t i = 0; i <= m_lastPart; ++i) {
        for (size_t s = 0; s < m_header.streams.size(); ++s) {
            PartStream& ps = m_parts[i].streams[s];
            if (i < m_lastPart) {
                if (!ps.ixPos)
                    return stop(Completion::Unreadable); // a finished part without its index
                const int read = readPartIndex(m_reader, ps, m_header.streams[s].tag, &ps.chunks, &ps.bytes);
                if (read < 0)
                    return readFailed();
                if (read == 0)
                    return stop(Completion::Unreadable);
            }
            m_counts[s].chunks += ps.chunks;
            m_counts[s].bytes += ps.bytes;
        }
    }
    if (m_lastPart == 0)
        return true;
    if (!m_header.odmlPos)
        return stop(Completion::Unreadable);
    for (const AviStream& s : m_header.streams) {
        if (!s.superIndexPos || (s.superIndexSize - 24) / 16 < m_lastPart + 1)
            return stop(Completion::Unreadable); // no slot for this part
    }
    return true;
}

// What the trailer writes after the last part's chunks: idx1 for a one-part file, else that part's
// ix## chunks; nothing when they are there already.
void Completer::planIndex()
{
    Part& last = m_parts[m_lastPart];
    m_superIndexParts = m_lastPart == 0 ? 0 : uint32_t(m_lastPart + 1);
    m_indexAt = m_tail;
    if (m_indexed) {
        m_finalSize = m_tail;
        m_moviEnd = m_lastPart == 0 ? last.idx1Pos : m_indexEnd;
        return;
    }
    // An index begins at an even offset, as every chunk the writer writes does.
    m_index.assign(size_t(m_tail & 1), 0);
    const int64_t at = m_tail + int64_t(m_index.size());
    if (m_lastPart == 0) {
        m_index.resize(m_index.size() + 8 + 16 * m_entries.size());
        uint8_t* e = m_index.data() + (at - m_tail);
        memcpy(e, "idx1", 4);
        riff::put32(e + 4, uint32_t(16 * m_entries.size()));
        e += 8;
        for (const Entry& entry : m_entries) {
            memcpy(e, m_header.streams[entry.stream].tag, 4);
            riff::put32(e + 4, entry.key ? kKeyFlag : 0);
            riff::put32(e + 8, uint32_t(entry.pos - (last.moviPos + 8)));
            riff::put32(e + 12, entry.size);
            e += 16;
        }
        m_moviEnd = at;
    } else {
        for (size_t s = 0; s < m_header.streams.size(); ++s) {
            const AviStream& stream = m_header.streams[s];
            const size_t from = m_index.size();
            const int64_t n = last.streams[s].chunks;
            m_index.resize(from + 32 + 8 * size_t(n));
            uint8_t* x = m_index.data() + from;
            memcpy(x, "ix", 2);
            memcpy(x + 2, stream.tag, 2);
            riff::put32(x + 4, uint32_t(24 + 8 * n));
            riff::put16(x + 8, 2); // wLongsPerEntry
            x[10] = 0;             // bIndexSubType
            x[11] = 1;             // bIndexType: index of chunks
            riff::put32(x + 12, uint32_t(n));
            memcpy(x + 16, stream.tag, 4);
            riff::put64(x + 20, uint64_t(last.moviPos + 8)); // qwBaseOffset
            riff::put32(x + 28, 0);
            x += 32;
            for (const Entry& entry : m_entries) {
                if (entry.stream != s)
                    continue;
                riff::put32(x, uint32_t(entry.pos + 8 - (last.moviPos + 8)));
                riff::put32(x + 4, entry.size | (entry.key ? 0 : kNotKeyBit));
                x += 8;
            }
            last.streams[s].ixPos = m_tail + int64_t(from);
            last.streams[s].ixSize = uint32_t(32 + 8 * n);
        }
        m_moviEnd = m_tail + int64_t(m_index.size());
    }
    m_finalSize = m_tail + int64_t(m_index.size());
}

// The header's fields: sizes, counts, and the super index and odml header the parts need; the JUNK
// chunks over damage; the list sizes the header's layout proves.
void Completer::planPatches()
{
    const Part& last = m_parts[m_lastPart];
    patch32(last.moviPos + 4, uint32_t(m_moviEnd - (last.moviPos + 8)));
    patch32(last.riffPos + 4, uint32_t(m_finalSize - (last.riffPos + 8)));
    int64_t firstPartVideo = 0;
    int64_t videoFrames = 0;
    int64_t odmlFrames = 0;
    for (size_t s = 0; s < m_header.streams.size(); ++s) {
        const AviStream& stream = m_header.streams[s];
        const StreamCount& count = m_counts[s];
        const uint32_t length = streamLength(stream, count.chunks, count.bytes);
        patch32(stream.strhPos + 32, length);        // dwLength
        patch32(stream.strhPos + 36, count.maxSize); // dwSuggestedBufferSize
        if (stream.video) {
            firstPartVideo = std::max(firstPartVideo, m_parts[0].streams[s].chunks);
            videoFrames = std::max(videoFrames, count.chunks);
        } else if (stream.mpegAudio) {
            odmlFrames += count.chunks;
        }
        if (stream.rate)
            m_result.recordedMs = std::max(m_result.recordedMs, int64_t(length) * int64_t(stream.scale) *
                                                                    1000 / int64_t(stream.rate));
        m_result.packets += count.chunks;
        if (!stream.superIndexPos)
            continue;
        // The slot from its entry count on: count, chunk id, three reserved longs, then 16 bytes an
        // entry (offset, size, duration of each part's ix##).
        std::vector<uint8_t> slot(stream.superIndexSize - 4);
        riff::put32(slot.data(), m_superIndexParts);
        memcpy(slot.data() + 4, stream.tag, 4);
        for (uint32_t i = 0; i < m_superIndexParts; ++i) {
            const PartStream& ps = m_parts[i].streams[s];
            uint8_t* e = slot.data() + 20 + 16 * i;
            riff::put64(e, uint64_t(ps.ixPos));
            riff::put32(e + 8, ps.ixSize);
            riff::put32(e + 12, streamLength(stream, ps.chunks, ps.bytes));
        }
        const char* slotTag = m_superIndexParts ? "indx" : "JUNK";
        m_patches.emplace_back(stream.superIndexPos, std::vector<uint8_t>(slotTag, slotTag + 4));
        m_patches.emplace_back(stream.superIndexPos + 12, std::move(slot));
    }
    patch32(m_header.totalFramesPos, uint32_t(firstPartVideo));
    if (m_header.odmlPos) {
        const char* tag = m_superIndexParts ? "LIST" : "JUNK";
        m_patches.emplace_back(m_header.odmlPos, std::vector<uint8_t>(tag, tag + 4));
        patch32(m_header.odmlPos + 20, m_superIndexParts ? uint32_t(videoFrames + odmlFrames) : 0);
    }
    for (const auto& [at, size] : m_header.sizeFixes)
        patch32(at, size);
    for (const auto& [at, field] : m_entrySizes)
        patch32(at, field);
    // Damage is kept where it lies. A JUNK chunk covers a span exactly (readers that skip a chunk by its
    // size land on the next one, at whatever offset the damage left it); a span too short for its
    // header stays as it is, between the chunks an index names and a scanning reader resyncs on.
    for (const Span& d : m_damage) {
        if (d.mendedStream >= 0) {
            // The header the part's index gives; the frame's own bytes are kept as they are.
            std::vector<uint8_t> head(kJunkHeader);
            memcpy(head.data(), m_header.streams[size_t(d.mendedStream)].tag, 4);
            riff::put32(head.data() + 4, uint32_t(d.to - d.from - kJunkHeader));
            m_patches.emplace_back(d.from, std::move(head));
            m_result.kept += kJunkHeader;
            continue;
        }
        (d.frameLost ? m_result.skipped : m_result.kept) += d.to - d.from;
        if (d.to - d.from < kJunkHeader)
            continue;
        std::vector<uint8_t> junk{'J', 'U', 'N', 'K', 0, 0, 0, 0};
        riff::put32(junk.data() + 4, uint32_t(d.to - d.from - kJunkHeader));
        m_patches.emplace_back(d.from, std::move(junk));
    }
}

// Room: the index's blocks are reserved first, and without them nothing is changed. The index is
// written where nothing a reader uses lies and synced; only then the header fields and JUNK headers.
bool Completer::write()
{
    int err = 0;
    const int64_t room = m_finalSize - m_indexAt;
    while (room > 0 && fallocate(m_fd, FALLOC_FL_KEEP_SIZE, off_t(m_indexAt), off_t(room)) != 0) {
        if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    if (AviFile::isNoRoom(err)) {
        m_result.needed = roomNeeded();
        return stop(Completion::NoRoom, err);
    }
    if (!m_index.empty() && (!writeAll(m_fd, m_index.data(), m_index.size(), m_indexAt) || !syncData(m_fd)))
        return failedWriting(errno);
    for (const auto& [at, bytes] : m_patches) {
        if (!writeAll(m_fd, bytes.data(), bytes.size(), at))
            return failedWriting(errno);
    }
    // Whatever lay past the new end (a torn chunk, room reserved ahead) goes back to the disk.
    detail::RepairWrote('t', m_finalSize, 0);
    if (ftruncate(m_fd, off_t(m_finalSize)) != 0 || !syncData(m_fd))
        return failedWriting(errno);
    return true;
}

// What the writes will cover of the file as it is (the index's place, the header fields and JUNK headers,
// what the new end gives back), read before anything is written, so that a write that fails can put the
// file back as it was. A given-back end too large to hold is not kept: it is what a kill left.
bool Completer::saveWhatIsWritten()
{
    std::vector<std::pair<int64_t, int64_t>> spans;
    if (!m_index.empty())
        spans.emplace_back(m_indexAt, m_indexAt + int64_t(m_index.size()));
    for (const auto& [at, bytes] : m_patches)
        spans.emplace_back(at, at + int64_t(bytes.size()));
    if (m_finalSize < m_size && m_size - m_finalSize <= kSavedTailBytes)
        spans.emplace_back(m_finalSize, m_size);
    for (const auto& [from, to] : spans) {
        const int64_t end = std::min(to, m_size);
        if (from >= end)
            continue;
        std::vector<uint8_t> bytes(size_t(end - from));
        size_t got = 0;
        if (!m_reader.read(bytes.data(), bytes.size(), from, &got))
            return readFailed();
        bytes.resize(got);
        m_saved.emplace_back(from, std::move(bytes));
    }
    return true;
}

// A write failed: the file goes back to its length and to the bytes it had where the completion wrote,
// as far as the disk lets it; a later repair completes it the same way.
bool Completer::failedWriting(int err)
{
    if (m_finalSize != m_size)
        (void)!ftruncate(m_fd, off_t(m_size));
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        const auto& [at, bytes] = *it;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t w =
                pwrite(m_fd, bytes.data() + done, bytes.size() - done, off_t(at + int64_t(done)));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += size_t(w);
        }
    }
    (void)!fdatasync(m_fd);
    if (AviFile::isNoRoom(err)) {
        m_result.needed = roomNeeded();
        return stop(Completion::NoRoom, err);
    }
    return stop(Completion::Failed, err);
}

// The free room the index needs, in the file system's blocks: those past the blocks the file holds
// (its own, and those reserved past its end as it was written), and the holes it has where the index goes.
int64_t Completer::roomNeeded() const
{
    struct stat st;
    const bool known = fstat(m_fd, &st) == 0;
    const int64_t block = known && st.st_blksize > 0 ? int64_t(st.st_blksize) : 4096;
    const auto up = [block](int64_t v) { return (v + block - 1) / block * block; };
    const int64_t heldPastEnd = known ? std::max<int64_t>(0, int64_t(st.st_blocks) * 512 - up(m_size)) : 0;
    int64_t needed = std::max<int64_t>(0, up(m_finalSize) - up(m_size) - heldPastEnd);
    const int64_t end = std::min(m_size, m_finalSize);
    for (int64_t at = m_indexAt; at < end;) {
        const off_t hole = lseek(m_fd, off_t(at), SEEK_HOLE);
        if (hole < 0 || hole >= end)
            break;
        const off_t data = lseek(m_fd, hole, SEEK_DATA);
        const int64_t to = data < 0 || data > end ? end : int64_t(data);
        needed += up(to) - int64_t(hole) / block * block;
        at = to;
    }
    return needed;
}

} // namespace morphex::completion
