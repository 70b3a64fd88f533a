/*
 * Keeps frames as back-to-back header-and-data entries in one allocation, with m_read and m_write
 * marking the unread span and m_count the number of entries in it. A writer first asks makeRoom
 * for the whole size it will add (one entry, or every chunk of an audio frame) and appends only
 * after that succeeds, so a frame goes in completely or not at all. Readers take the oldest entry
 * with getFrame and step past it with releaseFrame. A compaction in makeRoom moves the unread
 * bytes, so data pointers from an earlier getFrame no longer point at their entry after a write.
 */
#include "recording/FrameBuffer.h"

#include <cstdlib>
#include <cstring>

#include "keelson/Log.h"

namespace camwise {
namespace detail {

FrameStore::~FrameStore()
{
    free(m_storage);
}

// The old storage is freed only after the new allocation has succeeded; on failure the buffer
// keeps its previous storage and entries.
bool FrameStore::allocBuffer(int size)
{
    if (size <= 0)
        return false;
    // Zeroed by calloc, which leaves freshly mapped pages as they are (already zero) instead of
    // writing all of them: the audio buffer's 4 MiB then take pages as chunks reach them, not a
    // thousand page faults when a controller is built.
    auto* storage = static_cast<uint8_t*>(calloc(static_cast<size_t>(size), 1));
    if (!storage)
        return false;
    free(m_storage);
    m_storage = storage;
    m_read = m_write = m_storage;
    m_capacity = size;
    m_count = 0;
    return true;
}

bool FrameStore::makeRoom(int64_t need)
{
    if (!m_storage)
        return false;
    // tail is the free space after the write position and head the consumed space before the read
    // position. With capacity 100, read at 30 and write at 90, a need of 25 fits: 60 unread bytes
    // move to offset 0, write lands at 60 and 40 bytes follow it.
    const int64_t tail = m_capacity - (m_write - m_storage);
    const int64_t head = m_read - m_storage;
    if (tail + head < need)
        return false;
    if (tail < need) {
        const size_t unread = static_cast<size_t>(m_write - m_read);
        if (unread)
            memmove(m_storage, m_read, unread);
        m_read = m_storage;
        m_write = m_storage + unread;
    }
    return true;
}

void FrameStore::append(const FrameInfoHeader& header, const uint8_t* data, uint32_t len)
{
    memcpy(m_write, &header, sizeof header);
    m_write += sizeof header;
    if (len)
        memcpy(m_write, data, len);
    m_write += len;
    ++m_count;
}

bool FrameStore::getFrame(FrameInfoHeader** frame)
{
    if (!frame)
        return false;
    // Entries are only ever appended whole, so fewer unread bytes than one header means the buffer
    // is empty.
    if (!m_storage || m_write - m_read < kFrameInfoHeaderSize) {
        *frame = nullptr;
        return false;
    }
    // Entries lie back to back at any byte offset: hand out an aligned copy of the header.
    memcpy(&m_current, m_read, sizeof m_current);
    // The pointer stored in the entry is not used; the data always begins right after the header.
    m_current.pBuffer = m_read + sizeof m_current;
    *frame = &m_current;
    return true;
}

bool FrameStore::releaseFrame()
{
    if (!m_storage || m_write - m_read < kFrameInfoHeaderSize)
        return false;
    FrameInfoHeader header;
    memcpy(&header, m_read, sizeof header);
    // The stored dwBufSize decides how far to skip, so it must equal the number of data bytes
    // append wrote after that header.
    m_read += sizeof header + header.dwBufSize;
    --m_count;
    return true;
}

bool FrameStore::resetBuffer()
{
    // Storage and capacity are kept; only the positions and the count return to an empty state.
    m_read = m_write = m_storage;
    m_count = 0;
    return true;
}

} // namespace detail

bool CVideoFrameBuffer::writeFrame(FrameInfoHeader header)
{
    // A null pointer with a zero size is accepted and stored as a header-only entry.
    if (!header.pBuffer && header.dwBufSize) {
        KLOG_ERROR("CVideoFrameBuffer::writeFrame: frame %u has no data; dropped", header.dwFrameNum);
        return false;
    }
    const int64_t need = int64_t(kFrameInfoHeaderSize) + header.dwBufSize;
    if (!makeRoom(need)) {
        KLOG_WARN("CVideoFrameBuffer::writeFrame: frame %u of %u bytes does not fit the buffer of %d bytes; "
                  "dropped",
                  header.dwFrameNum, header.dwBufSize, m_capacity);
        return false;
    }
    append(header, header.pBuffer, header.dwBufSize);
    return true;
}

bool CAudioFrameBuffer::allocBuffer(int size)
{
    if (!FrameStore::allocBuffer(size))
        return false;
    m_nextTimeStamp = 0;
    return true;
}

bool CAudioFrameBuffer::setChunkSize(int chunkLen, int chunkDurationMs)
{
    // The values are not checked here; writeFrame refuses a non-positive length.
    m_chunkLen = chunkLen;
    m_chunkDuration = chunkDurationMs;
    return true;
}

bool CAudioFrameBuffer::writeFrame(FrameInfoHeader header)
{
    const uint32_t len = header.dwBufSize;
    if (!header.pBuffer && len) {
        KLOG_ERROR("CAudioFrameBuffer::writeFrame: frame %u has no data; dropped", header.dwFrameNum);
        return false;
    }
    if (m_chunkLen <= 0) {
        KLOG_ERROR("CAudioFrameBuffer::writeFrame: no chunk length set; frame %u of %u bytes dropped",
                   header.dwFrameNum, len);
        return false;
    }
    const uint32_t chunk = static_cast<uint32_t>(m_chunkLen);
    // With a 3840-byte chunk (2 ch, 48000 Hz, 16 bit) and an 8000-byte frame: 3 chunks, need 8000
    // + 3 * 64 = 8192, stamps t, t + 20, t + 40, and the last chunk holds 320 bytes.
    const int64_t chunks = (int64_t(len) + chunk - 1) / chunk;
    const int64_t need = int64_t(len) + chunks * kFrameInfoHeaderSize;
    if (!makeRoom(need)) {
        KLOG_WARN("CAudioFrameBuffer::writeFrame: frame %u of %u bytes does not fit the buffer of %d bytes; "
                  "dropped",
                  header.dwFrameNum, len, m_capacity);
        return false;
    }
    const int32_t first = header.nTimeStamp;
    int32_t last = first;
    uint32_t done = 0;
    // With len 0 the loop body never runs, so last stays at the header's stamp.
    for (int64_t k = 0; done < len; ++k) {
        FrameInfoHeader h = header;
        h.nTimeStamp = static_cast<int32_t>(first + k * m_chunkDuration);
        h.pBuffer = header.pBuffer + done;
        h.dwBufSize = len - done < chunk ? len - done : chunk;
        append(h, h.pBuffer, h.dwBufSize);
        done += h.dwBufSize;
        last = h.nTimeStamp;
    }
    m_nextTimeStamp = last;
    return true;
}

bool CAudioFrameBuffer::resetBuffer()
{
    FrameStore::resetBuffer();
    m_nextTimeStamp = 0;
    return true;
}

} // namespace camwise
