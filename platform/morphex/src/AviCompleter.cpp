#include "AviCompleter.h"

#include "AviFile.h"
#include "ChunkScan.h"
#include "Riff.h"
#include "TestSeam.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morphex {

namespace {

using riff::is;
using riff::le32;

// The header (hdrl, INFO, padding) is a few kilobytes plus 4 KiB per stream for its super index slot.
constexpr size_t kHeadBytes = 1 << 20;
// How much of an H.264 frame is read at first to find its first slice; x264's first frame carries a
// long SEI before it, which a second read of a bounded head covers. A frame whose slice is not in that
// head is not taken for a keyframe.
constexpr size_t kH264HeadBytes = 4096;
constexpr size_t kH264FrameHeadBytes = 64 << 10;
constexpr uint32_t kKeyFlag = 0x10;          // idx1: AVIIF_KEYFRAME
constexpr uint32_t kNotKeyBit = 0x80000000u; // ix##: the size's top bit marks a frame that is not a key
constexpr uint16_t kWaveMp3 = 0x55;
constexpr uint16_t kWaveMp2 = 0x50;

struct Stream
{
    char tag[4] = {}; // its data chunks' id ("00dc", "01wb")
    bool video = false;
    bool h264 = false;
    bool mpegAudio = false; // MP3 or MP2: the odml header counts its chunks among the frames
    int64_t strhPos = 0;    // the strh chunk's data
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t sampleSize = 0;
    int64_t superIndexPos = 0; // its super index slot's chunk header ("indx", or "JUNK" while unused)
    uint32_t superIndexSize = 0;
    int64_t chunks = 0; // over the parts up to the last one with a frame
    uint64_t bytes = 0;
    uint32_t maxSize = 0;

