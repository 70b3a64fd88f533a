#include "Completer.h"
#include "Riff.h"

#include <algorithm>

// A finished part's own index set side by side with the chunks the walk read in it: which of the two
// holds the damage, and the headers and entry sizes mended from the other.
namespace morphex::completion {

// A part the writer finished is read through its own ix## chunks, of which a completion rewrites no more
// than an entry's size. Side by side with the walk, they must name each chunk walked in the part, where it
// lies. Where an entry and the header there differ, the frame's own bytes say which is damaged: a chunk it
// names inside damage, or one walked with a header whose size ends where damage begins, has its header
// written back as the index has it only where the frame there opens and ends as the entry says; a header
// whose frame the walk read whole stays, its entry being the damage (mended where the frame ends as its
// header says). An entry whose chunk neither the walk nor the frame's bytes show would still give a reader of
// the part the bytes it names as a frame, and damage that moved or hid a whole chunk cannot be kept without
// losing it to one: the file is left.
bool Completer::partIndexNamesItsChunks()
{
    const Part& part = m_parts.back();
    static const std::vector<Entry> kNone;
    const std::vector<Entry>& walked =
        m_lastPart == m_parts.size() - 1 && part.holdsFrames ? m_entries : kNone;
    std::vector<Entry> named;
    for (size_t s = 0; s < m_header.streams.size(); ++s) {
        const PartStream& ps = part.streams[s];
        if (!ps.ixPos)
            return stop(Completion::Unreadable);
        int64_t chunks = 0;
        uint64_t bytes = 0;
        const int read =
            readPartIndex(m_reader, ps, m_header.streams[s].tag, &chunks, &bytes, &named, uint16_t(s));
        if (read < 0)
            return readFailed();
        if (read == 0)
            return stop(Completion::Unreadable);
    }
    std::stable_sort(named.begin(), named.end(),
                     [](const Entry& a, const Entry& b) { return a.pos < b.pos; });
    std::vector<Entry> mended;
    auto w = walked.begin();
    for (const Entry& n : named) {
        bool agrees = false;
        if (w != walked.end() && w->pos == n.pos) {
            const int64_t end = w->pos + 8 + int64_t(w->size);
            const bool damageAfter =
                inDamage(m_damage, end) || ((w->size & 1) && inDamage(m_damage, end + 1));
            const auto after = std::next(w);
            const bool overruns = after != walked.end() && after->pos < n.pos + 8 + int64_t(n.size);
            const bool otherStream = w->stream != n.stream;
            if ((otherStream || (w->size != n.size && damageAfter)) && !overruns && !frameAgrees(n, &agrees))
                return false;
            if (!otherStream && w->size != n.size && !damageAfter && !mendEntrySize(n, *w))
                return false;
            // Under another stream's id, bytes that are not the named frame are no frame of either.
            if (otherStream && !agrees)
                return stop(Completion::Unreadable);
            if (agrees)
                mended.push_back(n);
            ++w;
        } else if (!inDamage(m_damage, n.pos)) {
            return stop(Completion::Unreadable);
        } else {
            if (!frameAgrees(n, &agrees))
                return false;
            if (!agrees)
                return stop(Completion::Unreadable);
            mended.push_back(n);
        }
    }
    if (w != walked.end())
        return stop(Completion::Unreadable); // a chunk its index does not name
    return mendNamedChunks(mended);
}

// Whether the bytes where a finished part's index names a chunk are that chunk's frame: they open as
// the stream's frames do and end where the entry's size says (a JPEG's end marker or a camera's zero
// padding, the MPEG audio frame's length, else a whole element of the file right after it).
bool Completer::frameAgrees(const Entry& n, bool* agrees)
{
    *agrees = false;
    uint8_t head[4];
    size_t got = 0;
    if (!m_reader.read(head, sizeof head, n.pos + 8, &got))
        return readFailed();
    if (n.size < 4 || got < sizeof head || !m_scan.opensAsFrame(n.stream, head, got))
        return true;
    const AviStream& s = m_header.streams[n.stream];
    if (s.mpegAudio) {
        *agrees = riff::mpegAudioFrameBytes(head) == int64_t(n.size);
        return true;
    }
    if (s.video && !s.h264) {
        Element e;
        e.kind = Element::Data;
        e.stream = n.stream;
        e.size = n.size;
        FrameEnd end = FrameEnd::Unknown;
        if (!m_scan.frameEnd(e, n.pos, head, got, nullptr, &end))
            return readFailed();
        *agrees = end == FrameEnd::AsSized || end == FrameEnd::Padded;
        return true;
    }
    return m_scan.wholeAt(n.pos + 8 + int64_t(n.size) + (n.size & 1), agrees) || readFailed();
}

// A chunk the walk read whole where the part's index names it, under the same stream, with another size
// than its entry gives: where the frame's own bytes end where its header says, the entry is the damage,
// and a reader of the part by its index would be given the frame cut or run on. Its size is written
// back as the header has it (the key flag as it was); a kill halfway leaves a size that disagrees again.
bool Completer::mendEntrySize(const Entry& n, const Entry& walked)
{
    bool agrees = false;
    if (!frameAgrees(Entry{n.pos, walked.size, n.stream, n.key, -1}, &agrees))
        return false;
    if (!agrees)
        return true;
    m_entrySizes.emplace_back(n.sizeField, walked.size | (n.key ? 0 : kNotKeyBit));
    return true;
}

// A new part begins at `pos`: where the part before it ends by its RIFF size. Bytes put in or taken out
// where the parts meet leave that size ending elsewhere, and a reader that steps from part to part by
// their sizes would lose the new part: such a file is left as it is.
bool Completer::partEndsAt(int64_t pos)
{
    const int64_t riff = m_parts.back().riffPos;
    uint8_t b[4];
    size_t got = 0;
    if (!m_reader.read(b, sizeof b, riff + 4, &got))
        return readFailed();
    if (got != sizeof b || riff + 8 + int64_t(riff::le32(b)) != pos)
        return stop(Completion::Unreadable);
    return true;
}

// Each chunk to mend takes its place whole: out of the damage span that holds it (what is left of the
// span around it stays damage), or over the chunk the walk read there with another header, and out of
// the damage the walk met where that header said the chunk ended. One that reaches past its span, or
// over another, is not what the index says it is: the file is left. The part's index names every chunk
// of the part, each of them whole: no span of it cost a frame.
bool Completer::mendNamedChunks(const std::vector<Entry>& named)
{
    std::vector<Span> damage;
    int64_t clear = 0; // the end of the last chunk mended
    const auto mend = [&](const Entry& n) {
        damage.push_back(Span{n.pos, n.pos + 8 + int64_t(n.size), false, int(n.stream)});
        takeAs(n);
        clear = n.pos + 8 + int64_t(n.size) + int64_t(n.size & 1);
    };
    auto next = named.begin();
    for (const Span& d : m_damage) {
        for (; next != named.end() && next->pos < d.from; ++next)
            mend(*next); // walked, with another header
        int64_t at = std::max(d.from, std::min(clear, d.to));
        bool split = at != d.from;
        for (; next != named.end() && next->pos < d.to; ++next) {
            if (next->pos < at || next->pos + 8 + int64_t(next->size) > d.to)
                return stop(Completion::Unreadable);
            if (next->pos > at)
                damage.push_back(Span{at, next->pos, false});
            mend(*next);
            at = std::min(d.to, clear);
            split = true;
        }
        if (!split)
            damage.push_back(d);
        else if (at < d.to)
            damage.push_back(Span{at, d.to, false});
    }
    for (; next != named.end(); ++next)
        mend(*next);
    const int64_t partFrom = m_parts.back().moviPos;
    for (Span& d : damage) {
        if (d.mendedStream < 0 && d.from >= partFrom)
            d.frameLost = false;
    }
    m_damage = std::move(damage);
    return true;
}

// A chunk of the part being finished, as its index names it: among the part's walked chunks when they
// are the last part's entries, in place of the one the walk found there.
void Completer::takeAs(const Entry& named)
{
    StreamCount& c = m_counts[named.stream];
    c.maxSize = std::max(c.maxSize, named.size);
    Part& part = m_parts.back();
    if (m_lastPart != m_parts.size() - 1 || !part.holdsFrames)
        return;
    auto place = std::lower_bound(m_entries.begin(), m_entries.end(), named.pos,
                                  [](const Entry& e, int64_t pos) { return e.pos < pos; });
    if (place != m_entries.end() && place->pos == named.pos) {
        --part.streams[place->stream].chunks;
        part.streams[place->stream].bytes -= place->size;
        *place = named;
    } else {
        place = m_entries.insert(place, named);
    }
    ++part.streams[named.stream].chunks;
    part.streams[named.stream].bytes += named.size;
}

} // namespace morphex::completion
