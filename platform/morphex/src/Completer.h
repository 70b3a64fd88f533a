#pragma once
// The completion of one cut recording (AviCompleter.h) in its steps: read the header, walk the chunks,
// settle what ends the file, count the finished parts, plan the index and the header fields, write
// them in order. Private to Morphex.
#include "AviCompleter.h"
#include "AviHeader.h"
#include "ChunkScan.h"
#include "HeadFilter.h"
#include "Riff.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace morphex::completion {

// How much of an H.264 frame is read at first to find its first slice; x264's first frame carries a
// long SEI before it, which a second read of a bounded head covers. A frame whose slice is not in that
// head is not taken for a keyframe.
constexpr size_t kH264HeadBytes = 4096;
constexpr size_t kH264FrameHeadBytes = 64 << 10;
constexpr int64_t kJunkHeader = 8;
// The most of a given-back end kept in memory to be put back should a write fail.
constexpr int64_t kSavedTailBytes = 64 << 20;
constexpr uint32_t kNotKeyBit = 0x80000000u; // ix##: the size's top bit marks a frame that is not a key

struct PartStream
{
    int64_t chunks = 0;
    uint64_t bytes = 0;
    int64_t ixPos = 0; // its ix## chunk, once the part was finished
    uint32_t ixSize = 0;
    bool complete = false; // that ix## names every chunk of the stream walked in the part, and no other
};

struct Part
{
    int64_t riffPos = 0;
    int64_t moviPos = 0; // the LIST header
    int64_t idx1Pos = 0; // the first part's idx1, once written
    uint32_t idx1Size = 0;
    std::vector<PartStream> streams;
    bool holdsFrames = false;
};

struct Entry
{
    int64_t pos; // the chunk header
    uint32_t size;
    uint16_t stream;
    bool key;
    int64_t sizeField; // in a part's ix##: where the entry's size lies; else -1
};

// Bytes no chunk accounts for, kept where they lie: a JUNK chunk where its header fits. `frameLost`: a
// frame of the file was left out with them (its header or its size was damaged); else they lie
// between or inside frames that are kept.
struct Span
{
    int64_t from;
    int64_t to;
    bool frameLost;
    // A chunk a finished part's own index names here, whose header the damage changed: the header is
    // written back as that index has it, and the frame kept.
    int mendedStream = -1;
};

// What an index the walk meets is: not the writer's, one whose entries name chunks of its part (all of
// those walked, and no other: the part's index is whole), or one cut short: by the file's end, or by
// what an earlier kill left past the part of it a completion had written.
enum class IndexVerdict
{
    NotIndex,
    Names,
    NamesAll,
    Cut,
};

struct StreamCount
{
    int64_t chunks = 0; // over the parts up to the last one with a frame
    uint64_t bytes = 0;
    uint32_t maxSize = 0;
};

// A finished part's ix## chunk, as a reader of the part finds its frames: its chunks and bytes, and
// with `entries`, the chunks it names (as `stream`'s). 1 when it is an index of the stream's chunks, 0
// when not, -1 when it cannot be read.
int readPartIndex(FileReader& reader, const PartStream& ps, const char* tag, int64_t* chunks, uint64_t* bytes,
                  std::vector<Entry>* entries = nullptr, uint16_t stream = 0);
bool inDamage(const std::vector<Span>& damage, int64_t pos);

class Completer
{
public:
    Completer(int fd, int64_t size, const std::function<bool()>& cancelled)
        : m_fd(fd), m_size(size), m_cancelled(cancelled), m_reader(fd, size, cancelled),
          m_scan(m_reader, m_header.streams)
    {
    }

    Completion run();

private:
    // The steps, in order; each false when the completion ends there (m_result says how).
    bool readHeader();
    bool walkChunks();
    bool settleTail();
    bool countParts();
    void planIndex();
    void planPatches();
    bool write();
    bool saveWhatIsWritten();
    bool failedWriting(int err);
    Completion ended();
    int64_t roomNeeded() const;

    // Walking (AviCompleter.cpp).
    bool element(int64_t pos, Element* e, int64_t* indexAt);
    bool walkIndex(int64_t* pos, int64_t indexAt, bool* done);
    bool indexCutBetweenChunks(int64_t pos, bool* cut);
    bool frameFrom(int64_t from, bool* frame);
    bool idx1EntryInOwnIndex(int64_t pos, int64_t found, bool* entry);
    bool padBeforeIndex(int64_t pos, int64_t* found);
    bool skipDamage(int64_t from, int64_t to, bool afterIndex);
    bool addFrame(const Element& e, int64_t pos);
    bool frameIsKey(const Element& e, int64_t pos, bool* key);

    // A chunk's size and id against its frame's own bytes (CompleterSizes.cpp).
    bool sizeRunsOver(int64_t pos, Element* e);
    bool junkSizeCut(int64_t pos, const Element& e, int64_t found) const;
    bool padLost(Element* e);
    bool sizeRunsPastFrame(int64_t pos, const Element& e, FrameEnd end, int64_t length, bool* past);
    bool idMatchesFrame(Element* e) const;
    bool opensAsSomeFrame(const uint8_t* payload) const;
    bool frameRunsPastSize(int64_t pos, const Element& e, int64_t length) const;
    bool sizeIsWrong(int64_t to, bool* wrong);

    // A finished part's own index against its walked chunks (CompleterPartIndex.cpp).
    bool partIndexNamesItsChunks();
    bool frameAgrees(const Entry& n, bool* agrees);
    bool mendEntrySize(const Entry& n, const Entry& walked);
    bool partEndsAt(int64_t pos);
    bool mendNamedChunks(const std::vector<Entry>& named);
    void takeAs(const Entry& named);

