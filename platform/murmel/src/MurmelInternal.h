#pragma once
// Shared inside the audio library: the process-wide state (play handles and the device-state thread),
// the last error, injected failures and the handle lookup. Every exported function sets the last error
// through fail()/succeed() (or the handle forms, which also keep the handle's own last error).
//
// Locks: handleMutex guards the handle map; each handle's mutex guards that handle; stateMutex guards
// the registration, the event queue and the sound-card watch (whose thread posts without it). A
// handle's stream is stopped and every callback runs with no lock of ours held, since the callbacks may
// call back into the library.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayStream.h"
#include "keelson/CallRecorder.h"
#include "murmel/Murmel.h"
#include "usbsim/SpeakerStream.h"
#include "usbsim/UsbSim.h"

namespace alsaio {
class SoundWatch;
}

namespace murmel {
namespace detail {

constexpr size_t kDefaultQueueCapacity = 8192;

// What a play handle did, for the test seam; kept after the handle's release.
struct PlayRecord
{
    bool opened = false;
    bool started = false;
    bool stopped = false;
    bool released = false;
    uint64_t acceptedBytes = 0;
    uint64_t refusedFull = 0;
    uint64_t renderedBytes = 0; // filled in when the stream goes
    uint64_t renderedHash = 0;
    float volume = 1.0f;
};

struct PlayHandle
{
    int id = 0;
    std::shared_ptr<usbsim::Speaker> speaker; // on the simulated world
    std::string alsaDevice;                   // on the machine's own cards: the ALSA device to open
    std::mutex mutex;                         // guards everything below
    std::shared_ptr<PlayStream> stream;
    size_t capacity = kDefaultQueueCapacity;
    MurmelDecodeDataCallBack decode = nullptr;
    void* decodeUser = nullptr;
    bool released = false;
    float volume = 1.0f;
    int lastError = MURMEL_ERR_OK;
    PlayRecord stats;
};

struct DevStateEvent
{
    bool raw = false; // raised by a test: goes to both callbacks
    usbsim::DeviceKind kind = usbsim::DeviceKind::Speaker;
    int32_t result = 0;
    int32_t event = 0;
    int32_t device = 0;
};

// The library's process-wide state. Built after the bus so that it is destroyed before it.
class Library
{
public:
    static Library& Get();

    // ---- handles
    std::mutex handleMutex;
    std::map<int, std::shared_ptr<PlayHandle>> handles; // live and released
    int nextHandle = 1;
    size_t queueCapacity = kDefaultQueueCapacity;

    // ---- device-state notifications
    std::mutex stateMutex;
    std::condition_variable stateCond;
    std::deque<DevStateEvent> pending;
    int kinds = 0;
    MurmelDevStateCallBack captureCallBack = nullptr;
    MurmelDevStateCallBack playCallBack = nullptr;
    bool busy = false;
    bool quit = false;
    std::thread stateThread;
    int stopperId = 0;     // the registered thread stopper, 0 when none; guarded by stateMutex
    bool stopping = false; // stopThreads is ending them: none starts meanwhile; guarded by stateMutex
    int busToken = 0;
    // On the machine's own devices: udev's sound cards coming and going, posted as device-state
    // events. Made with the first registration, destroyed before the state thread ends.
    std::unique_ptr<alsaio::SoundWatch> soundWatch;

    void post(const DevStateEvent& e);
    // Called with stateMutex held. Registers stopThreads with the program's thread stoppers.
    void startStateThread();
    // Ends the sound watch and the state thread (events not yet told are dropped); a later
    // registration starts them again.
    void stopThreads();

private:
    Library();
    ~Library();
    void stateLoop();
};

// The calling thread's last error.
int LastError();
int fail(int code);
int succeed();
// Called with h->mutex held: the handle keeps the code as its own last error too.
int failHandle(const std::shared_ptr<PlayHandle>& h, int code);
int okHandle(const std::shared_ptr<PlayHandle>& h);

// Failures tests inject into the MURMEL_ functions.
keelson::test::FaultInjector& Faults();
// True when a test asked this call to fail; the failure code is then the last error.
bool injected(const char* function);

// The name a sound card is listed with.
std::string cardName(const usbsim::Speaker& speaker);
std::vector<std::shared_ptr<usbsim::Device>> devicesOf(usbsim::DeviceKind kind);

// The handle for an operation, locked. Unknown and released handles fail with their code and a log
// line, never touching freed state.
class HandleRef
{
public:
    HandleRef(int id, const char* what);
    bool ok() const { return m_error == MURMEL_ERR_OK; }
    PlayHandle* operator->() const { return m_handle.get(); }
    const std::shared_ptr<PlayHandle>& ptr() const { return m_handle; }
    void unlock() { m_lock.unlock(); }

private:
    std::shared_ptr<PlayHandle> m_handle;
    std::unique_lock<std::mutex> m_lock;
    int m_error = MURMEL_ERR_OK;
};

} // namespace detail
} // namespace murmel
