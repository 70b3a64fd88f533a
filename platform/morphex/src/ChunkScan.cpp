#include "ChunkScan.h"

#include "Riff.h"
#include "TestSeam.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace morphex {

using riff::is;
using riff::le32;

bool FileReader::read(uint8_t* to, size_t n, int64_t at, size_t* got)
{
    *got = 0;
    while (*got < n) {
        // Asked before every read: on a slow disk a cancel waits for one read at most.
        if (m_cancelled && m_cancelled()) {
            m_wasCancelled = true;
            return false;
        }
        detail::RepairRead();
        if (const int injected = detail::Faults().take("AviCompleter::read")) {
            m_error = injected;
            return false;
        }
        const ssize_t r = pread(m_fd, to + *got, n - *got, off_t(at + int64_t(*got)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            m_error = errno;
            return false;
        }
        if (r == 0)
            break;
        *got += size_t(r);
    }
    return true;
}

Element ChunkScan::classify(const uint8_t* p, size_t got, int64_t pos) const
{
    Element e;
    e.next = pos;
    if (got < 8) {
        e.kind = Element::End;
        return e;
    }
    e.size = le32(p + 4);
    e.next = pos + 8 + int64_t(e.size) + (e.size & 1);
    const bool fits = e.size != riff::kOpenSize && pos + 8 + int64_t(e.size) <= m_reader.size();
    if (is(p, "RIFF")) {
        if (got < kElementBytes) {
            e.kind = Element::End; // a part's headers cut by the file's end
        } else if (is(p + 8, "AVIX") && is(p + 12, "LIST") && is(p + 20, "movi")) {
            e.kind = Element::Part;
            e.next = pos + int64_t(kElementBytes);
        }
        return e;
    }
    const int stream = riff::chunkStream(p);
    const int ix = riff::indexStream(p);
    if (stream >= 0 || ix >= 0) {
        e.stream = std::max(stream, ix);
        if (e.stream >= m_streams)
            return e;
        e.kind = !fits ? Element::Torn : stream >= 0 ? Element::Data : Element::Index;
    } else if (is(p, "idx1")) {
        e.kind = fits ? Element::Idx1 : Element::Torn;
    } else if (is(p, "JUNK")) {
        e.kind = fits ? Element::Junk : Element::Torn;
    }
    return e;
}

bool ChunkScan::at(int64_t pos, Element* e)
{
    uint8_t b[kElementBytes];
    size_t got = 0;
    if (!m_reader.read(b, sizeof b, pos, &got))
        return false;
    *e = classify(b, got, pos);
    return true;
}

bool ChunkScan::candidate(const uint8_t* p, size_t got, int64_t pos, bool* ok)
{
    const Element e = classify(p, got, pos);
    if (e.kind == Element::Part)
        return true;
    if (e.kind != Element::Data && e.kind != Element::Index && e.kind != Element::Idx1)
        return false;
    Element after;
    *ok = at(e.next, &after);
    return *ok && after.kind != Element::Damage;
}

bool ChunkScan::next(int64_t from, int64_t* found)
{
    from += from & 1;
    if (m_scanFrom >= 0 && from >= m_scanFrom && (m_scanFound < 0 || from <= m_scanFound)) {
        *found = m_scanFound;
        return true;
    }
    m_block.resize(kScanBlock + kElementBytes);
    *found = -1;
    for (int64_t base = from; base + 8 <= m_reader.size() && *found < 0; base += int64_t(kScanBlock)) {
        size_t got = 0;
        if (!m_reader.read(m_block.data(), m_block.size(), base, &got))
            return false;
        for (size_t i = 0; i < kScanBlock && i + 8 <= got; i += 2) {
            const uint8_t* p = m_block.data() + i;
            if (!((p[0] >= '0' && p[0] <= '9') || p[0] == 'i' || p[0] == 'R'))
                continue;
            bool ok = true;
            if (candidate(p, std::min(got - i, kElementBytes), base + int64_t(i), &ok)) {
                *found = base + int64_t(i);
                break;
            }
            if (!ok)
                return false;
        }
    }
    m_scanFrom = from;
    m_scanFound = *found;
    return true;
}

} // namespace morphex
