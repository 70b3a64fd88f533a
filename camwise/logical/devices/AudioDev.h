#pragma once
// The record of one logged-in microphone, owned by UsbDevManage like the camera records (never
// freed while the process runs; a retired record is reused, reset as new, for a microphone plugged later).
#include <cstdint>
#include <string>

#include "devices/UsbDev.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class AudioDev
{
public:
    explicit AudioDev(const tagUSB_DEVICE_INFO& info);
    AudioDev(const AudioDev&) = delete;
    AudioDev& operator=(const AudioDev&) = delete;

    // Makes the record exactly what the constructor makes of info (see UsbDev::resetAsNew).
    void resetAsNew(const tagUSB_DEVICE_INFO& info);

    // Same microphone: VID, PID, serial and name equal.
    bool isSameDevice(const tagUSB_DEVICE_INFO& info) const;
    bool isSameVidPid(const tagUSB_DEVICE_INFO& info) const;
    bool isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const;

    std::string deviceName() const { return devText(m_devInfo.szDeviceName); }
    std::string serialNumber() const { return devText(m_devInfo.szSerialNumber); }
    std::string identity() const { return devIdentity(m_devInfo); }

    tagUSB_DEVICE_INFO m_devInfo;
    int32_t m_iLoginId = 0; // -1 after a failed login
    int32_t m_iStreamHandle = -1;
    UsbLoginResult m_loginResult;
    UsbAudioParam m_audioCaps[USB_AUDIO_CAP_COUNT];
    int32_t m_iAudioCapCount = 0;
    UsbAudioParam m_chosenAudioParam; // the format the stream-callback recorder chose last
};

} // namespace camwise
