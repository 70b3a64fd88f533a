#include "devices/AudioDev.h"

#include <cstring>

namespace camwise {

AudioDev::AudioDev(const tagUSB_DEVICE_INFO& info)
{
    resetAsNew(info);
}

void AudioDev::resetAsNew(const tagUSB_DEVICE_INFO& info)
{
    std::memcpy(&m_devInfo, &info, sizeof(m_devInfo));
    m_iLoginId = 0;
    m_iStreamHandle = -1;
    m_iAudioCapCount = 0;
    std::memset(&m_loginResult, 0, sizeof(m_loginResult));
    std::memset(m_audioCaps, 0, sizeof(m_audioCaps));
    std::memset(&m_chosenAudioParam, 0, sizeof(m_chosenAudioParam));
}

bool AudioDev::isSameVidPid(const tagUSB_DEVICE_INFO& info) const
{
    return sameVidPid(m_devInfo, info);
}

bool AudioDev::isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const
{
    return sameVidPidSerial(m_devInfo, info);
}

bool AudioDev::isSameDevice(const tagUSB_DEVICE_INFO& info) const
{
    return isSameVidPidSerial(info) &&
           std::strncmp(m_devInfo.szDeviceName, info.szDeviceName, sizeof(info.szDeviceName)) == 0;
}

} // namespace camwise
