#include "AviCompleter.h"

#include "AviFile.h"
#include "Riff.h"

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
// long SEI before it, which a second read covers.
constexpr size_t kH264HeadBytes = 4096;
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

bool readAll(int fd, uint8_t* to, size_t n, int64_t at, size_t* got)
{
    *got = 0;
    while (*got < n) {
        const ssize_t r = pread(fd, to + *got, n - *got, off_t(at + int64_t(*got)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        *got += size_t(r);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* from, size_t n, int64_t at)
{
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

    std::vector<uint8_t> head(size_t(std::min<int64_t>(fileSize, int64_t(kHeadBytes))));
    size_t got = 0;
    if (!readAll(fd, head.data(), head.size(), 0, &got))
        return fail(Completion::Failed, errno);
    Header header;
    if (!parseHeader(head.data(), got, &header)) {
        // A file that ends inside its own header, before any movi list, holds no frame. One whose header
        // cannot be read for other reasons may still hold frames: it is kept.
        const bool cutInHeader =
            got == 0 || (int64_t(got) == fileSize && got >= 4 && is(head.data(), "RIFF") &&
                         (got < 12 || is(head.data() + 8, "AVI ")) && !memmem(head.data(), got, "movi", 4));
        return fail(cutInHeader ? Completion::NoFrames : Completion::Unreadable);
    }
    std::vector<Stream>& streams = header.streams;

    // Walk the chunks, part by part.
    std::vector<Part> parts(1);
    parts[0].moviPos = header.moviPos;
    parts[0].streams.resize(streams.size());
    std::vector<Entry> entries; // of the last part that holds a frame
    size_t entriesPart = 0;
    int64_t end = 0; // past the last whole data chunk (and its pad byte)
    size_t lastPart = 0;
    int64_t pos = header.moviPos + 12;
    bool foreign = false; // the walk stopped at bytes that are not the writer's, not at the file's end
    std::vector<uint8_t> chunk(8 + kH264HeadBytes);
    for (int64_t step = 0;; ++step) {
        if ((step & 63) == 0 && cancelled && cancelled())
            return fail(Completion::Cancelled);
        if (!readAll(fd, chunk.data(), chunk.size(), pos, &got))
            return fail(Completion::Failed, errno);
        if (got < 8)
            break;
        const uint8_t* h = chunk.data();
        const uint32_t size = le32(h + 4);
        Part& part = parts.back();
        if (is(h, "RIFF") || is(h, "LIST")) {
            if (got < 12)
                break;
            if (is(h, "RIFF") && is(h + 8, "AVIX")) {
                parts.emplace_back().riffPos = pos;
                parts.back().streams.resize(streams.size());
                pos += 12;
                continue;
            }
            if (is(h, "LIST") && is(h + 8, "movi")) {
                part.moviPos = pos;
                pos += 12;
                continue;
            }
            if (is(h, "RIFF")) {
                foreign = true;
                break;
            }
        }
        const int index = riff::chunkStream(h);
        const int ix = riff::indexStream(h);
        if (index < 0 && ix < 0 && !is(h, "idx1") && !is(h, "JUNK")) {
            foreign = true; // not what the writer puts there: what follows is not the recording
            break;
        }
        if (size == riff::kOpenSize || pos + 8 + int64_t(size) > fileSize)
            break; // torn
        const int64_t next = pos + 8 + int64_t(size) + (size & 1);
        if (index >= 0) {
            if (size_t(index) >= streams.size() || part.moviPos == 0) {
                foreign = true;
                break;
            }
            Stream& s = streams[size_t(index)];
            bool key = size > 0;
            if (key && s.h264) {
                riff::H264Key k = riff::h264Key(h + 8, std::min<size_t>(size, got - 8));
                if (k == riff::H264Key::Unknown && size > got - 8) {
                    std::vector<uint8_t> frame(size);
                    size_t whole = 0;
                    if (!readAll(fd, frame.data(), size, pos + 8, &whole))
                        return fail(Completion::Failed, errno);
                    k = riff::h264Key(frame.data(), whole);
                }
                key = k == riff::H264Key::Yes;
            }
            if (entriesPart != parts.size() - 1) {
                entries.clear();
                entriesPart = parts.size() - 1;
            }
            entries.push_back(Entry{pos, size, uint16_t(index), key});
            PartStream& ps = part.streams[size_t(index)];
            ++ps.chunks;
            ps.bytes += size;
            ++s.chunks;
            s.bytes += size;
            s.maxSize = std::max(s.maxSize, size);
            end = next;
            lastPart = parts.size() - 1;
        } else if (ix >= 0 && size_t(ix) < streams.size()) {
            part.streams[size_t(ix)].ixPos = pos;
            part.streams[size_t(ix)].ixSize = 8 + size;
        }
        pos = next;
    }
    // No whole frame before the file ends: nothing of the recording is in it. No frame before bytes the
    // writer did not write (a disk that lost a block): frames may follow, so the file is kept.
    if (end == 0)
        return fail(foreign ? Completion::Unreadable : Completion::NoFrames);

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
        for (size_t i = 0; i + 1 <= lastPart; ++i) {
            for (const PartStream& ps : parts[i].streams) {
                if (!ps.ixPos)
                    return fail(Completion::Unreadable); // a finished part without its index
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
    if (!writeAll(fd, tail.data(), tail.size(), end) || fdatasync(fd) != 0)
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
    if (ftruncate(fd, off_t(finalSize)) != 0 || fdatasync(fd) != 0)
        return fail(Completion::Failed, errno);
    result.outcome = Completion::Completed;
    result.bytes = finalSize;
    return result;
}

} // namespace morphex
