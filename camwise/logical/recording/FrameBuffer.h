#pragma once
// Linear buffers of frames: each entry is a 64-byte FrameInfoHeader followed by exactly its data.
// Entries are read oldest first; space before the read position is reclaimed by moving the unread
// entries to the start of the storage when the tail is too short. Neither buffer locks.
#include <cstddef>
#include <cstdint>

namespace camwise {

// Header of every buffered frame: sixteen 32-bit words on the original 32-bit build. The data
// pointer takes two words here, so one reserved word gives way and the header stays 64 bytes, which
// the buffers' space arithmetic relies on.
#pragma pack(push, 4)
struct FrameInfoHeader
{
    int32_t dwStreamType; // UsbStreamType
    uint32_t dwWidth;
    uint32_t dwHeight;
    int32_t nTimeStamp;   // milliseconds
    uint32_t dwFrameRate; // copied from the SDK's frame record
    uint32_t dwFrameNum;
    uint32_t dwRes[8 - (sizeof(void*) - 4) / 4];
    const uint8_t* pBuffer; // as stored: not meaningful; set by getFrame
    uint32_t dwBufSize;     // data length in bytes
};
#pragma pack(pop)
static_assert(sizeof(FrameInfoHeader) == 64, "FrameInfoHeader is 64 bytes");
static_assert(offsetof(FrameInfoHeader, nTimeStamp) == 12, "the time stamp follows type, width and height");
static_assert(offsetof(FrameInfoHeader, dwFrameNum) == 20, "the frame number follows the frame rate");
static_assert(offsetof(FrameInfoHeader, dwBufSize) == 60, "the buffer size ends the header");

constexpr int kFrameInfoHeaderSize = static_cast<int>(sizeof(FrameInfoHeader));

namespace detail {

// Storage shared by the video and audio buffers.
class FrameStore
{
public:
    FrameStore() = default;
    virtual ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    [[nodiscard]] bool allocBuffer(int size);
    // Out: the oldest entry, or null when the buffer is empty. The header is a copy whose data
    // pointer points into the storage; both stay valid until the next releaseFrame, write or reset.
    [[nodiscard]] bool getFrame(FrameInfoHeader** frame);
    [[nodiscard]] bool releaseFrame();
    int getFrameCount() const { return m_count; }
    bool resetBuffer(); // always true

    int capacity() const { return m_capacity; }
    int readOffset() const { return m_storage ? static_cast<int>(m_read - m_storage) : 0; }
    int writeOffset() const { return m_storage ? static_cast<int>(m_write - m_storage) : 0; }

protected:
    // Makes `need` contiguous bytes available at the write position; false when they do not fit.
    [[nodiscard]] bool makeRoom(int64_t need);
    void append(const FrameInfoHeader& header, const uint8_t* data, uint32_t len);

    uint8_t* m_storage = nullptr;
    uint8_t* m_read = nullptr;
    uint8_t* m_write = nullptr;
    int m_capacity = 0;
    int m_count = 0;

private:
    FrameInfoHeader m_current{};
};

} // namespace detail

class CVideoFrameBuffer : public detail::FrameStore
{
public:
    CVideoFrameBuffer() = default;
    ~CVideoFrameBuffer() override = default;

    // Stores the header and the header's dwBufSize bytes from pBuffer. False, with a log line and the
    // buffer unchanged, when the frame does not fit.
    [[nodiscard]] bool writeFrame(FrameInfoHeader header);
};

class CAudioFrameBuffer : public detail::FrameStore
{
public:
    CAudioFrameBuffer() = default;
    ~CAudioFrameBuffer() override = default;

    [[nodiscard]] bool allocBuffer(int size);
    [[nodiscard]] bool setChunkSize(int chunkLen, int chunkDurationMs);
    // Stores the frame as chunks of the chunk length, chunk k stamped k * duration after the
    // header's stamp. False, with a log line and the buffer unchanged, when it does not fit or no
    // chunk length is set.
    [[nodiscard]] bool writeFrame(FrameInfoHeader header);
    // The stamp of the last chunk stored (the frame's own stamp when it had no data).
    int getNextTimeStamp() const { return m_nextTimeStamp; }
    bool resetBuffer(); // always true

private:
    int m_chunkLen = 0;
    int m_chunkDuration = 0;
    int m_nextTimeStamp = 0;
};

} // namespace camwise
