// Last error, logins, the journal and injected failures. The test functions are in TrellisTestControl.cpp.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "TrellisInternal.h"
#include "TrellisLog.h"

namespace trellis {
namespace detail {

namespace {

// The last error is kept per thread, so a call on one thread never changes what USB_GetLastError
// reports on another.
thread_local int t_lastError = USB_NOERROR;

// The identity is kept beside a weak reference so that a login survives an unplug. The weak
// pointer does not keep the device alive, and the identity lets DeviceOfLogin find the device
// again once it is plugged back.
struct LoginEntry
{
    usbsim::DeviceDesc identity;
    std::weak_ptr<usbsim::Device> device;
};

struct Core
{
    // Guards initialised, logins, nextLogin and channelCleanup, and is also held while Call's
    // constructor consults the fault injector.
    std::mutex mutex;
    bool initialised = false;
    std::map<int, LoginEntry> logins;
    // Login ids count up from 0 and are not reused after logout. Only ResetCore sets the counter
    // back.
    int nextLogin = 0;
    keelson::test::FaultInjector faults;
    keelson::test::CallJournal journal;
    std::function<void(int)> channelCleanup;
};

Core& TheCore()
{
    static Core core;
    return core;
}

} // namespace

void SetLastError(int code)
{
    t_lastError = code;
}

int LastError()
{
    return t_lastError;
}

bool IsInitialised()
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.initialised;
}

void SetInitialised(bool on)
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.initialised = on;
}

int AddLogin(const std::shared_ptr<usbsim::Device>& device)
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    const int id = c.nextLogin++;
    c.logins[id] = LoginEntry{device->desc(), device};
    return id;
}

bool RemoveLogin(int loginId)
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.logins.erase(loginId) > 0;
}

void RemoveAllLogins()
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.logins.clear();
}

std::shared_ptr<usbsim::Device> DeviceOfLogin(int loginId, int* error)
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.logins.find(loginId);
    if (it == c.logins.end()) {
        if (error) {
            *error = USB_ERR_USER_NOT_EXIST;
        }
        return nullptr;
    }
    std::shared_ptr<usbsim::Device> device = it->second.device.lock();
    if (device && device->plugged()) {
        return device;
    }
    // Plugged back on the same port: the login serves again.
    device = usbsim::Bus::Instance()->findSame(it->second.identity);
    if (!device) {
        if (error) {
            *error = USB_ERR_DEVICE_OFFLINE;
        }
        return nullptr;
    }
    // The entry is pointed at the replugged device, so the next lookup succeeds through the weak
    // pointer alone.
    it->second.device = device;
    return device;
}

void SetChannelCleanup(std::function<void(int)> cleanup)
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.channelCleanup = std::move(cleanup);
}

void CleanupChannels(int loginId)
{
    // The cleanup is copied under the lock and run after the lock is released. It may therefore
    // call back into functions that take the core mutex, which is not recursive.
    std::function<void(int)> cleanup;
    {
        Core& c = TheCore();
        std::lock_guard<std::mutex> lock(c.mutex);
        cleanup = c.channelCleanup;
    }
    if (cleanup) {
        cleanup(loginId);
    }
}

Call::Call(const char* function, int loginId, int command, bool needsInit)
    : m_function(function), m_loginId(loginId), m_command(command)
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Initialisation is checked first, so while the SDK is not initialised the fault injector is
    // not consulted.
    if (needsInit && !c.initialised) {
        m_refused = USB_ERR_NOT_INIT;
    } else {
        m_refused = c.faults.take(m_function, command);
    }
    if (m_refused) {
        t_lastError = m_refused;
    }
}

Call::~Call()
{
    if (!m_done) {
        // Refused on entry, or left without ok()/fail(): journal it as a failure.
        fail(m_refused ? m_refused : LastError(), -1, m_detail);
    }
}

int Call::ok(int result, const std::string& detail)
{
    return finish(USB_NOERROR, result, detail);
}

int Call::fail(int code, int result, const std::string& detail)
{
    SdkLog(1, m_function + " failed, login " + std::to_string(m_loginId) + ", command " +
                  std::to_string(m_command) + ", error " + std::to_string(code));
    return finish(code, result, detail);
}

int Call::finish(int code, int result, const std::string& detail)
{
    t_lastError = code;
    m_done = true;
    // A detail passed to ok() or fail() wins; an empty one falls back to the text given through
    // setDetail.
    KEELSON_JOURNAL({
        keelson::test::CallRecord e;
        e.function = m_function;
        e.loginId = m_loginId;
        e.command = m_command;
        e.handle = m_handle;
        e.result = result;
        e.error = code;
        e.detail = detail.empty() ? m_detail : detail;
        TheCore().journal.add(std::move(e));
    });
    return result;
}

keelson::test::FaultInjector& Faults()
{
    return TheCore().faults;
}

keelson::test::CallJournal& CallLog()
{
    return TheCore().journal;
}

// channelCleanup is left in place, so the channel layer's registration survives a test reset.
void ResetCore()
{
    Core& c = TheCore();
    c.faults.clear();
    c.journal.clear();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.logins.clear();
    c.nextLogin = 0;
    c.initialised = false;
}

int LoginCount()
{
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    return static_cast<int>(c.logins.size());
}

} // namespace detail

} // namespace trellis
