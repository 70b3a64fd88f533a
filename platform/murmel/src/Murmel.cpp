/*
 * Implements the C audio API on top of a simulated USB bus. Device listings read the bus's
 * speakers and microphones. Each play handle wraps one SpeakerStream. Device changes reach the
 * registered callbacks through a single worker thread. A process-wide Library singleton holds the
 * handle map and the notification queue, and every call records a thread-local last error through
 * fail or succeed and returns 0 or 1. Play calls lock their handle through HandleRef, and any
 * stream stop or drain runs after that lock is given up. The test namespace reads and resets the
 * same state.
 */
#include "murmel/Murmel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "keelson/CallRecorder.h"
#include "keelson/Log.h"
#include "murmel/MurmelTestControl.h"
#include "usbsim/SpeakerStream.h"
#include "usbsim/UsbSim.h"

namespace murmel {

namespace {

// Queue size in bytes for streams of new handles. SetQueueCapacity(0) and Reset both go back to
// it.
constexpr size_t kDefaultQueueCapacity = 8192;

// Error of the calling thread's most recent call. Being per thread, concurrent callers cannot
// overwrite each other's codes. MURMEL_GetLastError falls back to it when an id has no record.
thread_local int t_lastError = MURMEL_ERR_OK;

// One record per id from MURMEL_CreatePlayHandle, shared through shared_ptr. A HandleRef or a
// stopping call can therefore keep it alive after Reset or the destructor has emptied the map.
struct PlayHandle
{
    int id = 0;
    // Fixed at creation; every stream opened on the handle, including a replacement, is built on
    // this speaker.
    std::shared_ptr<usbsim::Speaker> speaker;
    std::mutex mutex; // guards everything below
    std::shared_ptr<usbsim::SpeakerStream> stream;
    // Copied from Library::queueCapacity when the handle is created, so a later SetQueueCapacity
    // only affects handles created after it.
    size_t capacity = kDefaultQueueCapacity;
    // Kept here so that a stream opened after MURMEL_RegisterDecodeDataCallBackEx still gets the
    // hook.
    MurmelDecodeDataCallBack decode = nullptr;
    void* decodeUser = nullptr;
    // Set once by MURMEL_ReleasePlayHandle. The record stays in the map, so later calls fail with
    // MURMEL_ERR_HANDLE_RELEASED rather than MURMEL_ERR_INVALID_HANDLE.
    bool released = false;
    // Clamped to 0..1 and pushed onto each stream as it is opened.
    float volume = 1.0f;
    // Returned by MURMEL_GetLastError for this id in place of the thread's own error.
    int lastError = MURMEL_ERR_OK;
    test::PlayStats stats;
};

struct DevStateEvent
{
    bool raw = false; // raised by a test: goes to both callbacks
    // Chooses the callback for bus events: Speaker goes to the play callback, Microphone goes to
    // the capture callback.
    usbsim::DeviceKind kind = usbsim::DeviceKind::Speaker;
    int32_t result = 0;
    int32_t event = 0;
    int32_t device = 0;
};

// The library's process-wide state. Built after the bus so that it is destroyed before it.
class Library
{
public:
    // Function-local static: built on first use, and C++ makes that first construction happen once
    // even across threads.
    static Library& Get()
    {
        static Library library;
        return library;
    }

    // ---- handles
    std::mutex handleMutex;
    // Ids are never reused: nextHandle only grows, and Reset leaves it alone.
    std::map<int, std::shared_ptr<PlayHandle>> handles; // live and released
    int nextHandle = 1;
    size_t queueCapacity = kDefaultQueueCapacity;

    // ---- device-state notifications
    std::mutex stateMutex;
    std::condition_variable stateCond;
    std::deque<DevStateEvent> pending;
    // Kinds value from the last registration. 0 means no registration, and then post drops bus
    // events.
    int kinds = 0;
    MurmelDevStateCallBack captureCallBack = nullptr;
    MurmelDevStateCallBack playCallBack = nullptr;
    // True while stateLoop runs callbacks with the lock released. An event leaves pending before
    // its callbacks run, so idle means pending is empty and busy is false.
    bool busy = false;
    bool quit = false;
    std::thread stateThread;
    // Returned by subscribe in the constructor and given back to unsubscribe in the destructor.
    int busToken = 0;

