#pragma once
// The record of one logged-in microphone, owned by UsbDevManage like the camera records (see UsbDev.h
// for how long a record lives and who may hold it).
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "devices/UsbDev.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

// Record lock and writers as for UsbDev: fields under m_mutex, copies handed out, one writer per field.
class AudioDev
{
public:
    using AudioCaps = std::array<UsbAudioParam, USB_AUDIO_CAP_COUNT>;

    explicit AudioDev(const tagUSB_DEVICE_INFO& info);
    AudioDev(const AudioDev&) = delete;
    AudioDev& operator=(const AudioDev&) = delete;

    // Same microphone: VID, PID, serial and name equal.
    [[nodiscard]] bool isSameDevice(const tagUSB_DEVICE_INFO& info) const;
    [[nodiscard]] bool isSameVidPid(const tagUSB_DEVICE_INFO& info) const;
    [[nodiscard]] bool isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const;
    // Retired by a removal pass (see UsbDev::isRetired).
    [[nodiscard]] bool isRetired() const;

    // ---- Readers (any thread)
    tagUSB_DEVICE_INFO devInfo() const;
    std::string deviceName() const;
    std::string serialNumber() const;
    std::string devicePath() const;
    std::string identity() const;
    // The SDK's login id; -1 for a retired record.
    int32_t loginId() const;
    int32_t streamHandle() const;
    // Number of valid formats (0: not read yet) and the whole table of command 3002.
    int32_t audioCapCount() const;
    AudioCaps audioCaps() const;
    UsbAudioParam chosenAudioParam() const;

    // ---- GUI thread only
    // The stream-callback recorder of the audio page: the format it chose for the microphone.
    void setChosenAudioParam(const UsbAudioParam& param);

private:
    friend class UsbDevManage;
    friend struct test::DevRecordAccess;

    // Makes the record exactly what the constructor makes of info. Caller holds m_mutex.
    void resetAsNewLocked(const tagUSB_DEVICE_INFO& info);

    mutable std::mutex m_mutex;
    tagUSB_DEVICE_INFO m_devInfo;                   // manager (login)
    int32_t m_iLoginId = 0;                         // manager (login); -1 after a failed login
    int32_t m_iStreamHandle = -1;                   // manager (stream-callback start)
    UsbLoginResult m_loginResult;                   // manager (login)
    UsbAudioParam m_audioCaps[USB_AUDIO_CAP_COUNT]; // manager (3002 read)
    int32_t m_iAudioCapCount = 0;                   // manager (3002 read)
    UsbAudioParam m_chosenAudioParam;               // GUI thread (the audio page's recorder)
    bool m_bRetired = false; // manager (removal pass, and reuse for the same microphone)
};

} // namespace camwise
