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
            if (!lookAhead(pos + 1, &found))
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
        if (!lookAhead(from, &found) || (found >= 0 && !m_scan.at(found, &e)))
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