    // Queues an event for the state thread. Nothing is queued while quitting or before the thread
    // exists (no registration and no FireDevState yet). Raw events pass even when kinds is 0.
    void post(const DevStateEvent& e)
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Without a registration nobody is to be told.
        if (quit || !stateThread.joinable() || (!e.raw && kinds == 0)) {
            return;
        }
        // notify_all wakes stateLoop as well as any WaitDevStateIdle waiter, which then rechecks
        // its condition.
        pending.push_back(e);
        stateCond.notify_all();
    }

    // Starts the thread at most once, on the first registration or FireDevState. It runs until the
    // destructor.
    void startStateThread()
    {
        // Called with stateMutex held.
        if (!stateThread.joinable()) {
            stateThread = std::thread(&Library::stateLoop, this);
        }
    }

private:
    // Turns bus plug and unplug events into DevStateEvents. Cameras are ignored because neither
    // callback covers them.
    Library()
    {
        usbsim::Bus* bus = usbsim::Bus::Instance();
        busToken = bus->subscribe([this](const usbsim::BusEvent& e) {
            if (e.desc.kind == usbsim::DeviceKind::Camera) {
                return;
            }
            DevStateEvent ev;
            ev.kind = e.desc.kind;
            ev.result = 0;
            // Plugged maps to MURMEL_DEV_ARRIVAL. Every other bus event type maps to
            // MURMEL_DEV_REMOVAL.
            ev.event = e.type == usbsim::BusEvent::Plugged ? MURMEL_DEV_ARRIVAL : MURMEL_DEV_REMOVAL;
            // The callback's device argument is the bus's device id.
            ev.device = static_cast<int32_t>(e.id);
            post(ev);
        });
    }

    // Order matters here. Unsubscribe first so the bus posts nothing more. Then set quit under the
    // lock so the loop sees it, join the thread, and finally stop streams with no library lock
    // held.
    ~Library()
    {
        usbsim::Bus::Instance()->unsubscribe(busToken);
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            quit = true;
            stateCond.notify_all();
        }
        // quit ends stateLoop even with events still pending; those events are dropped.
        if (stateThread.joinable()) {
            stateThread.join();
        }
        std::map<int, std::shared_ptr<PlayHandle>> rest;
        {
            std::lock_guard<std::mutex> lock(handleMutex);
            // The map is taken under handleMutex, and its streams are stopped after the lock is
            // released.
            rest.swap(handles);
        }
        for (auto& entry : rest) {
            std::shared_ptr<usbsim::SpeakerStream> stream;
            {
                std::lock_guard<std::mutex> lock(entry.second->mutex);
                // Each stream is moved out under its handle's mutex but stopped outside it.
                stream = std::move(entry.second->stream);
            }
            if (stream) {
                stream->stop();
            }
        }
    }

    // Takes one event at a time and picks its callbacks under the lock. It then runs them
    // unlocked, so a callback may call back into the library.
    void stateLoop()
    {
        std::unique_lock<std::mutex> lock(stateMutex);
        for (;;) {
            // The predicate guards against spurious wakeups. Quit wins over pending events.
            stateCond.wait(lock, [this] { return quit || !pending.empty(); });
            if (quit) {
                return;
            }
            DevStateEvent e = pending.front();
            pending.pop_front();
            // Callbacks are read when the event is taken, so a registration made while a callback
            // runs only applies to later events.
            MurmelDevStateCallBack capture = nullptr;
            MurmelDevStateCallBack play = nullptr;
            if (e.raw) {
                capture = captureCallBack;
                play = playCallBack;
            } else if (e.kind == usbsim::DeviceKind::Speaker && (kinds & MURMEL_DEV_PLAY)) {
                play = playCallBack;
            } else if (e.kind == usbsim::DeviceKind::Microphone && (kinds & MURMEL_DEV_CAPTURE)) {
                capture = captureCallBack;
            }
            busy = true;
            // The callbacks may call back into the library: no lock of ours is held while they run.
            lock.unlock();
            // A raw event reaches the capture callback first, then the play callback. Null
            // callbacks are skipped.
            if (capture) {
                capture(e.result, e.event, e.device);
            }
            if (play) {
                play(e.result, e.event, e.device);
            }
            lock.lock();
            busy = false;
            stateCond.notify_all();
        }
    }
};