    // The stream header's length: chunks, or for a stream of fixed-size samples the samples.
    uint32_t length(int64_t n, uint64_t b) const
    {
        return sampleSize ? uint32_t(b / sampleSize) : uint32_t(n);
    }
};

struct PartStream
{
    int64_t chunks = 0;
    uint64_t bytes = 0;
    int64_t ixPos = 0; // its ix## chunk, once the part was finished
    uint32_t ixSize = 0;
};

struct Part
{
    int64_t riffPos = 0;
    int64_t moviPos = 0; // the LIST header
    std::vector<PartStream> streams;
};

struct Entry
{
    int64_t pos; // the chunk header
    uint32_t size;
    uint16_t stream;
    bool key;
};

struct Header
{
    int64_t totalFramesPos = 0; // avih dwTotalFrames
    int64_t odmlPos = 0;        // the odml slot's chunk header ("JUNK", or "LIST" once OpenDML)
    int64_t moviPos = 0;
    std::vector<Stream> streams;
};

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
        if (w <= 0)
            return false;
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

// A finished part's ix## chunk, as a reader of the part finds its frames: its chunks and bytes. 1 when
// it is an index of the stream's chunks, 0 when not, -1 when it cannot be read.
int readPartIndex(FileReader& reader, const PartStream& ps, const char* tag, int64_t* chunks, uint64_t* bytes)
{
    uint8_t h[32];
    size_t got = 0;
    if (!reader.read(h, sizeof h, ps.ixPos, &got))
        return -1;
    const uint32_t n = got == sizeof h ? le32(h + 12) : 0;
    if (got != sizeof h || h[8] != 2 || h[9] != 0 || h[11] != 1 || memcmp(h + 16, tag, 4) != 0 ||
        int64_t(ps.ixSize) != 32 + 8 * int64_t(n))
        return 0;
    std::vector<uint8_t> block(std::min<size_t>(8 * size_t(n), kScanBlock));
    *chunks = n;
    *bytes = 0;
    for (uint32_t done = 0; done < n;) {
        const uint32_t count = std::min<uint32_t>(n - done, uint32_t(block.size() / 8));
        if (!reader.read(block.data(), 8 * size_t(count), ps.ixPos + 32 + 8 * int64_t(done), &got))
            return -1;
        if (got != 8 * size_t(count))
            return 0;
        for (uint32_t i = 0; i < count; ++i)
            *bytes += le32(block.data() + 8 * i + 4) & ~kNotKeyBit;
        done += count;
    }
    return 1;
}

// Reads the header up to the first movi list: where each field to rewrite lies.
bool parseHeader(const uint8_t* head, size_t n, Header* h)
{
    if (n < 12 || !is(head, "RIFF") || !is(head + 8, "AVI "))
        return false;
    size_t pos = 12;
    while (pos + 12 <= n) {
        const uint8_t* p = head + pos;
        const uint32_t size = le32(p + 4);
        const uint8_t* data = p + 8;
        const bool whole = size <= n - pos - 8;
        if (is(p, "LIST") && is(data, "movi")) {
            h->moviPos = int64_t(pos);
            break;
        }
        if (is(p, "LIST") && (is(data, "hdrl") || is(data, "strl"))) {
            pos += 12; // step inside
            continue;
        }
        if (!whole)
            return false;
        if (is(p, "avih") && size >= 20) {
            h->totalFramesPos = int64_t(pos) + 8 + 16;
        } else if (is(p, "strh") && size >= 48) {
            Stream s;
            s.video = is(data, "vids");
            if (!s.video && !is(data, "auds"))
                return false; // this writer makes video and audio streams only
            const size_t index = h->streams.size();
            if (index > 99)
                return false;
            s.tag[0] = char('0' + index / 10);
            s.tag[1] = char('0' + index % 10);
            s.tag[2] = s.video ? 'd' : 'w';
            s.tag[3] = s.video ? 'c' : 'b';
            s.strhPos = int64_t(pos) + 8;
            s.scale = le32(data + 20);
            s.rate = le32(data + 24);
            s.sampleSize = le32(data + 44);
            h->streams.push_back(s);
        } else if (is(p, "strf") && !h->streams.empty()) {
            Stream& s = h->streams.back();
            if (s.video && size >= 20) {
                const uint8_t* c = data + 16; // biCompression
                s.h264 = is(c, "H264") || is(c, "h264") || is(c, "X264") || is(c, "x264") || is(c, "avc1") ||
                         is(c, "AVC1");
            } else if (!s.video && size >= 2) {
                const uint16_t format = uint16_t(data[0] | data[1] << 8);
                s.mpegAudio = format == kWaveMp3 || format == kWaveMp2;
            }
        } else if ((is(p, "JUNK") || is(p, "LIST")) && size >= 12 && is(data, "odml") &&
                   is(data + 4, "dmlh")) {
            if (le32(data + 8) >= 4 && size >= 16)
                h->odmlPos = int64_t(pos);
        } else if ((is(p, "JUNK") || is(p, "indx")) && size >= 24 && data[0] == 4 && data[1] == 0 &&
                   data[3] == 0) {
            // A super index slot: index of indexes, four longs an entry, naming its stream's chunks.
            for (Stream& s : h->streams) {
                if (memcmp(data + 8, s.tag, 4) == 0 && !s.superIndexPos) {
                    s.superIndexPos = int64_t(pos);
                    s.superIndexSize = size;
                }
            }
        }
        pos += 8 + size + (size & 1);
    }
    return h->moviPos > 0 && h->totalFramesPos > 0 && !h->streams.empty();
}

} // namespace

