#pragma once
// Reading a cut recording's chunks from its movi list on: what lies at an offset (a whole chunk of the
// file, a new RIFF part, the file's end, or damage), where the next whole chunk lies after damage, found
// at any offset as a reader that scans a file without its index finds it, and whether what ends the
// file is what a kill leaves. Every read is bounded (a header, a block of kScanBlock bytes) whatever the
// file claims, and asks the cancel first.
#include "AviHeader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace morphex {

// preads of one file that stop as soon as the caller cancels.
class FileReader
{
public:
    FileReader(int fd, int64_t size, const std::function<bool()>& cancelled)
        : m_fd(fd), m_size(size), m_cancelled(cancelled)
    {
    }

    // Up to n bytes at `at` (fewer at the file's end). False when the read failed (error()) or the
    // caller cancelled (cancelled()).
    [[nodiscard]] bool read(uint8_t* to, size_t n, int64_t at, size_t* got);
    // The first offset from `at` on that may hold a byte other than zero: `at`, or the end of the hole
    // the file system says it lies in (the file's size when only a hole follows).
    int64_t dataFrom(int64_t at);
    bool cancelled() const { return m_wasCancelled; }
    int error() const { return m_error; }
    int64_t size() const { return m_size; }

private:
    int m_fd;
    int64_t m_size;
    const std::function<bool()>& m_cancelled;
    bool m_wasCancelled = false;
    int m_error = 0;
    // Data the file system told of: [m_dataFrom, m_dataTo).
    int64_t m_dataFrom = 0;
    int64_t m_dataTo = 0;
};

// What a chunk header says, read on its own.
struct Element
{
    enum Kind
    {
        Data,   // a data chunk of one of the file's streams (its number and kind), whole within the file
        Index,  // ix## of one of its streams, whole
        Idx1,   // the first part's idx1, whole
        Junk,   // a JUNK chunk, whole
        Part,   // RIFF AVIX followed by its LIST movi
        Torn,   // one of the above whose size runs past the file's end (torn, unless data follows)
        End,    // the file's end, or less of it than a header
        Damage, // bytes no chunk of this file starts with
    };
    Kind kind = Damage;
    int stream = -1; // Data and Index
    uint32_t size = 0;
    int64_t next = 0; // past the chunk and its pad byte (Part: past the LIST movi header)
};

// What a frame's own bytes say of where it ends: where its size says, elsewhere, or nothing (an H.264
// frame, or a JPEG whose end marker, followed only by a camera's zero padding, is not at its end).
// `Padded`: a JPEG whose last block is all zeros, a camera's padding, its end marker further back; so
// does a size that runs into the padding of the frame after it.
enum class FrameEnd
{
    AsSized,
    Padded,
    Elsewhere,
    Unknown,
};

// Bytes of a header read to classify it: a RIFF AVIX with its LIST movi.
constexpr size_t kElementBytes = 24;
// The look-ahead after damage reads this much at a time.
constexpr size_t kScanBlock = 64 << 10;
// A padded JPEG's end is looked for in this many bytes before where its size ends.
constexpr size_t kPadBlock = 4 << 10;

class ChunkScan
{
public:
    ChunkScan(FileReader& reader, const std::vector<AviStream>& streams)
        : m_reader(reader), m_streams(streams)
    {
    }