// Injected-failure rules shared by every thread. They are added by FailCall and cleared by
// ClearFaults and Reset.
keelson::test::FaultInjector& faults()
{
    static keelson::test::FaultInjector injector;
    return injector;
}

// Declared ahead because injected uses it.
int fail(int code);

// True when a test asked this call to fail; the failure code is then set.
bool injected(const char* function)
{
    // A nonzero code from take means this call is to fail with that code.
    const int code = faults().take(function);
    if (code == 0) {
        return false;
    }
    KLOG_ERROR("%s failed (injected), code %d.", function, code);
    // Only the thread's error is set here. Handle calls copy t_lastError into the handle's
    // lastError themselves.
    fail(code);
    return true;
}

// Returns 0 so that callers can write return fail(code).
int fail(int code)
{
    t_lastError = code;
    return 0;
}

int succeed()
{
    t_lastError = MURMEL_ERR_OK;
    return 1;
}

// Records the code both on the handle and on the calling thread.
int failHandle(const std::shared_ptr<PlayHandle>& h, int code)
{
    // Called with h->mutex held.
    h->lastError = code;
    return fail(code);
}

int okHandle(const std::shared_ptr<PlayHandle>& h)
{
    h->lastError = MURMEL_ERR_OK;
    return succeed();
}

// Truncates to size - 1 bytes and always terminates. For example, size 4 with "Speaker" gives
// "Spe".
void copyName(char* out, size_t size, const std::string& name)
{
    const size_t n = std::min(size - 1, name.size());
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// The name a sound card is listed with.
std::string cardName(const usbsim::Speaker& speaker)
{
    // sizeof counts the literal's terminator, hence the - 1.
    static_assert(sizeof(MURMEL_CARD_PREFIX) - 1 == MURMEL_CARD_PREFIX_LEN, "the prefix is 15 characters");
    // Listed name is MURMEL_CARD_PREFIX followed by the speaker's endpoint name.
    return MURMEL_CARD_PREFIX + speaker.endpoint();
}

// Returns the bus's current devices of one kind, in bus order. The index-based listing calls below
// rely on that order.
std::vector<std::shared_ptr<usbsim::Device>> devicesOf(usbsim::DeviceKind kind)
{
    // Make sure the library (and its bus subscription) exists before the first look at the bus.
    Library::Get();
    return usbsim::Bus::Instance()->devices(kind);
}

// What a stream's render thread calls for every piece it plays: the handle's decode-data callback.
usbsim::SpeakerStream::RenderHook decodeHook(int id, MurmelDecodeDataCallBack callBack, void* user)
{
    // With no decode callback the stream gets an empty hook.
    if (!callBack) {
        return nullptr;
    }
    // Captures id, callback and user by value, so the hook does not depend on the handle record
    // when the render thread calls it.
    return [id, callBack, user](const uint8_t* data, size_t length) {
        MURMEL_DECODE_DATA d{id, static_cast<int32_t>(length), data};
        callBack(&d, user);
    };
}

// The handle for an operation, locked. Unknown and released handles fail with their code and a log
// line, never touching freed state.
class HandleRef
{
public:
    // The record is found under handleMutex, and that lock is given up before the handle's mutex
    // is taken. No caller ever waits for a handle's lock while holding handleMutex.
    HandleRef(int id, const char* what)
    {
        Library& lib = Library::Get();
        {
            std::lock_guard<std::mutex> lock(lib.handleMutex);
            auto it = lib.handles.find(id);
            if (it != lib.handles.end()) {
                m_handle = it->second;
            }
        }
        // An unknown id takes no lock, and only the thread's error is set.
        if (!m_handle) {
            KLOG_ERROR("%s failed: play handle %d does not exist.", what, id);
            m_error = MURMEL_ERR_INVALID_HANDLE;
            fail(m_error);
            return;
        }
        // Held for the HandleRef's lifetime. Callers close the HandleRef's scope before stopping
        // or draining a stream.
        m_lock = std::unique_lock<std::mutex>(m_handle->mutex);
        // A released handle stays locked, with its error set on both the handle and the thread.
        if (m_handle->released) {
            KLOG_ERROR("%s failed: play handle %d was already released.", what, id);
            m_error = MURMEL_ERR_HANDLE_RELEASED;
            failHandle(m_handle, m_error);
        }
    }
    bool ok() const { return m_error == MURMEL_ERR_OK; }
    PlayHandle* operator->() const { return m_handle.get(); }
    const std::shared_ptr<PlayHandle>& ptr() const { return m_handle; }
    void unlock() { m_lock.unlock(); }

private:
    std::shared_ptr<PlayHandle> m_handle;
    std::unique_lock<std::mutex> m_lock;
    int m_error = MURMEL_ERR_OK;
};

} // namespace

