/*
 * Keeps one microphone's record behind a single mutex: each reader takes the lock and returns a
 * copy, so any thread sees whole values and never a half-written field. resetAsNewLocked puts
 * every field back to its starting state. The constructor uses it, and so can the manager, which,
 * as a friend, reuses a record for the same microphone while holding the lock. The comparisons
 * lock the record and check the stored device info against a fresh one.
 */
#include "devices/AudioDev.h"

#include <algorithm>
#include <cstring>

namespace camwise {

AudioDev::AudioDev(const tagUSB_DEVICE_INFO& info)
{
    // No lock is taken here: no other thread can reach the object before its constructor returns.
    resetAsNewLocked(info);
}

void AudioDev::resetAsNewLocked(const tagUSB_DEVICE_INFO& info)
{
    std::memcpy(&m_devInfo, &info, sizeof(m_devInfo));
    m_iLoginId = 0;
    // These are the same starting values the member initializers give, so a reused record cannot
    // keep a login, stream or format table from its last life.
    m_iStreamHandle = -1;
    m_iAudioCapCount = 0;
    std::memset(&m_loginResult, 0, sizeof(m_loginResult));
    std::memset(m_audioCaps, 0, sizeof(m_audioCaps));
    std::memset(&m_chosenAudioParam, 0, sizeof(m_chosenAudioParam));
    // Clearing the flag makes a reused record give its real login id again instead of -1.
    m_bRetired = false;
}

bool AudioDev::isSameVidPid(const tagUSB_DEVICE_INFO& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return sameVidPid(m_devInfo, info);
}

bool AudioDev::isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return sameVidPidSerial(m_devInfo, info);
}

bool AudioDev::isSameDevice(const tagUSB_DEVICE_INFO& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // strncmp is bounded by the array size, so a name that fills the whole array without a
    // terminator still compares correctly.
    return sameVidPidSerial(m_devInfo, info) &&
           std::strncmp(m_devInfo.szDeviceName, info.szDeviceName, sizeof(info.szDeviceName)) == 0;
}

tagUSB_DEVICE_INFO AudioDev::devInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devInfo;
}

std::string AudioDev::deviceName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_devInfo.szDeviceName);
}

std::string AudioDev::serialNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_devInfo.szSerialNumber);
}

std::string AudioDev::devicePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_devInfo.szDevicePath);
}

std::string AudioDev::identity() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devIdentity(m_devInfo);
}

int32_t AudioDev::loginId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A retired record answers -1 even though its stored id is kept.
    return m_bRetired ? -1 : m_iLoginId;
}

bool AudioDev::isRetired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRetired;
}

int32_t AudioDev::streamHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iStreamHandle;
}

int32_t AudioDev::audioCapCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iAudioCapCount;
}

AudioDev::AudioCaps AudioDev::audioCaps() const
{
    AudioCaps caps;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The whole table is copied under the lock, including entries past audioCapCount.
    std::copy(std::begin(m_audioCaps), std::end(m_audioCaps), caps.begin());
    return caps;
}

UsbAudioParam AudioDev::chosenAudioParam() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chosenAudioParam;
}

void AudioDev::setChosenAudioParam(const UsbAudioParam& param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chosenAudioParam = param;
}

} // namespace camwise
