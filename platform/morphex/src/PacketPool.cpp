/*
 * Gives out packet buffers, each its own anonymous mmap wrapped in an AVBufferRef whose free
 * callback, giveBack, puts the block on the free list or unmaps it. All new buffers share one
 * capacity class, which only grows; a larger request unmaps the free list. The pool deletes itself
 * once it is closed and m_out reaches zero, whether close or the last giveBack comes second.
 */
#include "PacketPool.h"

#include <sys/mman.h>

#include <atomic>

namespace morphex {

namespace {

std::atomic<int64_t> g_mappedNow{0};
std::atomic<int64_t> g_mappedTotal{0};

size_t classFor(size_t size)
{
    // Example: size 300,000 gives wanted 337,500; 337,500/65,536 = 5, so the class is 6 * 65,536 =
    // 393,216. A whole granule is always added, so an exact multiple rounds up too.
    const size_t wanted = size + size / 8;
    return (wanted / PacketPool::kGranule + 1) * PacketPool::kGranule;
}

} // namespace

PacketPool* PacketPool::create(size_t keepBytes)
{
    return new PacketPool(keepBytes);
}

PacketPool::Block* PacketPool::map(PacketPool* pool, size_t capacity)
{
    void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    ++g_mappedNow;
    ++g_mappedTotal;
    return new Block{pool, static_cast<uint8_t*>(data), capacity};
}

void PacketPool::unmap(Block* block)
{
    munmap(block->data, block->capacity);
    --g_mappedNow;
    delete block;
}

AVBufferRef* PacketPool::get(size_t size)
{
    Block* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (size > m_class) {
            m_class = classFor(size);
            for (Block* b : m_free)
                unmap(b); // outgrown: every buffer must take any frame
            m_free.clear();
        }
        if (!m_free.empty()) {
            block = m_free.back();
            m_free.pop_back();
        }
        // The buffer is counted as out before it is mapped; if the mapping fails, the count is
        // taken back below.
        ++m_out;
    }
    // The mapping is done outside the lock.
    if (!block)
        block = map(this, m_class);
    // The ref's size is the requested size, not the block's capacity.
    AVBufferRef* ref = block ? av_buffer_create(block->data, size, &PacketPool::giveBack, block, 0) : nullptr;
    if (!ref) {
        if (block)
            giveBack(block, block->data);
        else {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_out; // the pool is open: the caller still holds it
        }
    }
    return ref;
}

void PacketPool::giveBack(void* opaque, uint8_t* /*data*/)
{
    auto* block = static_cast<Block*>(opaque);
    PacketPool* pool = block->pool;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(pool->m_mutex);
        --pool->m_out;
        // The block is kept only if the pool is open, its class is current, and keeping it stays
        // within m_keepBytes. Example: with 1 MiB kept and a class of 393,216 bytes, two blocks
        // are kept and a third is unmapped.
        if (!pool->m_closed && block->capacity == pool->m_class &&
            (pool->m_free.size() + 1) * pool->m_class <= pool->m_keepBytes) {
            pool->m_free.push_back(block);
            block = nullptr;
        }
        finished = pool->finishedLocked();
    }
    if (block)
        unmap(block);
    // The pool is deleted after the lock_guard has released its mutex.
    if (finished)
        delete pool;
}

void PacketPool::close()
{
    std::vector<Block*> free;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once closed, every buffer that comes back is unmapped.
        m_closed = true;
        free.swap(m_free);
        finished = finishedLocked();
    }
    for (Block* b : free)
        unmap(b);
    // If buffers are still out, the last giveBack deletes the pool instead.
    if (finished)
        delete this;
}

int64_t PacketPool::mappedNow()
{
    return g_mappedNow;
}

int64_t PacketPool::mappedTotal()
{
    return g_mappedTotal;
}

} // namespace morphex