// ---------------------------------------------------------------- test seam

namespace test {

// Written under handleMutex because MURMEL_CreatePlayHandle reads it under the same lock.
void SetQueueCapacity(size_t bytes)
{
    Library& lib = Library::Get();
    std::lock_guard<std::mutex> lock(lib.handleMutex);
    lib.queueCapacity = bytes ? bytes : kDefaultQueueCapacity;
}

size_t DefaultQueueCapacity()
{
    return kDefaultQueueCapacity;
}

// Also works for released handles, since their records stay until Reset.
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
    stats = h->stats;
    // While a stream exists its live counters replace the stored ones. After release, the values
    // saved by MURMEL_ReleasePlayHandle remain.
    if (h->stream) {
        stats.renderedBytes = h->stream->renderedBytes();
        stats.renderedHash = h->stream->renderedHash();
    }
    return true;
}

uint64_t Hash(const void* data, size_t length)
{
    return usbsim::SpeakerStream::Hash(static_cast<const uint8_t*>(data), length);
}

// Starts the thread first, because post drops events when no thread exists. Raw events are
// delivered even without a registration.
void FireDevState(int32_t result, int32_t event, int32_t device)
{
    Library& lib = Library::Get();
    DevStateEvent e;
    e.raw = true;
    e.result = result;
    e.event = event;
    e.device = device;
    {
        std::lock_guard<std::mutex> lock(lib.stateMutex);
        lib.startStateThread();
    }
    lib.post(e);
}

bool IsDevStateThread()
{
    Library& lib = Library::Get();
    std::lock_guard<std::mutex> lock(lib.stateMutex);
    // joinable is checked first: with no thread, get_id would match no thread anyway.
    return lib.stateThread.joinable() && lib.stateThread.get_id() == std::this_thread::get_id();
}

// wait_for with a predicate returns the predicate's last value, so false means time ran out with
// work still queued or running.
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
    faults().add(fault);
}

void ClearFaults()
{
    faults().clear();
}

// Clears injected failures and waits for callbacks to finish. It then drops the registration and
// queued events, then every handle, and stops their streams outside the locks. nextHandle and the
// state thread survive.
void Reset()
{
    faults().clear();
    Library& lib = Library::Get();
    // If the wait times out, Reset goes on anyway; a hanging callback may still be running
    // afterwards.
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
        old.swap(lib.handles);
        lib.queueCapacity = kDefaultQueueCapacity;
    }
    for (auto& entry : old) {
        std::shared_ptr<usbsim::SpeakerStream> stream;
        {
            std::lock_guard<std::mutex> lock(entry.second->mutex);
            // The stream is copied, not moved, but the record has already left the map.
            stream = entry.second->stream;
        }
        if (stream) {
            stream->stop();
        }
    }
}

} // namespace test

} // namespace murmel

using namespace murmel;

// ---------------------------------------------------------------- devices

extern "C" int MURMEL_GetCaptureDeviceNum(int* count)
{
    // Unlike the play-side listings, the capture calls are never checked for injected failures.
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = static_cast<int>(devicesOf(usbsim::DeviceKind::Microphone).size());
    // The count is taken from a fresh bus listing on every call.
    return succeed();
}

