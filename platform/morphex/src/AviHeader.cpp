#include "AviHeader.h"

#include "Riff.h"

#include <cstring>

namespace morphex {

namespace {

using riff::is;
using riff::le32;

constexpr uint16_t kWaveMp3 = 0x55;
constexpr uint16_t kWaveMp2 = 0x50;
constexpr uint32_t kAvihBytes = 56;
constexpr uint32_t kStrhBytes = 48;
constexpr int32_t kMaxPictureSide = 16384;
constexpr uint16_t kMaxChannels = 32;
constexpr uint32_t kMaxSampleRate = 768000;

enum class Level
{
    Top,  // the RIFF 'AVI ' list, up to its movi list
    Hdrl, // avih, the strl lists, the odml slot
    Strl, // strh, strf, then the stream's other chunks (its super index slot, ...)
    Info, // the INFO list's text chunks
};

enum class Walked
{
    Ok,
    FileEnds, // the file ends inside, with all it holds of the list consistent
    Bad,
};

bool printable(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    }
    return true;
}

class HeaderWalk
{
public:
    HeaderWalk(const uint8_t* head, size_t got, int64_t fileSize, AviHeader* header)
        : m_head(head), m_got(int64_t(got)), m_fileSize(fileSize), m_h(header)
    {
    }

    HeaderVerdict run();

private:
    bool have(int64_t pos, int64_t n) const { return pos >= 0 && n >= 0 && pos + n <= m_got; }
    // The head holds the whole file: what it lacks, the file lacks.
    bool wholeFile() const { return m_got == m_fileSize; }
    const uint8_t* at(int64_t pos) const { return m_head + pos; }

    bool odmlSlot(int64_t pos) const;
    bool childOf(Level level, int64_t pos, int index) const;
    Walked partial(Level level, int64_t pos) const;
    Walked walk(Level level, int64_t from, int64_t end);
    Walked children(Level level, int64_t from, int64_t end);
    Walked list(Level level, int64_t pos, int index, int64_t* next);
    int64_t childrenEnd(Level level, int64_t from) const;
    bool record(Level level, int64_t pos, int index);