Completion completeAvi(int fd, const std::function<bool()>& cancelled)
{
    Completion result;
    const auto fail = [&result](Completion::Outcome outcome, int error = 0) {
        result.outcome = outcome;
        result.error = error;
        return result;
    };
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(Completion::Failed, errno);
    const int64_t fileSize = st.st_size;
    // Only a chunk header here and there is read: no read-ahead of the frames in between.
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    FileReader reader(fd, fileSize, cancelled);
    const auto readFailed = [&]() {
        return fail(reader.cancelled() ? Completion::Cancelled : Completion::Failed, reader.error());
    };

    std::vector<uint8_t> head(size_t(std::min<int64_t>(fileSize, int64_t(kHeadBytes))));
    size_t got = 0;
    if (!reader.read(head.data(), head.size(), 0, &got))
        return readFailed();
    Header header;
    if (!parseHeader(head.data(), got, &header)) {
        // A file that ends inside its own header, before any movi list, holds no frame. One whose header
        // cannot be read for other reasons may still hold frames: it is kept.
        const bool cutInHeader =
            got == 0 || (int64_t(got) == fileSize && got >= 4 && is(head.data(), "RIFF") &&
                         (got < 12 || is(head.data() + 8, "AVI ")) && !memmem(head.data(), got, "movi", 4));
        return fail(cutInHeader ? Completion::NoFrames : Completion::Unreadable);
    }
    head = std::vector<uint8_t>();
    std::vector<Stream>& streams = header.streams;

    // Walk the chunks, part by part. A chunk is torn only when nothing of the recording follows it;
    // bytes that are not a whole chunk of this file with chunks after them are damage, skipped to the
    // next whole chunk and made a JUNK chunk, as a reader that scans the file skips them.
    ChunkScan scan(reader, int(streams.size()));
    std::vector<Part> parts(1);
    parts[0].moviPos = header.moviPos;
    parts[0].streams.resize(streams.size());
    std::vector<Entry> entries; // of the last part that holds a frame
    size_t entriesPart = 0;
    std::vector<std::pair<int64_t, int64_t>> damage; // spans [from, to) to make JUNK chunks
    bool foreign = false;                            // bytes the writer did not write were found
    bool afterIndex = false;
    int64_t end = 0; // past the last whole data chunk (and its pad byte)
    size_t lastPart = 0;
    int64_t pos = header.moviPos + 12;
    // The element looked at and the one after it; the H.264 test wants the head of a frame.
    struct Window
    {
        int64_t at = -1;
        size_t got = 0;
        std::vector<uint8_t> bytes = std::vector<uint8_t>(8 + kH264HeadBytes);
    } cur, ahead;
    const auto load = [&reader](Window& w, int64_t at) {
        w.at = at;
        return reader.read(w.bytes.data(), w.bytes.size(), at, &w.got);
    };
    std::vector<uint8_t> frameHead;
    for (;;) {
        if (ahead.at == pos)
            std::swap(cur, ahead);
        else if (!load(cur, pos))
            return readFailed();
        Element e = scan.classify(cur.bytes.data(), std::min(cur.got, kElementBytes), pos);
        if (e.kind == Element::End)
            break;
        if (e.kind == Element::Part && !afterIndex)
            return fail(Completion::Unreadable); // a part begins where its previous one has no index
        if (e.kind == Element::Data || e.kind == Element::Junk) {
            if (!load(ahead, e.next))
                return readFailed();
            const Element after =
                scan.classify(ahead.bytes.data(), std::min(ahead.got, kElementBytes), e.next);
            int64_t found = -1;
            if (after.kind == Element::Damage && !scan.next(pos + 2, &found))
                return readFailed();
            if (found >= 0 && found < e.next)
                e.kind = Element::Damage; // its size runs over a whole chunk: the size is the damage
        }
        if (e.kind == Element::Torn || e.kind == Element::Damage) {
            int64_t found = -1;
            if (!scan.next(pos + 2, &found))
                return readFailed();
            foreign = foreign || e.kind == Element::Damage || found >= 0;
            if (found < 0)
                break; // the file's end: nothing of the recording lies after it
            // A span a JUNK header does not fit, or one where a part may have begun, cannot be mended
            // without losing what a reader finds after it.
            if (afterIndex || found - pos < 8 || found - pos - 8 > int64_t(UINT32_MAX))
                return fail(Completion::Unreadable);
            damage.emplace_back(pos, found);
            afterIndex = false;
            pos = found;
            continue;
        }
        Part& part = parts.back();
        if (e.kind == Element::Part) {
            parts.emplace_back().riffPos = pos;
            parts.back().moviPos = pos + 12;
            parts.back().streams.resize(streams.size());
        } else if (e.kind == Element::Data) {
            Stream& s = streams[size_t(e.stream)];
            bool key = e.size > 0;
            if (key && s.h264) {
                // A bounded head of the frame, whatever size it claims: its first slice says.
                const size_t first = std::min<size_t>(e.size, cur.got - 8);
                riff::H264Key k = riff::h264Key(cur.bytes.data() + 8, first);
                if (k == riff::H264Key::Unknown && e.size > first) {
                    frameHead.resize(std::min<size_t>(e.size, kH264FrameHeadBytes));
                    size_t read = 0;
                    if (!reader.read(frameHead.data(), frameHead.size(), pos + 8, &read))
                        return readFailed();
                    k = riff::h264Key(frameHead.data(), read);
                }
                key = k == riff::H264Key::Yes;
            }
            if (entriesPart != parts.size() - 1) {
                entries.clear();
                entriesPart = parts.size() - 1;
            }
            entries.push_back(Entry{pos, e.size, uint16_t(e.stream), key});
            PartStream& ps = part.streams[size_t(e.stream)];
            ++ps.chunks;
            ps.bytes += e.size;
            ++s.chunks;
            s.bytes += e.size;
            s.maxSize = std::max(s.maxSize, e.size);
            end = e.next;
            lastPart = parts.size() - 1;
        } else if (e.kind == Element::Index) {
            part.streams[size_t(e.stream)].ixPos = pos;
            part.streams[size_t(e.stream)].ixSize = 8 + e.size;
        }
        afterIndex = e.kind == Element::Index || e.kind == Element::Idx1;
        pos = e.next;
    }
    // No whole frame before the file ends: nothing of the recording is in it. Bytes the writer did not
    // write, and no frame: the file is kept as it is.
    if (end == 0)
        return fail(foreign ? Completion::Unreadable : Completion::NoFrames);
    // What lies past the last frame is rewritten by the index.
    damage.erase(
        std::remove_if(damage.begin(), damage.end(), [end](const auto& d) { return d.first >= end; }),
        damage.end());

    // What the trailer writes after the last frame: idx1 for a one-part file, else the last part's ix##.
    const Part& last = parts[lastPart];
    std::vector<uint8_t> tail;
    if (lastPart == 0) {
        tail.resize(8 + 16 * entries.size());
        memcpy(tail.data(), "idx1", 4);
        riff::put32(tail.data() + 4, uint32_t(16 * entries.size()));
        uint8_t* e = tail.data() + 8;
        for (const Entry& entry : entries) {
            memcpy(e, streams[entry.stream].tag, 4);
            riff::put32(e + 4, entry.key ? kKeyFlag : 0);
            riff::put32(e + 8, uint32_t(entry.pos - (last.moviPos + 8)));
            riff::put32(e + 12, entry.size);
            e += 16;
        }
    } else {
        // A finished part is read through its own index: count what it names.
        for (Stream& s : streams) {
            s.chunks = 0;
            s.bytes = 0;
        }
        for (size_t i = 0; i <= lastPart; ++i) {
            for (size_t s = 0; s < streams.size(); ++s) {
                PartStream& ps = parts[i].streams[s];
                if (i < lastPart) {
                    if (!ps.ixPos)
                        return fail(Completion::Unreadable); // a finished part without its index
                    const int read = readPartIndex(reader, ps, streams[s].tag, &ps.chunks, &ps.bytes);
                    if (read < 0)
                        return readFailed();
                    if (read == 0)
                        return fail(Completion::Unreadable);
                }
                streams[s].chunks += ps.chunks;
                streams[s].bytes += ps.bytes;
            }
        }
        if (!header.odmlPos)
            return fail(Completion::Unreadable);
        for (const Stream& s : streams) {
            if (!s.superIndexPos || (s.superIndexSize - 24) / 16 < lastPart + 1)
                return fail(Completion::Unreadable); // no slot for this part
        }
        std::vector<PartStream> ix(streams.size());
        for (size_t s = 0; s < streams.size(); ++s) {
            const size_t at = tail.size();
            const int64_t n = last.streams[s].chunks;
            tail.resize(at + 32 + 8 * size_t(n));
            uint8_t* x = tail.data() + at;
            x[0] = 'i';
            x[1] = 'x';
            x[2] = streams[s].tag[0];
            x[3] = streams[s].tag[1];
            riff::put32(x + 4, uint32_t(24 + 8 * n));
            riff::put16(x + 8, 2); // wLongsPerEntry
            x[10] = 0;             // bIndexSubType
            x[11] = 1;             // bIndexType: index of chunks
            riff::put32(x + 12, uint32_t(n));
            memcpy(x + 16, streams[s].tag, 4);
            riff::put64(x + 20, uint64_t(last.moviPos + 8)); // qwBaseOffset
            riff::put32(x + 28, 0);
            x += 32;
            for (const Entry& entry : entries) {
                if (entry.stream != s)
                    continue;
                riff::put32(x, uint32_t(entry.pos + 8 - (last.moviPos + 8)));
                riff::put32(x + 4, entry.size | (entry.key ? 0 : kNotKeyBit));
                x += 8;
            }
            parts[lastPart].streams[s].ixPos = end + int64_t(at);
            parts[lastPart].streams[s].ixSize = uint32_t(32 + 8 * n);
        }
    }
    const int64_t finalSize = end + int64_t(tail.size());
    // Every size and offset the completed file holds fits its 32-bit field.
    const auto fits = [](int64_t v) { return v >= 0 && v <= int64_t(UINT32_MAX); };
    if (!fits(finalSize - (last.riffPos + 8)) || !fits(end - (last.moviPos + 8)))
        return fail(Completion::Unreadable);

    if (cancelled && cancelled())
        return fail(Completion::Cancelled);
    // The index's room first: without it nothing is changed.
    int err = 0;
    while (fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(end), off_t(tail.size())) != 0) {
        if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    result.needed = int64_t(tail.size());
    if (AviFile::isNoRoom(err))
        return fail(Completion::NoRoom, err);
    if (!writeAll(fd, tail.data(), tail.size(), end) || !syncData(fd))
        return fail(AviFile::isNoRoom(errno) ? Completion::NoRoom : Completion::Failed, errno);

    // The header's fields: sizes, counts, and the super index and odml header the parts need.
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> patches;
    const auto put = [&patches](int64_t at, uint32_t value) {
        std::vector<uint8_t> b(4);
        riff::put32(b.data(), value);
        patches.emplace_back(at, std::move(b));
    };
    const int64_t moviEnd = lastPart == 0 ? end : finalSize;
    put(last.moviPos + 4, uint32_t(moviEnd - (last.moviPos + 8)));
    put(last.riffPos + 4, uint32_t(finalSize - (last.riffPos + 8)));
    int64_t firstPartVideo = 0;
    int64_t videoFrames = 0;
    int64_t odmlFrames = 0;
    for (size_t s = 0; s < streams.size(); ++s) {
        const Stream& stream = streams[s];
        put(stream.strhPos + 32, stream.length(stream.chunks, stream.bytes)); // dwLength
        put(stream.strhPos + 36, stream.maxSize);                             // dwSuggestedBufferSize
        if (stream.video) {
            firstPartVideo = std::max(firstPartVideo, parts[0].streams[s].chunks);
            videoFrames = std::max(videoFrames, stream.chunks);
        } else if (stream.mpegAudio) {
            odmlFrames += stream.chunks;
        }
        const int64_t secs = stream.rate ? int64_t(stream.length(stream.chunks, stream.bytes)) : 0;
        if (stream.rate)
            result.recordedMs =
                std::max(result.recordedMs, secs * int64_t(stream.scale) * 1000 / int64_t(stream.rate));
        result.packets += stream.chunks;
        if (!stream.superIndexPos)
            continue;
        // The slot from its entry count on: count, chunk id, three reserved longs, then 16 bytes an
        // entry (offset, size, duration of each part's ix##).
        std::vector<uint8_t> slot(stream.superIndexSize - 4);
        const uint32_t used = lastPart == 0 ? 0 : uint32_t(lastPart + 1);
        riff::put32(slot.data(), used);
        memcpy(slot.data() + 4, stream.tag, 4);
        for (uint32_t i = 0; i < used; ++i) {
            const PartStream& ps = parts[i].streams[s];
            uint8_t* e = slot.data() + 20 + 16 * i;
            riff::put64(e, uint64_t(ps.ixPos));
            riff::put32(e + 8, ps.ixSize);
            riff::put32(e + 12, stream.length(ps.chunks, ps.bytes));
        }
        std::vector<uint8_t> tag(lastPart == 0 ? std::vector<uint8_t>{'J', 'U', 'N', 'K'}
                                               : std::vector<uint8_t>{'i', 'n', 'd', 'x'});
        patches.emplace_back(stream.superIndexPos, std::move(tag));
        patches.emplace_back(stream.superIndexPos + 12, std::move(slot));
    }
    put(header.totalFramesPos, uint32_t(firstPartVideo));
    for (const auto& [from, to] : damage) {
        std::vector<uint8_t> junk{'J', 'U', 'N', 'K', 0, 0, 0, 0};
        riff::put32(junk.data() + 4, uint32_t(to - from - 8));
        patches.emplace_back(from, std::move(junk));
    }
    if (header.odmlPos) {
        std::vector<uint8_t> tag(lastPart == 0 ? std::vector<uint8_t>{'J', 'U', 'N', 'K'}
                                               : std::vector<uint8_t>{'L', 'I', 'S', 'T'});
        patches.emplace_back(header.odmlPos, std::move(tag));
        put(header.odmlPos + 20, lastPart == 0 ? 0 : uint32_t(videoFrames + odmlFrames));
    }
    for (const auto& [at, bytes] : patches) {
        if (!writeAll(fd, bytes.data(), bytes.size(), at))
            return fail(Completion::Failed, errno);
    }
    // Whatever lay past the new end (a torn chunk, room reserved ahead) goes back to the disk.
    detail::RepairWrote('t', finalSize, 0);
    if (ftruncate(fd, off_t(finalSize)) != 0 || !syncData(fd))
        return fail(Completion::Failed, errno);
    result.outcome = Completion::Completed;
    result.bytes = finalSize;
    return result;
}

} // namespace morphex