extern "C" int MURMEL_GetOneCaptureDeviceName(int index, char* name)
{
    if (!name) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    const auto mics = devicesOf(usbsim::DeviceKind::Microphone);
    // Indexes start at 1. For example, with two microphones index 1 is mics[0], index 2 is
    // mics[1], and 3 fails with MURMEL_ERR_BAD_INDEX.
    if (index < 1 || index > static_cast<int>(mics.size())) {
        KLOG_ERROR("MURMEL_GetOneCaptureDeviceName: index %d outside 1..%d.", index,
                   static_cast<int>(mics.size()));
        return fail(MURMEL_ERR_BAD_INDEX);
    }
    // A microphone is listed by its device name.
    copyName(name, MURMEL_NAME_LEN, mics[static_cast<size_t>(index - 1)]->desc().name);
    return succeed();
}

extern "C" int MURMEL_GetPlayDeviceNum(int* count)
{
    // Injection is checked before the arguments, so an injected failure wins even when count is
    // null.
    if (injected("MURMEL_GetPlayDeviceNum")) {
        return 0;
    }
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = static_cast<int>(devicesOf(usbsim::DeviceKind::Speaker).size());
    return succeed();
}

extern "C" int MURMEL_GetOnePlayDeviceName(int index, char* name)
{
    if (injected("MURMEL_GetOnePlayDeviceName")) {
        return 0;
    }
    if (!name) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    const auto speakers = devicesOf(usbsim::DeviceKind::Speaker);
    if (index < 1 || index > static_cast<int>(speakers.size())) {
        KLOG_ERROR("MURMEL_GetOnePlayDeviceName: index %d outside 1..%d.", index,
                   static_cast<int>(speakers.size()));
        return fail(MURMEL_ERR_BAD_INDEX);
    }
    // A speaker is listed by its sound card name, not by the prefixed name cardName builds.
    copyName(name, MURMEL_NAME_LEN, speakers[static_cast<size_t>(index - 1)]->desc().soundCard);
    return succeed();
}

extern "C" int MURMEL_GetSoundCardNum(unsigned int* count)
{
    if (injected("MURMEL_GetSoundCardNum")) {
        return 0;
    }
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = static_cast<unsigned int>(devicesOf(usbsim::DeviceKind::Speaker).size());
    return succeed();
}

extern "C" int MURMEL_GetOneSoundCardInfo(unsigned int index, MURMEL_SOUND_CARD_INFO* info)
{
    if (injected("MURMEL_GetOneSoundCardInfo")) {
        return 0;
    }
    if (!info) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    const auto speakers = devicesOf(usbsim::DeviceKind::Speaker);
    if (index < 1 || index > speakers.size()) {
        KLOG_ERROR("MURMEL_GetOneSoundCardInfo: index %u outside 1..%u.", index,
                   static_cast<unsigned>(speakers.size()));
        return fail(MURMEL_ERR_BAD_INDEX);
    }
    // Entries of the Speaker listing are treated as Speakers.
    auto speaker = std::static_pointer_cast<usbsim::Speaker>(speakers[index - 1]);
    // Zeroing first means the bytes after each copied name are zero.
    std::memset(info, 0, sizeof *info);
    copyName(info->szCardName, sizeof info->szCardName, cardName(*speaker));
    copyName(info->szEndpointName, sizeof info->szEndpointName, speaker->endpoint());
    info->dwIndex = index;
    int32_t volume = 0;
    // The speaker can be unplugged between listing and reading. The call then fails, with the
    // names already written into info.
    if (speaker->getVolume(volume) != usbsim::Status::Ok) {
        return fail(MURMEL_ERR_DEVICE_LOST);
    }
    info->dwVolume = static_cast<uint32_t>(volume);
    return succeed();
}

// Same count as MURMEL_GetPlayDeviceNum, but never checked for injected failures.
extern "C" int MURMEL_GetRenderEndpointCount(int* count)
{
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = static_cast<int>(devicesOf(usbsim::DeviceKind::Speaker).size());
    return succeed();
}

