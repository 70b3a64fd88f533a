// The library's process-wide state, its device-state thread, the last error and the handle lookup.
#include <algorithm>
#include <cstring>

#include "MurmelInternal.h"
#include "alsaio/SoundWatch.h"
#include "keelson/Log.h"
#include "keelson/ProcessThreads.h"
#include "usbsim/DeviceWorld.h"

namespace murmel {
namespace detail {

namespace {

thread_local int t_lastError = MURMEL_ERR_OK;

} // namespace

Library& Library::Get()
{
    static Library library;
    return library;
}

Library::Library()
{
    usbsim::Bus* bus = usbsim::Bus::Instance();
    busToken = bus->subscribe([this](const usbsim::BusEvent& e) {
        if (e.desc.kind == usbsim::DeviceKind::Camera) {
            return;
        }
        DevStateEvent ev;
        ev.kind = e.desc.kind;
        ev.result = 0;
        ev.event = e.type == usbsim::BusEvent::Plugged ? MURMEL_DEV_ARRIVAL : MURMEL_DEV_REMOVAL;
        ev.device = static_cast<int32_t>(e.id);
        post(ev);
    });
}

Library::~Library()
{
    usbsim::Bus::Instance()->unsubscribe(busToken);
    int stopper = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        std::swap(stopper, stopperId);
    }
    if (stopper) {
        keelson::UnregisterThreadStopper(stopper);
    }
    stopThreads();
    std::map<int, std::shared_ptr<PlayHandle>> rest;
    {
        std::lock_guard<std::mutex> lock(handleMutex);
        rest.swap(handles);
    }
    for (auto& entry : rest) {
        std::shared_ptr<PlayStream> stream;
        {
            std::lock_guard<std::mutex> lock(entry.second->mutex);
            stream = std::move(entry.second->stream);
        }
        if (stream) {
            stream->stop();
        }
    }
}

void Library::stopThreads()
{
    std::unique_ptr<alsaio::SoundWatch> watch;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        stopping = true;
        watch.swap(soundWatch);
    }
    // Its thread may be posting: it ends before the queue does.
    watch.reset();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        quit = true;
        stateCond.notify_all();
        thread.swap(stateThread);
    }
    if (thread.joinable()) {
        thread.join();
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    pending.clear();
    stopping = false;
}

void Library::post(const DevStateEvent& e)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Without a registration nobody is to be told.
    if (quit || !stateThread.joinable() || (!e.raw && kinds == 0)) {
        return;
    }
    pending.push_back(e);
    stateCond.notify_all();
}

void Library::startStateThread()
{
    // Called with stateMutex held.
    if (stopping) {
        return;
    }
    if (!stateThread.joinable()) {
        quit = false;
        stateThread = std::thread(&Library::stateLoop, this);
    }
    if (!stopperId) {
        // The library lives until the statics go: the program ends its threads before main returns.
        stopperId = keelson::RegisterThreadStopper([this] {
            {
                std::lock_guard<std::mutex> lock(stateMutex);
                stopperId = 0;
            }
            stopThreads();
        });
    }
    // The machine's own cards come and go unseen by the bus: udev tells of them.
    if (!soundWatch && usbsim::ChosenDeviceWorld() == usbsim::DeviceWorld::Real) {
        soundWatch = std::make_unique<alsaio::SoundWatch>([this](const alsaio::SoundEvent& e) {
            DevStateEvent ev;
            ev.kind = e.capture ? usbsim::DeviceKind::Microphone : usbsim::DeviceKind::Speaker;
            ev.event = e.arrival ? MURMEL_DEV_ARRIVAL : MURMEL_DEV_REMOVAL;
            ev.device = e.card;
            post(ev);
        });
        if (!soundWatch->watching()) {
            KLOG_ERROR("Sound cards plugged or unplugged will not be noticed: udev cannot be watched.");
        }
    }
}

void Library::stateLoop()
{
    std::unique_lock<std::mutex> lock(stateMutex);
    for (;;) {
        stateCond.wait(lock, [this] { return quit || !pending.empty(); });
        if (quit) {
            return;
        }
        DevStateEvent e = pending.front();
        pending.pop_front();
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

int LastError()
{
    return t_lastError;
}

keelson::test::FaultInjector& Faults()
{
    static keelson::test::FaultInjector injector;
    return injector;
}

// True when a test asked this call to fail; the failure code is then set.
bool injected(const char* function)
{
    const int code = Faults().take(function);
    if (code == 0) {
        return false;
    }
    KLOG_ERROR("%s failed (injected), code %d.", function, code);
    fail(code);
    return true;
}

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

// The name a sound card is listed with.
std::string cardName(const usbsim::Speaker& speaker)
{
    static_assert(sizeof(MURMEL_CARD_PREFIX) - 1 == MURMEL_CARD_PREFIX_LEN, "the prefix is 15 characters");
    return MURMEL_CARD_PREFIX + speaker.endpoint();
}

std::vector<std::shared_ptr<usbsim::Device>> devicesOf(usbsim::DeviceKind kind)
{
    // Make sure the library (and its bus subscription) exists before the first look at the bus.
    Library::Get();
    return usbsim::Bus::Instance()->devices(kind);
}

HandleRef::HandleRef(int id, const char* what)
{
    Library& lib = Library::Get();
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        auto it = lib.handles.find(id);
        if (it != lib.handles.end()) {
            m_handle = it->second;
        }
    }
    if (!m_handle) {
        KLOG_ERROR("%s failed: play handle %d does not exist.", what, id);
        m_error = MURMEL_ERR_INVALID_HANDLE;
        fail(m_error);
        return;
    }
    m_lock = std::unique_lock<std::mutex>(m_handle->mutex);
    if (m_handle->released) {
        KLOG_ERROR("%s failed: play handle %d was already released.", what, id);
        m_error = MURMEL_ERR_HANDLE_RELEASED;
        failHandle(m_handle, m_error);
    }
}

} // namespace detail
} // namespace murmel
