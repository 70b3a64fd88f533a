#include "audio/AudioDevManage.h"

#include <cstring>
#include <tuple>

#include "audio/MurmelCall.h"
#include "keelson/Log.h"
#include "murmel/Murmel.h"

namespace camwise {

namespace {
MurmelCall* murmel()
{
    return CSingleton<MurmelCall>::Instance();
}

// The library's callback type takes the record of a decoded piece; ours ignores it.
void decodeDataThunk(const MURMEL_DECODE_DATA* data, void* user)
{
    AudioDevManage::emptyDecodeDataCallBack(data, user);
}
} // namespace

AudioDevManage::AudioDevManage() = default;
AudioDevManage::~AudioDevManage() = default;

bool AudioDevManage::registerDevStateChangedCallBack()
{
    if (MURMEL_RegisterDevStateChangedCallBack(MURMEL_DEV_PLAY, &AudioDevManage::emptyDevStateCallBack,
                                               &AudioDevManage::devStateChangedCallBack) == 0) {
        KLOG_ERROR("MURMEL_RegisterDevStateChangedCallBack  error.");
        return false;
    }
    return true;
}

bool AudioDevManage::getPlayDeviceName(std::vector<std::string>& names)
{
    unsigned int count = 0;
    if (murmel()->GetSoundCardNum(&count) == 0) {
        KLOG_ERROR("getPlayDeviceNum error.");
        return false;
    }
    for (unsigned int index = 1; index <= count; ++index) {
        MURMEL_SOUND_CARD_INFO info;
        std::memset(&info, 0, sizeof info);
        if (murmel()->GetOneSoundCardInfo(index, &info) == 0) {
            KLOG_ERROR("getPlayDeviceName error.");
            return false;
        }
        names.emplace_back(info.szCardName, strnlen(info.szCardName, sizeof info.szCardName));
    }
    return true;
}

void AudioDevManage::notify(CDevManageObserver::Param& param)
{
    notifyAll(&CDevManageObserver::notify, param);
}

void AudioDevManage::updatePlayDevice(CDevManageObserver::Param param)
{
    notify(param);
    KLOG_INFO("updatePlayDevice");
}

void AudioDevManage::devStateChangedCallBack(int32_t result, int32_t /*event*/, int32_t /*device*/)
{
    if (result != 0) {
        return;
    }
    AudioDevManage* self = CSingleton<AudioDevManage>::Instance();
    std::vector<std::string> names;
    // Read as every device-state change is; observers read the list again themselves, so a failure here
    // changes nothing.
    std::ignore = self->getPlayDeviceName(names);
    CDevManageObserver::Param param{CDevManageObserver::PlayDevicesChanged, 0};
    self->updatePlayDevice(param);
}

void AudioDevManage::emptyDevStateCallBack(int32_t, int32_t, int32_t) {}

void AudioDevManage::emptyDecodeDataCallBack(const void*, void*) {}

bool AudioDevManage::checkNotReleased(int handle, const char* operation)
{
    if (m_releasedHandles.count(handle) != 0) {
        KLOG_ERROR("%s refused: play handle %d was already released.", operation, handle);
        return false;
    }
    return true;
}

int AudioDevManage::createPlayHandle(int* handle, const char* deviceName)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    const int result = murmel()->CreatePlayHandle(handle, deviceName);
    if (result != 0 && handle) {
        // The library never hands out a number twice.
        m_releasedHandles.erase(*handle);
        m_liveHandles.insert(*handle);
        m_activeHandles.insert(*handle);
    }
    return result;
}

int AudioDevManage::openStreamEx(int handle, PlayStreamFormat* format)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "openStreamEx")) {
        return 0;
    }
    return murmel()->OpenStreamEx(handle, format);
}

bool AudioDevManage::registerDecodeDataCall(int handle)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "registerDecodeDataCall")) {
        return false;
    }
    return MURMEL_RegisterDecodeDataCallBackEx(handle, &decodeDataThunk, nullptr) != 0;
}

int AudioDevManage::startPlay(int handle)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "startPlay")) {
        return 0;
    }
    return murmel()->StartPlay(handle);
}

void AudioDevManage::setVolume(int handle, float volume)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "setVolume")) {
        return;
    }
    murmel()->SetVolume(handle, volume);
}