extern "C" int MURMEL_RegisterDevStateChangedCallBack(int kinds, MurmelDevStateCallBack captureCallBack,
                                                      MurmelDevStateCallBack playCallBack)
{
    if (injected("MURMEL_RegisterDevStateChangedCallBack")) {
        return 0;
    }
    // Only the range is checked: any value from MURMEL_DEV_PLAY to MURMEL_DEV_ALL is accepted.
    if (kinds < MURMEL_DEV_PLAY || kinds > MURMEL_DEV_ALL) {
        KLOG_ERROR("MURMEL_RegisterDevStateChangedCallBack: unknown device kinds %d.", kinds);
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    Library& lib = Library::Get();
    std::lock_guard<std::mutex> lock(lib.stateMutex);
    // Replaces any earlier registration. Queued events are routed with the kinds and callbacks in
    // force when they are taken.
    lib.kinds = kinds;
    lib.captureCallBack = captureCallBack;
    lib.playCallBack = playCallBack;
    lib.startStateThread();
    return succeed();
}

// ---------------------------------------------------------------- play handles

extern "C" int MURMEL_CreatePlayHandle(int* handle, const char* deviceName)
{
    if (injected("MURMEL_CreatePlayHandle")) {
        return 0;
    }
    if (!handle || !deviceName) {
        KLOG_ERROR("MURMEL_CreatePlayHandle: null argument.");
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    // strnlen bounds the read to MURMEL_NAME_LEN, so deviceName need not be terminated within that
    // length.
    const std::string name(deviceName, strnlen(deviceName, MURMEL_NAME_LEN));
    std::shared_ptr<usbsim::Speaker> speaker;
    for (const auto& d : devicesOf(usbsim::DeviceKind::Speaker)) {
        auto s = std::static_pointer_cast<usbsim::Speaker>(d);
        // Accepts the prefixed card name, the sound card or the endpoint, and takes the first
        // match in bus order. An empty name never matches.
        if (!name.empty() && (cardName(*s) == name || s->soundCard() == name || s->endpoint() == name)) {
            speaker = s;
            break;
        }
    }
    if (!speaker) {
        KLOG_ERROR("MURMEL_CreatePlayHandle: no play device named \"%s\".", name.c_str());
        return fail(MURMEL_ERR_NO_DEVICE);
    }
    // The new handle has no stream. MURMEL_OpenStreamEx must come before start, input or pause,
    // which otherwise fail with MURMEL_ERR_NOT_OPEN.
    auto h = std::make_shared<PlayHandle>();
    h->speaker = speaker;
    Library& lib = Library::Get();
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        // The id is taken under handleMutex, so concurrent creations get distinct ids.
        h->id = lib.nextHandle++;
        h->capacity = lib.queueCapacity;
        lib.handles[h->id] = h;
    }
    *handle = h->id;
    return succeed();
}

extern "C" int MURMEL_OpenStreamEx(int handle, const MURMEL_STREAM_FORMAT* format)
{
    // A replaced stream ends after the handle's lock is given up (declared first, destroyed last).
    std::shared_ptr<usbsim::SpeakerStream> replaced;
    // Declared after replaced, so it is destroyed first and the handle lock is released before the
    // old stream ends.
    HandleRef h(handle, "MURMEL_OpenStreamEx");
    if (!h.ok()) {
        return 0;
    }
    // Checked after the handle is validated: an unknown or released handle reports its own error
    // even when a failure is injected.
    if (injected("MURMEL_OpenStreamEx")) {
        h->lastError = t_lastError;
        return 0;
    }
    if (!format) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    usbsim::AudioFormat f;
    f.channels = format->nChannels;
    f.bitsPerSample = format->wBitsPerSample;
    f.sampleRate = format->nSamplesPerSec;
    // SpeakerStream decides which channel, bit and rate combinations are playable.
    if (!usbsim::SpeakerStream::ValidFormat(f)) {
        KLOG_ERROR("MURMEL_OpenStreamEx: format not playable (channels %u, bits %u, rate %u).",
                   static_cast<unsigned>(f.channels), static_cast<unsigned>(f.bitsPerSample),
                   static_cast<unsigned>(f.sampleRate));
        return failHandle(h.ptr(), MURMEL_ERR_BAD_FORMAT);
    }
    // An unplugged speaker fails here, and any stream already open on the handle is kept.
    if (!h->speaker->plugged()) {
        return failHandle(h.ptr(), MURMEL_ERR_DEVICE_LOST);
    }
    // Opening again replaces the stream.
    replaced = std::move(h->stream);
    // The new stream takes the handle's capacity, volume and decode hook, so settings made before
    // opening apply to it.
    h->stream = std::make_shared<usbsim::SpeakerStream>(h->speaker, f, h->capacity);
    h->stream->setVolume(h->volume);
    h->stream->setRenderHook(decodeHook(h->id, h->decode, h->decodeUser));
    // The flag records that the handle opened at least once. Later failures do not clear it.
    h->stats.opened = true;
    return okHandle(h.ptr());
}

// Can be called before or after opening. The callback is stored, and the current stream, if any,
// gets it right away.
extern "C" int MURMEL_RegisterDecodeDataCallBackEx(int handle, MurmelDecodeDataCallBack callBack, void* user)
{
    HandleRef h(handle, "MURMEL_RegisterDecodeDataCallBackEx");
    if (!h.ok()) {
        return 0;
    }
    h->decode = callBack;
    h->decodeUser = user;
    if (h->stream) {
        h->stream->setRenderHook(decodeHook(h->id, callBack, user));
    }
    return okHandle(h.ptr());
}

extern "C" int MURMEL_StartPlay(int handle)
{
    HandleRef h(handle, "MURMEL_StartPlay");
    if (!h.ok()) {
        return 0;
    }
    if (injected("MURMEL_StartPlay")) {
        h->lastError = t_lastError;
        return 0;
    }
    if (!h->stream) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
    }
    // A failure to start is reported as a lost device.
    if (h->stream->start() != usbsim::Status::Ok) {
        KLOG_ERROR("MURMEL_StartPlay: play device of handle %d is gone.", handle);
        return failHandle(h.ptr(), MURMEL_ERR_DEVICE_LOST);
    }
    h->stats.started = true;
    return okHandle(h.ptr());
}