    const uint8_t* m_head;
    int64_t m_got;
    int64_t m_fileSize;
    AviHeader* m_h;
    int64_t m_declaredStreams = -1;
    int m_strlChildren = 0;
};

bool namesH264(const uint8_t* c)
{
    return is(c, "H264") || is(c, "h264") || is(c, "X264") || is(c, "x264") || is(c, "avc1") || is(c, "AVC1");
}

// The id of a slot a completion retypes (JUNK while unused): either id, or a mix of the two where a
// kill cut that 4-byte write short.
bool slotId(const uint8_t* p, const char* unused, const char* used)
{
    for (int i = 0; i < 4; ++i) {
        if (p[i] != uint8_t(unused[i]) && p[i] != uint8_t(used[i]))
            return false;
    }
    return true;
}

// The odml slot: a JUNK chunk holding an odml list's bytes until the file has several RIFF parts, then
// that LIST.
bool HeaderWalk::odmlSlot(int64_t pos) const
{
    return slotId(at(pos), "JUNK", "LIST") && have(pos, 16) && is(at(pos) + 8, "odml") &&
           is(at(pos) + 12, "dmlh");
}

// Whether the element at `pos` (its header in the head) may stand as the `index`th child of a list of
// `level`. A list is told by its type, the odml slot and a super index slot by their first bytes.
bool HeaderWalk::childOf(Level level, int64_t pos, int index) const
{
    const uint8_t* p = at(pos);
    const bool odml = odmlSlot(pos);
    const bool isList = is(p, "LIST") && !odml;
    const uint8_t* type = have(pos, 12) ? p + 8 : nullptr;
    switch (level) {
    case Level::Top:
        if (index == 0)
            return isList && type && is(type, "hdrl");
        return (isList && type && (is(type, "INFO") || is(type, "movi"))) || (is(p, "JUNK") && !odml);
    case Level::Hdrl:
        if (index == 0)
            return is(p, "avih");
        return (isList && type && is(type, "strl")) || odml;
    case Level::Strl:
        if (index == 0)
            return is(p, "strh");
        if (index == 1)
            return is(p, "strf");
        return !isList && !odml && printable(p, 4);
    case Level::Info:
        return !isList && !is(p, "JUNK") && printable(p, 4);
    }
    return false;
}

// The file ends at `pos`, inside a list of `level`: what it holds there must be the start of an
// element the list may hold (the padding JUNK at the top is zeros).
Walked HeaderWalk::partial(Level level, int64_t pos) const
{
    if (!wholeFile())
        return Walked::Bad; // a header larger than this writer makes
    const int64_t left = m_fileSize - pos;
    if (left <= 0)
        return Walked::FileEnds;
    if (!printable(at(pos), size_t(left < 4 ? left : 4)))
        return Walked::Bad;
    if (level == Level::Top && left >= 8 && is(at(pos), "JUNK")) {
        for (int64_t i = pos + 8; i < m_fileSize; ++i) {
            if (m_head[i] != 0)
                return Walked::Bad;
        }
    }
    return Walked::FileEnds;
}

// Where the children of a list of `level` starting at `from` end when walked by their own sizes, up to
// the first element such a list cannot hold; -1 when the walk leaves the head first.
int64_t HeaderWalk::childrenEnd(Level level, int64_t from) const
{
    int64_t pos = from;
    for (int index = 0; have(pos, 8); ++index) {
        if (!childOf(level, pos, index))
            return pos;
        const uint32_t size = le32(at(pos) + 4);
        pos += 8 + int64_t(size) + (size & 1);
    }
    return -1;
}

// The list at `pos`, the `index`th child of a list of `level`, walked within its own size; when its
// children do not nest in that size, within the size its children prove (they end where the next
// element of its parent begins). `next` receives where the element after it begins.
Walked HeaderWalk::list(Level level, int64_t pos, int index, int64_t* next)
{
    if (!have(pos, 12))
        return partial(level, pos);
    const uint8_t* type = at(pos) + 8;
    const Level inner = is(type, "hdrl") ? Level::Hdrl : is(type, "strl") ? Level::Strl : Level::Info;
    const uint32_t size = le32(at(pos) + 4);
    int64_t end = pos + 8 + int64_t(size);
    const AviHeader before = *m_h;
    const int64_t declaredStreams = m_declaredStreams;
    // No element of the header is larger than the head: a size that says so is damaged.
    Walked w = size <= kAviHeadBytes ? children(inner, pos + 12, end) : Walked::Bad;
    // A size is proved wrong only when it does not lead to the element its parent holds next: one that
    // does says its list ends there, and what does not nest inside it is damage of its own.
    const int64_t after = end + (size & 1);
    if (w == Walked::Bad && !(have(after, 12) && childOf(level, after, index + 1))) {
        *m_h = before;
        m_declaredStreams = declaredStreams;
        const int64_t found = childrenEnd(inner, pos + 12);
        if (found < 0 || found == end + (size & 1) || !childOf(level, found, index + 1))
            return Walked::Bad;
        end = found;
        w = children(inner, pos + 12, end);
        if (w == Walked::Ok)
            m_h->sizeFixes.emplace_back(pos + 4, uint32_t(found - pos - 8));
    }
    if (w != Walked::Ok)
        return w;
    *next = end + ((end - pos) & 1);
    return Walked::Ok;
}

// The children of a list of `level` in [from, end); a strl list must hold its strh and strf.
Walked HeaderWalk::children(Level level, int64_t from, int64_t end)
{
    m_strlChildren = 0;
    const Walked w = walk(level, from, end);
    return w == Walked::Ok && level == Level::Strl && m_strlChildren < 2 ? Walked::Bad : w;
}

Walked HeaderWalk::walk(Level level, int64_t from, int64_t end)
{
    int64_t pos = from;
    for (int index = 0; pos < end; ++index) {
        if (!have(pos, 8))
            return partial(level, pos);
        if (!childOf(level, pos, index))
            return have(pos, 12) || !is(at(pos), "LIST") ? Walked::Bad : partial(level, pos);
        if (is(at(pos), "LIST") && !odmlSlot(pos)) {
            if (level == Level::Top && is(at(pos) + 8, "movi")) {
                m_h->moviPos = pos;
                return Walked::Ok;
            }
            const Walked w = list(level, pos, index, &pos);
            if (w != Walked::Ok)
                return w;
            continue;
        }
        const uint32_t size = le32(at(pos) + 4);
        if (size > kAviHeadBytes)
            return Walked::Bad;
        if (level != Level::Top && pos + 8 + int64_t(size) > end)
            return end > m_fileSize ? partial(level, pos) : Walked::Bad; // runs past its list
        if (!have(pos, 8 + int64_t(size)))
            return partial(level, pos);
        if (!record(level, pos, index))
            return Walked::Bad;
        pos += 8 + int64_t(size) + (size & 1);
    }
    // Children that end past their list's end, but for a pad byte, do not nest.
    return pos == end || pos == end + 1 || level == Level::Top ? Walked::Ok : Walked::Bad;
}

// A picture of a size and a sound of channels and a rate that a camera gives.
bool plausibleFormat(const AviStream& s, const uint8_t* data, uint32_t size)
{
    if (s.video) {
        const int32_t width = int32_t(le32(data + 4));
        const int32_t height = int32_t(le32(data + 8));
        return size >= 40 && width > 0 && width <= kMaxPictureSide && height != 0 &&
               height >= -kMaxPictureSide && height <= kMaxPictureSide;
    }
    const uint16_t channels = uint16_t(data[2] | data[3] << 8);
    const uint32_t rate = le32(data + 4);
    return size >= 16 && channels >= 1 && channels <= kMaxChannels && rate >= 1 && rate <= kMaxSampleRate;
}

// Notes where the fields that completion rewrites lie. False when a chunk is not as the writer writes it.
bool HeaderWalk::record(Level level, int64_t pos, int index)
{
    const uint8_t* p = at(pos);
    const uint32_t size = le32(p + 4);
    const uint8_t* data = p + 8;
    if (level == Level::Hdrl && index == 0) {
        if (size < kAvihBytes)
            return false;
        m_h->totalFramesPos = pos + 8 + 16;
        m_declaredStreams = le32(data + 24);
    } else if (level == Level::Hdrl && odmlSlot(pos)) {
        if (size >= 16 && le32(data + 8) >= 4)
            m_h->odmlPos = pos;
    } else if (level == Level::Strl && index == 0) {
        AviStream s;
        s.video = is(data, "vids");
        if (size < kStrhBytes || (!s.video && !is(data, "auds")))
            return false; // this writer makes video and audio streams only
        // It starts every stream at the file's start, at a rate it can count in.
        if (le32(data + 28) != 0 || le32(data + 20) == 0 || le32(data + 24) == 0)
            return false;
        const size_t n = m_h->streams.size();
        if (n > 99)
            return false;
        s.tag[0] = char('0' + n / 10);
        s.tag[1] = char('0' + n % 10);
        s.tag[2] = s.video ? 'd' : 'w';
        s.tag[3] = s.video ? 'c' : 'b';
        s.strhPos = pos + 8;
        s.scale = le32(data + 20);
        s.rate = le32(data + 24);
        s.sampleSize = le32(data + 44);
        // The codec is named twice, here (fccHandler) and in the format: either, where damage took the
        // other.
        s.h264 = s.video && namesH264(data + 4);
        m_h->streams.push_back(s);
    } else if (level == Level::Strl && index == 1) {
        AviStream& s = m_h->streams.back();
        if (!plausibleFormat(s, data, size))
            return false;
        if (s.video && size >= 20) {
            s.h264 = s.h264 || namesH264(data + 16); // biCompression
        } else if (!s.video && size >= 2) {
            const uint16_t format = uint16_t(data[0] | data[1] << 8);
            s.mpegAudio = format == kWaveMp3 || format == kWaveMp2;
        }
    } else if (level == Level::Strl && slotId(p, "JUNK", "indx") && size >= 24 && data[0] == 4 &&
               data[1] == 0 && data[3] == 0) {
        // A super index slot: index of indexes, four longs an entry, naming its stream's chunks.
        AviStream& s = m_h->streams.back();
        if (memcmp(data + 8, s.tag, 4) == 0 && !s.superIndexPos) {
            s.superIndexPos = pos;
            s.superIndexSize = size;
        }
    }
    if (level == Level::Strl)
        ++m_strlChildren;
    return true;
}

HeaderVerdict HeaderWalk::run()
{
    static const uint8_t kRiff[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    for (int64_t i = 0; i < 12 && i < m_got; ++i) {
        if ((i < 4 || i >= 8) && m_head[i] != kRiff[i])
            return HeaderVerdict::Inconsistent;
    }
    if (m_got < 12)
        return wholeFile() ? HeaderVerdict::EndsBeforeFirstChunk : HeaderVerdict::Inconsistent;
    switch (walk(Level::Top, 12, INT64_MAX)) {
    case Walked::FileEnds:
        return HeaderVerdict::EndsBeforeFirstChunk;
    case Walked::Bad:
        return HeaderVerdict::Inconsistent;
    case Walked::Ok:
        break;
    }
    if (m_h->moviPos == 0 || m_h->totalFramesPos == 0 || m_h->streams.empty() ||
        m_declaredStreams != int64_t(m_h->streams.size()))
        return HeaderVerdict::Inconsistent;
    // The first chunk's header starts past the movi list's own.
    return m_fileSize < m_h->moviPos + 12 + 8 ? HeaderVerdict::EndsBeforeFirstChunk : HeaderVerdict::Whole;
}

} // namespace

HeaderVerdict readAviHeader(const uint8_t* head, size_t got, int64_t fileSize, AviHeader* header)
{
    *header = AviHeader();
    return HeaderWalk(head, got, fileSize, header).run();
}

} // namespace morphex