    // What the `got` bytes at `pos` (at most kElementBytes) hold.
    Element classify(const uint8_t* p, size_t got, int64_t pos) const;
    // Reads and classifies the element at `pos`. False when the read failed or was cancelled.
    [[nodiscard]] bool at(int64_t pos, Element* e);
    // The first offset from `from` on where a whole element starts: one of the file's chunks with a size
    // that fits, followed by another whole element of the file, a torn one, or the file's end; or a
    // part. -1 when none does before the file's end. False when a read failed or was cancelled.
    [[nodiscard]] bool next(int64_t from, int64_t* found);
    // Is shown each block next() reads, in order, once it is judged: `got` bytes at `base`, of which the
    // offsets in [0, seen) were looked at (the block's own offsets are those below kScanBlock; the rest
    // is read again with the next block), and `ids`, those of them where an element's id may open (the
    // first two bytes of "ix##", "idx1", "JUNK" or "RIFF", or a data id's last two, "dc", "db", "wb").
    // Offsets between two blocks that follow one another lie in a hole of the file: zeros. A search
    // that must look at the same bytes rides along instead of reading them again. It must not use this
    // scan.
    using BlockWatch = std::function<void(const uint8_t* block, size_t got, int64_t base, size_t seen,
                                          const std::vector<size_t>& ids)>;
    // As next(), showing `watch` every block it reads (none when the last look-ahead's answer holds).
    [[nodiscard]] bool next(int64_t from, int64_t* found, const BlockWatch& watch);
    // Whether the bytes from `from` to the file's end are what a kill leaves after the last whole chunk:
    // fewer than a chunk header, zeros (blocks never written), zeros then fewer than a header, or one
    // element of this file cut by the file's end (a chunk, an index whose head is the writer's, the
    // first part's idx1 whose entries name the file's chunks, a RIFF part's headers). Nothing whole lies
    // past `from` (next() found none). False when a read failed or was cancelled.
    [[nodiscard]] bool tornTail(int64_t from, bool* torn);

    // Where the whole data chunk `e` at `pos` ends by its frame's own bytes: `head` holds the first
    // bytes of its payload (`got` of them), `tail` the two before the end its size gives (null: read).
    // An MPEG audio frame's header gives its length (in `length`), a JPEG ends with its end marker and
    // any zero padding; only the end of a JPEG's bytes is read.
    [[nodiscard]] bool frameEnd(const Element& e, int64_t pos, const uint8_t* head, size_t got,
                                const uint8_t* tail, FrameEnd* end, int64_t* length = nullptr);
    // Whether the payload's first bytes open a frame of the stream: a JPEG's start marker, an H.264
    // start code, an MPEG audio frame header.
    bool opensAsFrame(int stream, const uint8_t* head, size_t got) const;
    // Whether a whole element of the file starts at `pos`, judged as the look-ahead judges one.
    [[nodiscard]] bool wholeAt(int64_t pos, bool* whole);
    // Whether a RIFF part's headers start anywhere from `from` on.
    [[nodiscard]] bool partFrom(int64_t from, bool* found);
    // The first offset from `from` on where a data chunk of the file starts that opens as its stream's
    // frames and that the file's end cuts: a kill's torn chunk. -1 when none does.
    [[nodiscard]] bool tornChunkFrom(int64_t from, int64_t* found);
    // The stream whose data chunks the id names, exactly as the writer writes it ("00dc", "01wb"); -1
    // when it names none of the file's.
    int dataStream(const uint8_t* tag) const;
    // An index id of one of the file's streams ("ix00") or "idx1".
    bool indexId(const uint8_t* tag) const;

private:
    bool candidate(const uint8_t* block, size_t got, size_t i, int64_t base, bool* ok);
    bool tornElement(int64_t pos, bool* torn);
    bool paddedJpegEnd(int64_t payload, uint32_t size, FrameEnd* end);
    bool tornChunkAt(const uint8_t* p, int64_t pos) const;
    bool nonZeroFrom(int64_t from, int64_t* at);

    FileReader& m_reader;
    const std::vector<AviStream>& m_streams;
    // The last look-ahead: nothing whole lies in [m_scanFrom, m_scanFound). Where it read to the file's
    // end, it noted the first torn chunk (as tornChunkFrom() finds one) and where the zeros that end the
    // file start (-1: not known).
    int64_t m_scanFrom = -1;
    int64_t m_scanFound = -1;
    int64_t m_scanTorn = -1;
    int64_t m_scanZerosFrom = -1;
    std::vector<uint8_t> m_block;
    std::vector<uint8_t> m_padBlock;
};

} // namespace morphex
