#pragma once
// Reading a cut recording's chunks from its movi list on: what lies at an offset (a whole chunk of the
// file, a new RIFF part, the file's end, or damage), and where the next whole chunk lies after damage,
// found as a reader that scans a file without its index finds it. Every read is bounded (a header, a
// block of kScanBlock bytes) whatever the file claims, and asks the cancel first.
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
    bool read(uint8_t* to, size_t n, int64_t at, size_t* got);
    bool cancelled() const { return m_wasCancelled; }
    int error() const { return m_error; }
    int64_t size() const { return m_size; }

private:
    int m_fd;
    int64_t m_size;
    const std::function<bool()>& m_cancelled;
    bool m_wasCancelled = false;
    int m_error = 0;
};

// What a chunk header says, read on its own.
struct Element
{
    enum Kind
    {
        Data,   // a data chunk of one of the file's streams, whole within the file
        Index,  // ix## of one of its streams, whole
        Idx1,   // the first part's idx1, whole
        Junk,   // a JUNK chunk, whole
        Part,   // RIFF AVIX followed by its LIST movi
        Torn,   // a chunk of the file whose size runs past the file's end (torn, unless data follows)
        End,    // the file's end, or less of it than a header
        Damage, // bytes no chunk of this file starts with
    };
    Kind kind = Damage;
    int stream = -1; // Data and Index
    uint32_t size = 0;
    int64_t next = 0; // past the chunk and its pad byte (Part: past the LIST movi header)
};

// Bytes of a header read to classify it: a RIFF AVIX with its LIST movi.
constexpr size_t kElementBytes = 24;
// The look-ahead after damage reads this much at a time.
constexpr size_t kScanBlock = 64 << 10;

class ChunkScan
{
public:
    ChunkScan(FileReader& reader, int streams) : m_reader(reader), m_streams(streams) {}

    // What the `got` bytes at `pos` (at most kElementBytes) hold.
    Element classify(const uint8_t* p, size_t got, int64_t pos) const;
    // Reads and classifies the element at `pos`. False when the read failed or was cancelled.
    bool at(int64_t pos, Element* e);
    // The first offset from `from` on (even offsets only) where a whole element starts (one of the
    // file's chunks with a size that fits, followed by another element of the file or its end; or a
    // part); -1 when none does before the file's end. False when a read failed or was cancelled.
    bool next(int64_t from, int64_t* found);

private:
    bool candidate(const uint8_t* p, size_t got, int64_t pos, bool* ok);

    FileReader& m_reader;
    int m_streams;
    // The last look-ahead: nothing whole lies in [m_scanFrom, m_scanFound).
    int64_t m_scanFrom = -1;
    int64_t m_scanFound = -1;
    std::vector<uint8_t> m_block;
};

} // namespace morphex