    // The tail (CompleterTail.cpp; this completion's own index head over it, CompleterOwnHead.cpp).
    bool judgeIndex(int64_t pos, IndexVerdict* verdict);
    bool entriesName(int64_t pos, bool idx1, int stream, uint32_t claimed, IndexVerdict* verdict);
    bool headCut(int64_t pos, int stream, uint32_t size, IndexVerdict* verdict);
    void cutIndexTail(int64_t pos);
    bool lastIndexWhole() const;
    void ownIndexHead(uint8_t* own, size_t pad) const;
    bool tornUnder(const uint8_t* b, size_t k, int64_t at, bool opens) const;
    bool ownIndexHeadCut(int64_t at, bool* torn);
    bool ownIndexHeadCutAt(int64_t pos, bool* cut);
    bool ownIndexOverTornChunk(int64_t from, int64_t to, int64_t* found);
    // The search ownIndexOverTornChunk() makes from `from` on: every offset in [from, to) has been looked
    // at, and none holds a head but those in idsAt, put aside for ownHeadAt(), and `found`, where the
    // search ends. It looks at the index's id only, so that it serves a later search from any offset in
    // [from, to] while the id is the same, however many frames were walked in between.
    struct OwnHeadSearch
    {
        static constexpr size_t kMostIds = 256;
        uint8_t heads[2][9] = {};
        HeadKey key; // where a head may open: its first bytes, the streams' ids' last bytes
        int64_t from = -1;
        int64_t to = -1;
        int64_t found = -1;
        std::vector<int64_t> idsAt;
        bool idsSuffice = false; // every stream's data id ends as those the look-ahead stops at
        void begin(const Completer& c, int64_t at);
        bool serves(const Completer& c, int64_t at) const;
    };
    void searchOwnHead(OwnHeadSearch& s, const uint8_t* block, size_t got, int64_t base, int64_t end) const;
    void searchOwnHeadAlong(OwnHeadSearch& s, const uint8_t* block, size_t got, int64_t base, size_t seen,
                            const std::vector<size_t>& ids) const;
    bool judgeGap(OwnHeadSearch& s, const uint8_t* block, size_t got, int64_t base, int64_t end) const;
    bool judgeOwnHead(OwnHeadSearch& s, const uint8_t* b, int64_t at) const;
    bool ownHeadAt(int64_t at, bool* own);
    bool ownHeadBytes(int64_t at, uint8_t* b, size_t n, size_t* got, size_t* matched);
    bool lookAhead(int64_t from, int64_t* found);
    bool lastChunkSized();
    bool jpegEndBeforeElement(int64_t from, int64_t* end);
    static bool spanHoldsFrame(int64_t from, int64_t to);
    bool lastPartIndexed(bool* indexed, int64_t* indexEnd);
    bool idx1Names(const Part& part, bool* names);

    bool stop(Completion::Outcome outcome, int error = 0)
    {
        m_result.outcome = outcome;
        m_result.error = error;
        return false;
    }
    bool readFailed()
    {
        return stop(m_reader.cancelled() ? Completion::Cancelled : Completion::Failed, m_reader.error());
    }
    void patch32(int64_t at, uint32_t value)
    {
        std::vector<uint8_t> b(4);
        riff::put32(b.data(), value);
        m_patches.emplace_back(at, std::move(b));
    }

    int m_fd;
    int64_t m_size;
    const std::function<bool()>& m_cancelled;
    FileReader m_reader;
    AviHeader m_header;
    ChunkScan m_scan;
    Completion m_result;

    // What the walk found.
    std::vector<Part> m_parts;
    std::vector<Entry> m_entries; // of the last part that holds a frame
    size_t m_lastPart = 0;
    Entry m_lastFrame{-1, 0, 0, false, -1}; // the last frame walked, while it is the last entry
    std::vector<Span> m_damage;
    int64_t m_tail = 0;        // past the last whole element: where what ends the file begins
    bool m_tailJudged = false; // an index cut short begins there, or the part's index ended the walk
    int64_t m_indexRun = -1;   // the first index chunk walked after the last part's last frame
    bool m_indexed = false;    // the last part carries its index already, ending at m_indexEnd
    int64_t m_indexEnd = 0;
    std::vector<StreamCount> m_counts;
    OwnHeadSearch m_ownSearch; // the last search for this completion's own head past damage

    // The element looked at and the one after it, with the few bytes before it (where the frame before
    // it ends); the H.264 test wants the head of a frame.
    struct Window
    {
        static constexpr size_t kLead = 4;
        int64_t at = -1;
        size_t got = 0;  // from `at` on
        size_t lead = 0; // before `at`
        std::vector<uint8_t> bytes = std::vector<uint8_t>(kLead + 8 + kH264HeadBytes);
        const uint8_t* head() const { return bytes.data() + kLead; }
    } m_cur, m_ahead;
    bool load(Window& w, int64_t at);
    std::vector<uint8_t> m_frameHead;

    // What is written: the index at m_indexAt (a pad byte first when it would start at an odd offset),
    // then the header fields and JUNK headers.
    int64_t m_indexAt = 0;
    std::vector<uint8_t> m_index;
    int64_t m_finalSize = 0;
    int64_t m_moviEnd = 0; // of the last part
    uint32_t m_superIndexParts = 0;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> m_patches;
    std::vector<std::pair<int64_t, uint32_t>> m_entrySizes; // finished parts' ix## size fields written back
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> m_saved; // what the writes cover, as it was
};

} // namespace morphex::completion
