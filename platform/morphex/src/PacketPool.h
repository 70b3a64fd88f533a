#pragma once
// Buffers for the compressed frames (MJPEG, H.264) waiting in a recording's queue.
//
// A camera's compressed frames differ in size from frame to frame (a busy 1080p scene sends 300 to
// 350 KB). Allocated one by one on the caller's thread and freed on the encoder thread, malloc keeps
// the freed ones in its per-thread arenas, cut up and scattered, and four recordings' process grew
// to twice what their queues held. Here every buffer is sized for the largest frame seen so far,
// with an eighth to spare, rounded up to 64 KiB, so any free buffer takes any frame; it is mapped on
// its own and comes back to the pool when its frame is written. The pool keeps at most `keepBytes`
// of free buffers (what the queue may hold: so a burst's buffers serve the next burst, and never
// more) and unmaps the rest, those outgrown by a larger frame, and all of them when the recording
// ends. A buffer still referenced then (a packet inside the muxer) is unmapped when it comes back.
//
// Thread-safe: buffers are taken on the caller's thread and come back on the encoder thread.
extern "C" {
#include <libavutil/buffer.h>
}

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace morphex {

class PacketPool
{
public:
    static constexpr size_t kGranule = 64 * 1024;

    // The pool lives until it is closed and its last buffer has come back.
    static PacketPool* create(size_t keepBytes);
    // Unmaps the free buffers; the pool goes once its last buffer is back. Call once.
    void close();

    // A buffer of at least `size` bytes, its AVBufferRef's size set to `size`; null when no memory.
    AVBufferRef* get(size_t size);

    // Buffers mapped now and mapped so far, all pools of the process (tests).
    static int64_t mappedNow();
    static int64_t mappedTotal();

private:
    struct Block
    {
        PacketPool* pool;
        uint8_t* data;
        size_t capacity;
    };

    explicit PacketPool(size_t keepBytes) : m_keepBytes(keepBytes) {}
    ~PacketPool() = default;
    static void giveBack(void* opaque, uint8_t* data);
    static Block* map(PacketPool* pool, size_t capacity);
    static void unmap(Block* block);
    // Under m_mutex: deletes the pool once it is closed and nothing is out.
    bool finishedLocked() const { return m_closed && m_out == 0; }

    const size_t m_keepBytes;
    std::mutex m_mutex;
    size_t m_class = 0;         // the capacity of new buffers
    std::vector<Block*> m_free; // each of m_class bytes
    int m_out = 0;              // buffers handed out and not yet back
    bool m_closed = false;
};

} // namespace morphex