extern "C" int MURMEL_InputStreamData(int handle, const void* data, int length)
{
    HandleRef h(handle, "MURMEL_InputStreamData");
    if (!h.ok()) {
        return 0;
    }
    // A length of 0 or below is rejected before the stream is touched.
    if (!data || length <= 0) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    if (!h->stream) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
    }
    // Every write outcome maps to a distinct handling. Full is the only one worth retrying once
    // the speaker has taken more data.
    switch (h->stream->write(data, static_cast<size_t>(length))) {
    case usbsim::SpeakerStream::Write::Accepted:
        h->stats.acceptedBytes += static_cast<uint64_t>(length);
        return okHandle(h.ptr());
    case usbsim::SpeakerStream::Write::Full:
        // Expected while the speaker catches up: no log line.
        ++h->stats.refusedFull;
        return failHandle(h.ptr(), MURMEL_ERR_QUEUE_FULL);
    // For example, with the default 8192-byte queue, a 10000-byte chunk fails every time, while a
    // smaller chunk that hits Full can succeed later.
    case usbsim::SpeakerStream::Write::TooLarge:
        KLOG_ERROR("MURMEL_InputStreamData: chunk of %d bytes exceeds the queue of handle %d.", length,
                   handle);
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    case usbsim::SpeakerStream::Write::Stopped:
        return failHandle(h.ptr(), MURMEL_ERR_NOT_PLAYING);
    case usbsim::SpeakerStream::Write::Unplugged:
        return failHandle(h.ptr(), MURMEL_ERR_DEVICE_LOST);
    }
    // Reached only for a Write value none of the cases above name.
    return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
}

// Takes a reference to the stream under the handle lock and drains it after that lock is released.
extern "C" int MURMEL_WaitPlayEnd(int handle)
{
    std::shared_ptr<usbsim::SpeakerStream> stream;
    {
        HandleRef h(handle, "MURMEL_WaitPlayEnd");
        if (!h.ok()) {
            return 0;
        }
        if (!h->stream) {
            return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
        }
        stream = h->stream;
        // Success is recorded before draining, and drain's outcome does not change the result.
        okHandle(h.ptr());
    }
    // Without the handle's lock: a stop from another thread ends the wait.
    stream->drain();
    // The thread's error is set again because drain runs after the handle's scope has closed.
    return succeed();
}

