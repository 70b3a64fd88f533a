#pragma once
// Shared inside the SDK: last error, logins, the journal and injected failures. Every exported function
// opens a Call, which checks initialisation and injected failures, and closes it with ok() or fail();
// the journal gets one entry per call.
#include <functional>
#include <memory>
#include <string>

#include "keelson/CallRecorder.h"
#include "trellis/TrellisSdk.h"
#include "usbsim/UsbSim.h"

namespace trellis {
namespace detail {

void SetLastError(int code);
int LastError();
bool IsInitialised();

// The device behind a login; null with *error set (USB_ERR_USER_NOT_EXIST, USB_ERR_DEVICE_OFFLINE)
// when the login is unknown or its device is unplugged. A device plugged back on the same port with
// the same identity serves its old logins again.
std::shared_ptr<usbsim::Device> DeviceOfLogin(int loginId, int* error);

// The channel layer registers how to stop the channels of a login (-1: every channel); logout, cleanup
// and the test reset call it.
void SetChannelCleanup(std::function<void(int loginId)> cleanup);
void CleanupChannels(int loginId);

class Call
{
public:
    // needsInit: fail with USB_ERR_NOT_INIT before USB_Init.
    Call(const char* function, int loginId = -1, int command = -1, bool needsInit = true);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Nonzero when the call was refused on entry (not initialised or an injected failure); the last
    // error is set already and the caller returns its failure value at once.
    int refused() const { return m_refused; }

    // Ends the call with success: last error 0, journal entry with result and detail.
    int ok(int result, const std::string& detail = std::string());
    // Ends the call with failure: last error = code, journal entry.
    int fail(int code, int result, const std::string& detail = std::string());
    void setHandle(int handle) { m_handle = handle; }
    void setDetail(const std::string& detail) { m_detail = detail; }

private:
    int finish(int code, int result, const std::string& detail);

    std::string m_function;
    int m_loginId;
    int m_command;
    int m_handle = -1;
    int m_refused = 0;
    bool m_done = false;
    std::string m_detail;
};

// Record length of a microphone command, simulated or on a sound card; 0 for a command a microphone
// does not know.
uint32_t MicrophoneRecordLength(uint32_t command, bool set);

} // namespace detail
} // namespace trellis

namespace trellis {
namespace detail {

void SetInitialised(bool on);

// The test seam's state (TrellisTestControl.cpp hands it to tests).
keelson::test::FaultInjector& Faults();
keelson::test::CallJournal& CallLog();
// Forgets logins, failures and journal and marks the SDK not initialised.
void ResetCore();
int LoginCount();
int AddLogin(const std::shared_ptr<usbsim::Device>& device);
bool RemoveLogin(int loginId);
void RemoveAllLogins();

} // namespace detail
} // namespace trellis
