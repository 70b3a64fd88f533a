#include "Completer.h"

#include "Riff.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morphex {

namespace completion {

Completion Completer::run()
{
    // Only a chunk header here and there is read: no read-ahead of the frames in between.
    (void)posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
    if (!readHeader() || !walkChunks() || !settleTail() || !countParts())
        return ended();
    planIndex();
    // Every size and offset the completed file holds fits its 32-bit field.
    const auto fits = [](int64_t v) { return v >= 0 && v <= int64_t(UINT32_MAX); };
    const Part& last = m_parts[m_lastPart];
    if (!fits(m_finalSize - (last.riffPos + 8)) || !fits(m_moviEnd - (last.moviPos + 8))) {
        stop(Completion::Unreadable);
        return m_result;
    }
    planPatches();
    if (!saveWhatIsWritten())
        return ended();
    // Everything is read: a cancel now leaves the file as it was.
    if (m_cancelled && m_cancelled()) {
        stop(Completion::Cancelled);
        return m_result;
    }
    if (write()) {
        m_result.outcome = Completion::Completed;
        m_result.bytes = m_finalSize;
    }
    return ended();
}

// A step that ended the completion says why: a failure carries its errno. One that ended before any
// write without saying why (no read or write failed) is not retried at every start as a failure that
// may pass: the file, as it was, is one this completion cannot complete.
Completion Completer::ended()
{
    if (m_result.outcome == Completion::Failed && m_result.error == 0)
        stop(Completion::Unreadable);
    return m_result;
}

bool Completer::readHeader()
{
    std::vector<uint8_t> head(size_t(std::min<int64_t>(m_size, int64_t(kAviHeadBytes))));
    size_t got = 0;
    if (!m_reader.read(head.data(), head.size(), 0, &got))
        return readFailed();
    switch (readAviHeader(head.data(), got, m_size, &m_header)) {
    case HeaderVerdict::Whole:
        m_counts.resize(m_header.streams.size());
        return true;
    case HeaderVerdict::EndsBeforeFirstChunk:
        return stop(Completion::NoFrames);
    case HeaderVerdict::Inconsistent:
        break;
    }
    return stop(Completion::Unreadable);
}

// Walks the chunks, part by part. A chunk is torn only when nothing of the recording follows it; bytes
// that are not a whole chunk of this file with chunks after them are damage, kept where they lie, and
// the walk goes on at the next whole chunk, as a reader that scans the file does. An index is judged as
// an index before anything is looked for past it: its entries are 16 or 8 bytes that read like chunks.
bool Completer::walkChunks()
{
    m_parts.assign(1, Part{});
    m_parts[0].moviPos = m_header.moviPos;
    m_parts[0].streams.resize(m_header.streams.size());
    bool afterIndex = false; // a part may begin here
    int64_t pos = m_header.moviPos + 12;
    for (;;) {
        Element e;
        int64_t indexAt = -1;
        if (!element(pos, &e, &indexAt))
            return false;
        if (indexAt >= 0) {
            bool done = false;
            const int64_t at = pos;
            if (!walkIndex(&pos, indexAt, &done))
                return false;
            if (done)
                return true;
            if (pos != at) {
                afterIndex = true;
                continue;
            }
            bool cut = false;
            if (!ownIndexHeadCutAt(pos, &cut))
                return false;
            if (cut) {
                m_tail = pos;
                return true;
            }
            if (!sizeRunsOver(pos, &e)) // not an index of the writer's: judged as any element
                return false;
        }
        Part& part = m_parts.back();
        switch (e.kind) {
        case Element::End:
            m_tail = std::min(pos, m_size);
            return true;
        case Element::Torn:
        case Element::Damage: {
            bool cut = false;
            if (!indexCutBetweenChunks(pos, &cut))
                return false;
            if (cut)
                return true;
            int64_t found = -1;
            if (!m_scan.next(pos + 1, &found))
                return readFailed();
            bool entry = false;
            if (found > pos && !idx1EntryInOwnIndex(pos, found, &entry))
                return false;
            if (found < 0 || entry) {
                m_tail = pos; // nothing whole after it: settleTail() judges it
                return true;
            }
            if (found <= pos) // a walk that would not advance never ends: nothing is read right
                return stop(Completion::Unreadable);
            if (!padBeforeIndex(pos, &found))
                return false;
            if (!skipDamage(pos, found, afterIndex))
                return false;
            pos = found;
            continue;
        }
        case Element::Part:
            if (!afterIndex)
                return stop(Completion::Unreadable); // a part begins where its previous one has no index
            if (!partEndsAt(pos) || !partIndexNamesItsChunks())
                return false;
            m_parts.emplace_back().riffPos = pos;
            m_parts.back().moviPos = pos + 12;
            m_parts.back().streams.resize(m_header.streams.size());
            m_indexRun = -1;
            afterIndex = false;
            break;
        case Element::Data:
            if (!addFrame(e, pos))
                return false;
            m_lastFrame = m_entries.back();
            m_indexRun = -1;
            afterIndex = false;
            break;
        case Element::Index:
            part.streams[size_t(e.stream)].ixPos = pos;
            part.streams[size_t(e.stream)].ixSize = 8 + e.size;
            afterIndex = true;
            break;
        case Element::Idx1:
            part.idx1Pos = pos;
            part.idx1Size = 8 + e.size;
            afterIndex = true;
            break;
        case Element::Junk:
            break;
        }
        pos = e.next;
    }
}

// The index at `indexAt` (at `*pos`, or past the pad byte there): one cut short ends the walk, the rest
// of the file being the tail; one that names chunks of its part is stepped over, and when it completes
// the last part's index with no part after it, the walk ends past it: what lies beyond it was judged
// when it was written. `*pos` is left where it was when it is no index of the writer's.
bool Completer::walkIndex(int64_t* pos, int64_t indexAt, bool* done)
{
    IndexVerdict verdict = IndexVerdict::NotIndex;
    if (!judgeIndex(indexAt, &verdict))
        return false;
    if (verdict == IndexVerdict::NotIndex)
        return true;
    if (verdict == IndexVerdict::Cut) {
        // Cut short by a kill: what lies past the end its size gives is what was there before it.
        uint8_t h[8];
        size_t got = 0;
        bool frame = false;
        if (!m_reader.read(h, sizeof h, indexAt, &got))
            return readFailed();
        const int64_t end = indexAt + 8 + int64_t(riff::le32(h + 4));
        if (got == sizeof h && end < m_size && !frameFrom(end, &frame))
            return false;
        if (frame)
            return stop(Completion::Unreadable);
        cutIndexTail(*pos);
        *done = true;
        return true;
    }
    Element e;
    if (!m_scan.at(indexAt, &e))
        return readFailed();
    Part& part = m_parts.back();
    if (m_indexRun < 0)
        m_indexRun = *pos;
    if (e.kind == Element::Idx1) {
        part.idx1Pos = indexAt;
        part.idx1Size = 8 + e.size;
    } else {
        PartStream& ps = part.streams[size_t(e.stream)];
        ps.ixPos = indexAt;
        ps.ixSize = 8 + e.size;
        ps.complete = verdict == IndexVerdict::NamesAll;
    }
    *pos = e.next;
    if (verdict == IndexVerdict::NamesAll && (e.kind == Element::Idx1 || lastIndexWhole())) {
        bool partAfter = false;
        if (!m_scan.partFrom(e.next, &partAfter))
            return readFailed();
        // Past an index that ends the file lies what was there before it was written: never a whole
        // frame of the file. One there is a frame of a part whose headers damage hid: the file is left,
        // as it is wherever a kill's tail would hold one.
        bool frame = false;
        if (!partAfter && !frameFrom(e.next, &frame))
            return false;
        if (frame)
            return stop(Completion::Unreadable);
        if (!partAfter) {
            m_tail = std::min(e.next, m_size);
            m_tailJudged = true;
            *done = true;
        }
    }
    return true;
}

// An idx1 entry reads as a chunk of 0 or 16 bytes (its flags taken for a size). The one found at `found`
// past damage at `pos` may be one of an index this completion was writing past that damage when a kill
// came, where the chunk a kill tore began: then nothing whole follows the damage.
bool Completer::idx1EntryInOwnIndex(int64_t pos, int64_t found, bool* entry)
{
    *entry = false;
    if (m_lastPart != 0)
        return true; // past the first part the index is ix## chunks, whose entries read as no chunk
    Element e;
    if (!m_scan.at(found, &e))
        return readFailed();
    int64_t own = -1;
    if (e.kind == Element::Data && (e.size == 0 || e.size == 16) &&
        !ownIndexOverTornChunk(pos + 1, found, &own))
        return false;
    *entry = own >= 0;
    return true;
}

// A completion writes its index (the first part's idx1, a later part's ix00 first) at an odd offset past
// a pad byte. Found past damage, that index keeps its pad byte: the damage ends before it, as it did when
// that completion wrote it.
bool Completer::padBeforeIndex(int64_t pos, int64_t* found)
{
    if ((*found & 1) || *found - 1 <= pos)
        return true;
    uint8_t b[1 + kElementBytes];
    size_t got = 0;
    if (!m_reader.read(b, sizeof b, *found - 1, &got))
        return readFailed();
    const Element e = m_scan.classify(b + 1, std::min(got - 1, kElementBytes), *found);
    const bool own =
        m_parts.size() == 1 ? e.kind == Element::Idx1 : e.kind == Element::Index && e.stream == 0;
    if (got > 8 && b[0] == 0 && own)
        --*found;
    return true;
}

bool Completer::frameFrom(int64_t from, bool* frame)
{
    *frame = false;
    for (int64_t found = -1; !*frame; from = found + 1) {
        Element e;
        if (!m_scan.next(from, &found) || (found >= 0 && !m_scan.at(found, &e)))
            return readFailed();
        if (found < 0)
            return true;
        *frame = e.kind == Element::Data;
    }
    return true;
}

// Damage at `pos` right after the ix## of some of the last part's streams, each naming every chunk of
// its stream, with no part after it: the rest of that part's index was being written when the kill
// came, over what an earlier kill left.
bool Completer::indexCutBetweenChunks(int64_t pos, bool* cut)
{
    *cut = false;
    const Part& part = m_parts.back();
    const bool some = std::any_of(part.streams.begin(), part.streams.end(), [this](const PartStream& ps) {
        return ps.complete && ps.ixPos >= m_indexRun;
    });
    if (m_parts.size() == 1 || m_indexRun < 0 || !some)
        return true;
    bool partAfter = false;
    if (!m_scan.partFrom(pos, &partAfter))
        return readFailed();
    bool frame = false;
    if (!partAfter && !frameFrom(pos, &frame))
        return false;
    if (frame)
        return stop(Completion::Unreadable);
    if (!partAfter) {
        cutIndexTail(pos);
        *cut = true;
    }
    return true;
}

// Reads and classifies the element at `pos`. One that its size makes whole, but after which lies
// damage, is itself the damage when a whole element starts inside the bytes it claims; a frame whose
// own bytes end where its size says is a chunk whatever follows it, and one whose size runs past where
// its bytes end and onto a whole chunk is damage. An index id is left to the walk (`indexAt`: where
// it begins, past a pad byte before it).
bool Completer::element(int64_t pos, Element* e, int64_t* indexAt)
{
    if (m_ahead.at == pos)
        std::swap(m_cur, m_ahead);
    else if (!load(m_cur, pos))
        return readFailed();
    const uint8_t* p = m_cur.head();
    *e = m_scan.classify(p, std::min(m_cur.got, kElementBytes), pos);
    if (m_cur.got >= 8 && m_scan.indexId(p)) {
        *indexAt = pos;
        return true;
    }
    if ((pos & 1) && m_cur.got >= 9 && p[0] == 0 && m_scan.indexId(p + 1)) {
        *indexAt = pos + 1; // the pad byte a completion writes before an index at an odd offset
        return true;
    }
    return sizeRunsOver(pos, e);
}

bool Completer::sizeRunsOver(int64_t pos, Element* e)
{
    if (e->kind != Element::Data && e->kind != Element::Junk && e->kind != Element::Index &&
        e->kind != Element::Idx1)
        return true;
    if (!idMatchesFrame(e))
        return true;
    if (!load(m_ahead, e->next))
        return readFailed();
    if (e->kind == Element::Data && !padLost(e))
        return false;
    if (e->kind == Element::Data) {
        const size_t pad = e->size & 1;
        const uint8_t* tail = m_ahead.lead >= pad + 2 ? m_ahead.head() - pad - 2 : nullptr;
        FrameEnd end = FrameEnd::Unknown;
        int64_t length = -1;
        if (!m_scan.frameEnd(*e, pos, m_cur.head() + 8, m_cur.got - 8, tail, &end, &length))
            return readFailed();
        if (frameRunsPastSize(pos, *e, length)) {
            e->kind = Element::Damage;
            return true;
        }
        // A JPEG's end marker where its size ends is a chunk whatever follows it; an MPEG audio header
        // that gives its size says nothing of bytes lost inside the frame, nor does padding, which a size
        // run into the next frame's padding ends in too: what follows still says.
        if (end == FrameEnd::AsSized && !m_header.streams[size_t(e->stream)].mpegAudio)
            return true;
        bool past = false;
        if (end != FrameEnd::Padded && !sizeRunsPastFrame(pos, *e, end, length, &past))
            return false;
        if (past) {
            e->kind = Element::Damage;
            return true;
        }
    }
    const Element after = m_scan.classify(m_ahead.head(), std::min(m_ahead.got, kElementBytes), e->next);
    int64_t found = -1;
    if (after.kind == Element::Damage && !m_scan.next(pos + 1, &found))
        return readFailed();
    if (found >= 0 && found < e->next)
        e->kind = Element::Damage; // its size runs over a whole chunk: the size is the damage
    if (e->kind == Element::Junk && found > e->next) {
        if (!padBeforeIndex(pos, &found))
            return false;
        if (junkSizeCut(pos, *e, found))
            e->kind = Element::Damage;
    }
    return true;
}

// Whether the element's id fits the bytes after it; else the id is damage (Damage, and false): a data
// chunk whose payload opens as another stream's frames do and not as its own (a sound frame under a
// video id), or an index or JUNK id over a frame's first bytes. Bytes that open as no frame say nothing.
bool Completer::idMatchesFrame(Element* e) const
{
    const uint8_t* payload = m_cur.head() + 8;
    const bool known = e->size >= 4 && m_cur.got >= 12;
    const bool fits = !known || !opensAsSomeFrame(payload) ||
                      (e->kind == Element::Data && m_scan.opensAsFrame(e->stream, payload, 4));
    if (!fits)
        e->kind = Element::Damage;
    return fits;
}

// Whether the payload opens a frame of a stream whose frames have a form of their own (a JPEG, an H.264
// access unit, an MPEG audio frame).
bool Completer::opensAsSomeFrame(const uint8_t* payload) const
{
    for (size_t s = 0; s < m_header.streams.size(); ++s) {
        const AviStream& stream = m_header.streams[s];
        if ((stream.video || stream.mpegAudio) && m_scan.opensAsFrame(int(s), payload, 4))
            return true;
    }
    return false;
}

// A JUNK header a completion was writing over zeroed damage [pos, found) when a kill cut it short: the
// low bytes of the size that covers the damage exactly are down, zeros where the rest goes. It is
// damage still, which the next completion covers as the killed one would have.
bool Completer::junkSizeCut(int64_t pos, const Element& e, int64_t found) const
{
    const uint64_t covers = uint64_t(found - pos - kJunkHeader);
    for (int bytes = 0; bytes < 4; ++bytes) {
        if (e.size == (covers & ((uint64_t(1) << (8 * bytes)) - 1)))
            return true;
    }
    return false;
}

// Whether the frame's own bytes run past the end its size gives, so that a reader of the chunk gets it
// cut: an MPEG audio frame longer than its size, or a JPEG whose end marker's last byte stands where
// the size puts the pad byte.
bool Completer::frameRunsPastSize(int64_t pos, const Element& e, int64_t length) const
{
    const AviStream& s = m_header.streams[size_t(e.stream)];
    if (s.mpegAudio)
        return length > int64_t(e.size);
    const bool padSlot = (e.size & 1) && e.next == pos + 8 + int64_t(e.size) + 1;
    return s.video && !s.h264 && padSlot && m_ahead.lead >= 2 && m_ahead.head()[-2] == 0xFF &&
           m_ahead.head()[-1] == 0xD9;
}

// A chunk of odd size is followed by a zero pad byte. Where that byte is not there (lost, the rest of
// the file a byte on) and an element of the file starts where the chunk's bytes end, the walk goes on
// there.
bool Completer::padLost(Element* e)
{
    if (!(e->size & 1) || m_ahead.lead < 1 || m_ahead.head()[-1] == 0)
        return true;
    const size_t got = std::min(m_ahead.got + 1, kElementBytes);
    const Element there = m_scan.classify(m_ahead.head(), std::min(m_ahead.got, kElementBytes), e->next);
    const Element here = m_scan.classify(m_ahead.head() - 1, got, e->next - 1);
    if (there.kind != Element::Damage || here.kind == Element::Damage || here.kind == Element::End)
        return true;
    --e->next;
    return load(m_ahead, e->next) || readFailed();
}

// Whether the frame's own bytes end before the end its size gives, with a whole chunk of the file
// right after them: an MPEG audio frame by the length its header gives, a JPEG by its end marker
// before the first whole chunk inside the bytes its size claims.
bool Completer::sizeRunsPastFrame(int64_t pos, const Element& e, FrameEnd end, int64_t length, bool* past)
{
    *past = false;
    const int64_t claimedEnd = pos + 8 + int64_t(e.size);
    if (end == FrameEnd::Elsewhere) {
        // A whole chunk after its bytes, or one the file's end cuts.
        const int64_t real = pos + 8 + length + (length & 1);
        Element after;
        if (real < claimedEnd && (!m_scan.wholeAt(real, past) || !m_scan.at(real, &after)))
            return readFailed();
        *past = *past || (real < claimedEnd && after.kind == Element::Torn);
        return true;
    }
    const AviStream& s = m_header.streams[size_t(e.stream)];
    if (!s.video || s.h264 || m_cur.got < 12 || !m_scan.opensAsFrame(e.stream, m_cur.head() + 8, 4))
        return true;
    int64_t found = -1;
    if (!m_scan.next(pos + 8, &found))
        return readFailed();
    if (found < 0 || found >= claimedEnd)
        return true;
    uint8_t b[3];
    size_t got = 0;
    if (!m_reader.read(b, 3, found - 3, &got))
        return readFailed();
    *past = got == 3 && ((b[1] == 0xFF && b[2] == 0xD9) || (b[0] == 0xFF && b[1] == 0xD9 && b[2] == 0));
    return true;
}

bool Completer::load(Window& w, int64_t at)
{
    w.at = at;
    const size_t lead = size_t(std::min<int64_t>(Window::kLead, at));
    const size_t skip = Window::kLead - lead;
    size_t got = 0;
    if (!m_reader.read(w.bytes.data() + skip, w.bytes.size() - skip, at - int64_t(lead), &got))
        return false;
    w.lead = got < lead ? 0 : lead;
    w.got = got > lead ? got - lead : 0;
    return true;
}

// Damage [from, to) with a whole element at `to`. Right after a part's index, damage may hide where the
// next part began: kept only when the next part, or more of the index, follows it. Right after a frame
// whose own bytes end at `to` rather than where its size says, the size was the damage: that frame goes
// with it, so that no reader is given a frame cut short.
bool Completer::skipDamage(int64_t from, int64_t to, bool afterIndex)
{
    if (afterIndex) {
        Element at;
        if (!m_scan.at(to, &at))
            return readFailed();
        if (at.kind != Element::Part && at.kind != Element::Index && at.kind != Element::Idx1)
            return stop(Completion::Unreadable);
    }
    const Entry& last = m_lastFrame;
    const bool afterFrame = !m_entries.empty() && m_entries.back().pos == last.pos &&
                            last.pos + 8 + int64_t(last.size) + (last.size & 1) == from;
    bool wrong = false;
    if (afterFrame && !sizeIsWrong(to, &wrong))
        return false;
    if (wrong) {
        PartStream& ps = m_parts.back().streams[last.stream];
        --ps.chunks;
        ps.bytes -= last.size;
        m_entries.pop_back();
        m_parts.back().holdsFrames = !m_entries.empty();
        from = last.pos;
    }
    if (to - from - kJunkHeader > int64_t(UINT32_MAX))
        return stop(Completion::Unreadable);
    m_damage.push_back(Span{from, to, wrong || spanHoldsFrame(from, to)});
    return true;
}

// Whether the last frame's bytes end at `to` and not where its size says: a JPEG by its end-of-image
// marker, an MPEG audio frame by the length its header gives. Other frames say nothing of their end.
bool Completer::sizeIsWrong(int64_t to, bool* wrong)
{
    *wrong = false;
    const AviStream& stream = m_header.streams[m_lastFrame.stream];
    const int64_t payload = m_lastFrame.pos + 8;
    const int64_t claimed = payload + int64_t(m_lastFrame.size);
    uint8_t b[4];
    size_t got = 0;
    if (stream.video && !stream.h264) {
        bool ends[3] = {};
        const int64_t at[3] = {claimed, to, to - 1}; // where it says, where the next chunk begins, less a pad
        for (int i = 0; i < 3; ++i) {
            if (!m_reader.read(b, 2, at[i] - 2, &got))
                return readFailed();
            ends[i] = got == 2 && b[0] == 0xFF && b[1] == 0xD9;
        }
        *wrong = !ends[0] && (ends[1] || ends[2]);
    } else if (stream.mpegAudio) {
        if (!m_reader.read(b, 4, payload, &got))
            return readFailed();
        const int length = got == 4 ? riff::mpegAudioFrameBytes(b) : -1;
        *wrong = length > 0 && payload + length != claimed &&
                 (payload + length == to || payload + length + 1 == to);
    }
    return true;
}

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

bool Completer::addFrame(const Element& e, int64_t pos)
{
    bool key = e.size > 0;
    if (key && m_header.streams[size_t(e.stream)].h264 && !frameIsKey(e, pos, &key))
        return false;
    Part& part = m_parts.back();
    const size_t partIndex = m_parts.size() - 1;
    if (m_lastPart != partIndex || !part.holdsFrames) {
        m_entries.clear();
        m_lastPart = partIndex;
    }
    part.holdsFrames = true;
    m_entries.push_back(Entry{pos, e.size, uint16_t(e.stream), key, -1});
    PartStream& ps = part.streams[size_t(e.stream)];
    ++ps.chunks;
    ps.bytes += e.size;
    StreamCount& c = m_counts[size_t(e.stream)];
    c.maxSize = std::max(c.maxSize, e.size);
    return true;
}

// A bounded head of the frame, whatever size it claims: its first slice says.
bool Completer::frameIsKey(const Element& e, int64_t pos, bool* key)
{
    const size_t first = std::min<size_t>(e.size, m_cur.got - 8);
    riff::H264Key k = riff::h264Key(m_cur.head() + 8, first);
    if (k == riff::H264Key::Unknown && e.size > first) {
        m_frameHead.resize(std::min<size_t>(e.size, kH264FrameHeadBytes));
        size_t read = 0;
        if (!m_reader.read(m_frameHead.data(), m_frameHead.size(), pos + 8, &read))
            return readFailed();
        k = riff::h264Key(m_frameHead.data(), read);
    }
    *key = k == riff::H264Key::Yes;
    return true;
}

} // namespace completion

Completion completeAvi(int fd, const std::function<bool()>& cancelled)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Completion failed;
        failed.outcome = Completion::Failed;
        failed.error = errno;
        return failed;
    }
    return completion::Completer(fd, st.st_size, cancelled).run();
}

} // namespace morphex