bool AudioDevManage::inputStreamData(int handle, const void* data, int length)
{
    // Held across the call so that a stop or release from the page cannot come between the check
    // and the feed; the library's input never blocks.
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (m_ownerStopped.count(handle) != 0) {
        // The page stopped (and may have released) the handle between the player's check and
        // this feed: the player is about to end, nothing is wrong.
        return false;
    }
    if (!checkNotReleased(handle, "inputStreamData")) {
        return false;
    }
    return murmel()->InputStreamData(handle, data, length) != 0;
}

int AudioDevManage::stopPlay(int handle)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "stopPlay")) {
        return 0;
    }
    const int result = murmel()->StopPlay(handle);
    if (result != 0 && m_activeHandles.erase(handle) != 0) {
        m_ownerStopped.insert(handle);
    }
    return result;
}

void AudioDevManage::releasePlayHandle(int handle)
{
    std::unique_lock<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "releasePlayHandle")) {
        return;
    }
    if (m_waitingHandles.count(handle) != 0) {
        // A player still waits on the handle: end that wait before the handle goes away.
        murmel()->StopPlay(handle);
        m_activeHandles.erase(handle);
        m_handleCond.wait(lock, [this, handle] { return m_waitingHandles.count(handle) == 0; });
    }
    murmel()->ReleasePlayHandle(handle);
    // Whatever the library answered, the handle is not to be used again.
    m_activeHandles.erase(handle);
    m_liveHandles.erase(handle);
    m_releasedHandles.insert(handle);
}

bool AudioDevManage::endPlayHandle(int handle)
{
    bool wait = false;
    {
        std::lock_guard<std::mutex> lock(m_handleMutex);
        wait = m_activeHandles.count(handle) != 0;
        if (wait) {
            m_waitingHandles.insert(handle);
        }
    }
    if (wait) {
        // Let the speaker play what is queued. A stop by the page ends this wait at once, and the
        // page's release waits for it, so the handle is still valid here.
        // 0 only says the wait ended early (a stop, a pause, a lost device): nothing to undo here.
        (void)MURMEL_WaitPlayEnd(handle);
        std::lock_guard<std::mutex> lock(m_handleMutex);
        m_waitingHandles.erase(handle);
        m_handleCond.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_handleMutex);
    m_ownerStopped.erase(handle);
    if (m_releasedHandles.count(handle) != 0) {
        KLOG_INFO("endPlayHandle: play handle %d was stopped and released by its owner.", handle);
        return false;
    }
    if (m_liveHandles.count(handle) != 0 && m_activeHandles.count(handle) == 0) {
        // Stopped by the page, which releases it after its successful stop.
        KLOG_INFO("endPlayHandle: play handle %d was stopped by its owner.", handle);
        return false;
    }
    murmel()->StopPlay(handle);
    murmel()->ReleasePlayHandle(handle);
    m_activeHandles.erase(handle);
    m_liveHandles.erase(handle);
    m_releasedHandles.insert(handle);
    return true;
}

bool AudioDevManage::isPlayHandleActive(int handle)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    return m_activeHandles.count(handle) != 0;
}

int AudioDevManage::getLastError(int handle)
{
    {
        std::lock_guard<std::mutex> lock(m_handleMutex);
        if (m_releasedHandles.count(handle) != 0 && m_liveHandles.count(handle) == 0) {
            const int code = murmel()->GetLastError(handle);
            return code != 0 ? code : static_cast<int>(MURMEL_ERR_HANDLE_RELEASED);
        }
    }
    return murmel()->GetLastError(handle);
}

int AudioDevManage::getPlayDeviceNum(int* count)
{
    return murmel()->GetPlayDeviceNum(count);
}

bool AudioDevManage::getOnePlayDeviceName(int index, std::string& name)
{
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    if (murmel()->GetOnePlayDeviceName(index, buffer) == 0) {
        return false;
    }
    name.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

int AudioDevManage::getVolume(int handle, float& volume)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "getVolume")) {
        return 0;
    }
    return murmel()->GetVolume(handle, &volume);
}

int AudioDevManage::setPlayStatus(int handle, unsigned char status)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!checkNotReleased(handle, "setPlayStatus")) {
        return 0;
    }
    return murmel()->SetPlayStatus(handle, status);
}

int AudioDevManage::getAudioEndpointCount()
{
    int count = 0;
    if (MURMEL_GetRenderEndpointCount(&count) == 0) {
        KLOG_ERROR("EnumAudioEndpoints error.");
        return 0;
    }
    return count;
}

} // namespace camwise