// Stopping a handle that was never opened succeeds and still marks stats.stopped.
extern "C" int MURMEL_StopPlay(int handle)
{
    std::shared_ptr<usbsim::SpeakerStream> stream;
    {
        HandleRef h(handle, "MURMEL_StopPlay");
        if (!h.ok()) {
            return 0;
        }
        if (injected("MURMEL_StopPlay")) {
            h->lastError = t_lastError;
            return 0;
        }
        // The stream stays on the handle, and only this local reference is used for the stop.
        stream = h->stream;
        h->stats.stopped = true;
        okHandle(h.ptr());
    }
    // Joined outside the handle's lock: the render thread's callback may call into the library.
    if (stream) {
        stream->stop();
    }
    return succeed();
}

extern "C" int MURMEL_SetVolume(int handle, float volume)
{
    HandleRef h(handle, "MURMEL_SetVolume");
    if (!h.ok()) {
        return 0;
    }
    if (!std::isfinite(volume)) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    h->volume = std::min(1.0f, std::max(0.0f, volume));
    h->stats.volume = h->volume;
    if (h->stream) {
        h->stream->setVolume(h->volume);
    }
    return okHandle(h.ptr());
}

extern "C" int MURMEL_GetVolume(int handle, float* volume)
{
    HandleRef h(handle, "MURMEL_GetVolume");
    if (!h.ok()) {
        return 0;
    }
    if (!volume) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    *volume = h->volume;
    return okHandle(h.ptr());
}

extern "C" int MURMEL_SetPlayStatus(int handle, unsigned char status)
{
    HandleRef h(handle, "MURMEL_SetPlayStatus");
    if (!h.ok()) {
        return 0;
    }
    // Only MURMEL_PLAY_RUN and MURMEL_PLAY_PAUSE are accepted.
    if (status != MURMEL_PLAY_RUN && status != MURMEL_PLAY_PAUSE) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    if (!h->stream) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
    }
    // A stopped stream cannot be paused or resumed.
    if (h->stream->stopped()) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_PLAYING);
    }
    h->stream->setPaused(status == MURMEL_PLAY_PAUSE);
    return okHandle(h.ptr());
}

extern "C" int MURMEL_ReleasePlayHandle(int handle)
{
    std::shared_ptr<usbsim::SpeakerStream> stream;
    std::shared_ptr<PlayHandle> record;
    {
        HandleRef h(handle, "MURMEL_ReleasePlayHandle");
        if (!h.ok()) {
            return 0;
        }
        // Marked under the handle's lock, so any HandleRef taken afterwards sees the release.
        h->released = true;
        h->stats.released = true;
        // Moving the stream off the record keeps later calls away from it.
        stream = std::move(h->stream);
        record = h.ptr();
        okHandle(h.ptr());
    }
    // The record stays (marked released) so that a later use is recognised; the stream goes.
    // Stopped outside the handle's lock: the render thread's callback may call into the library.
    if (stream) {
        // Stopped first, then its final counters are saved. GetPlayStats on a released handle then
        // reports what reached the speaker.
        stream->stop();
        std::lock_guard<std::mutex> lock(record->mutex);
        record->stats.renderedBytes = stream->renderedBytes();
        record->stats.renderedHash = stream->renderedHash();
    }
    return succeed();
}

// A known id, live or released, gives its own last error. An unknown id gives the calling
// thread's. Reading leaves both untouched.
extern "C" int MURMEL_GetLastError(int handle)
{
    Library& lib = Library::Get();
    std::shared_ptr<PlayHandle> h;
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        auto it = lib.handles.find(handle);
        if (it != lib.handles.end()) {
            h = it->second;
        }
    }
    if (!h) {
        return t_lastError;
    }
    std::lock_guard<std::mutex> lock(h->mutex);
    return h->lastError;
}
