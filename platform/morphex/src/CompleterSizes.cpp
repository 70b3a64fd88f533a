#include "Completer.h"
#include "Riff.h"

#include <algorithm>

// Whether a chunk's size is the one its frame has: a size that runs over the next chunk, past the frame's
// own end or short of it, and an id that does not fit the bytes after it, each make the element damage.
namespace morphex::completion {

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
    // A JUNK header a kill cut short may be followed by damage that opens like an element the file's end
    // tears (an index id with any size): what lies beyond says there too.
    const bool junkBeforeTorn = e->kind == Element::Junk && after.kind == Element::Torn;
    int64_t found = -1;
    if ((after.kind == Element::Damage || junkBeforeTorn) && !lookAhead(pos + 1, &found))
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
    if (!lookAhead(pos + 8, &found))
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

} // namespace morphex::completion
