// The audio library's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "murmel/MurmelTestControl.h"

#include <chrono>

#include "MurmelInternal.h"

namespace murmel {

using detail::DevStateEvent;
using detail::kDefaultQueueCapacity;
using detail::Library;
using detail::PlayHandle;

namespace test {

void SetQueueCapacity(size_t bytes)
{
    Library& lib = Library::Get();
    std::lock_guard<std::mutex> lock(lib.handleMutex);
    // Zero restores the default. Only handles created after this call use the new size.
    lib.queueCapacity = bytes ? bytes : kDefaultQueueCapacity;
}

size_t DefaultQueueCapacity()
{
    return kDefaultQueueCapacity;
}

// Fails only for ids not in the map, so released handles still report their record.
bool GetPlayStats(int handle, PlayStats& stats)
{
    Library& lib = Library::Get();
    std::shared_ptr<PlayHandle> h;
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        auto it = lib.handles.find(handle);
        if (it == lib.handles.end()) {
            return false;
        }
        h = it->second;
    }
    std::lock_guard<std::mutex> lock(h->mutex);
    const detail::PlayRecord& r = h->stats;
    stats.opened = r.opened;
    stats.started = r.started;
    stats.stopped = r.stopped;
    stats.released = r.released;
    stats.acceptedBytes = r.acceptedBytes;
    stats.refusedFull = r.refusedFull;
    stats.renderedBytes = r.renderedBytes;
    stats.renderedHash = r.renderedHash;
    stats.volume = r.volume;
    // A live stream gives its current counts. After release the stream is null, and the counts
    // stored at release are used.
    if (h->stream) {
        stats.renderedBytes = h->stream->renderedBytes();
        stats.renderedHash = h->stream->renderedHash();
    }
    return true;
}

uint64_t Hash(const void* data, size_t length)
{
    // The simulated speaker stream's own hash, so a test can hash its input and compare it with a
    // simulated stream's rendered hash.
    return usbsim::SpeakerStream::Hash(static_cast<const uint8_t*>(data), length);
}

void FireDevState(int32_t result, int32_t event, int32_t device)
{
    Library& lib = Library::Get();
    DevStateEvent e;
    // A raw event goes to both callbacks whatever kinds are registered, and post() accepts it even
    // with no registration.
    e.raw = true;
    e.result = result;
    e.event = event;
    e.device = device;
    {
        std::lock_guard<std::mutex> lock(lib.stateMutex);
        // post() drops events while no state thread exists, so the thread is started first, with
        // stateMutex held as startStateThread requires.
        lib.startStateThread();
    }
    lib.post(e);
}

bool IsDevStateThread()
{
    Library& lib = Library::Get();
    std::lock_guard<std::mutex> lock(lib.stateMutex);
    // Joinable is checked first, since a thread that is not joinable has no id to compare.
    return lib.stateThread.joinable() && lib.stateThread.get_id() == std::this_thread::get_id();
}

bool WaitDevStateIdle(int limitMs)
{
    Library& lib = Library::Get();
    std::unique_lock<std::mutex> lock(lib.stateMutex);
    // Real time on purpose: this waits for another thread, not for the system's clock.
    return lib.stateCond.wait_for(lock, std::chrono::milliseconds(limitMs),
                                  [&lib] { return lib.pending.empty() && !lib.busy; });
}

void FailCall(const Fault& fault)
{
    detail::Faults().add(fault);
}

void ClearFaults()
{
    detail::Faults().clear();
}

void Reset()
{
    detail::Faults().clear();
    Library& lib = Library::Get();
    // Lets events already queued run to the end before the callbacks are cleared. Anything still
    // queued after the limit is dropped below.
    WaitDevStateIdle();
    {
        std::lock_guard<std::mutex> lock(lib.stateMutex);
        lib.kinds = 0;
        lib.captureCallBack = nullptr;
        lib.playCallBack = nullptr;
        lib.pending.clear();
    }
    std::map<int, std::shared_ptr<PlayHandle>> old;
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        // Swapping the map out makes every old id unknown (INVALID_HANDLE). nextHandle is kept, so
        // new ids do not reuse old ones.
        old.swap(lib.handles);
        lib.queueCapacity = kDefaultQueueCapacity;
    }
    for (auto& entry : old) {
        std::shared_ptr<detail::PlayStream> stream;
        {
            std::lock_guard<std::mutex> lock(entry.second->mutex);
            stream = entry.second->stream;
        }
        if (stream) {
            // Stopped outside every lock; the old handles and their streams go when the local map
            // does.
            stream->stop();
        }
    }
}

} // namespace test

} // namespace murmel
