#pragma once
// The plug-in's gateway to the audio library for play devices: the sound-card list, the play handles
// of the speaker test, and device event 13 (play devices changed) for the observers. Reached through
// CSingleton<AudioDevManage>::Instance.
//
// Play handles: a handle lives from createPlayHandle to releasePlayHandle and is never used after
// its release nor released twice. The manager refuses such a call with an Error log line and
// MURMEL_ERR_HANDLE_RELEASED from getLastError. The player that feeds a handle keeps feeding only
// while isPlayHandleActive says so, and ends with endPlayHandle, which stops and releases the handle
// unless the page stopped it first; the page stops with stopPlay and then releases with
// releasePlayHandle, so each handle is released exactly once, by whoever stopped it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/PlayStreamFormat.h"
#include "devices/DevManageObserver.h"
#include "keelson/ObserverableWrap.h"
#include "keelson/Singleton.h"

namespace camwise {

class AudioDevManage : public keelson::CObserverableWrap<AudioDevManage, CDevManageObserver>
{
public:
    AudioDevManage();
    ~AudioDevManage() override;
    AudioDevManage(const AudioDevManage&) = delete;
    AudioDevManage& operator=(const AudioDevManage&) = delete;

    // Device-state notifications of the audio library, turned into event 13. Made once.
    [[nodiscard]] bool registerDevStateChangedCallBack();
    // Appends the sound-card names (cards 1 to n); the list is not cleared first.
    [[nodiscard]] bool getPlayDeviceName(std::vector<std::string>& names);
    // Sends the event to every observer.
    void updatePlayDevice(CDevManageObserver::Param param);
    void notify(CDevManageObserver::Param& param);

    // Results are the library's: nonzero means success.
    int createPlayHandle(int* handle, const char* deviceName);
    int openStreamEx(int handle, PlayStreamFormat* format);
    [[nodiscard]] bool registerDecodeDataCall(int handle);
    int startPlay(int handle);
    void setVolume(int handle, float volume);
    // True: the library took the chunk; false: offer the same chunk again (while the handle is
    // active). A player's last feed that crosses the page's stop and release fails quietly.
    [[nodiscard]] bool inputStreamData(int handle, const void* data, int length);
    int stopPlay(int handle);
    void releasePlayHandle(int handle);
    int getLastError(int handle);
    int getPlayDeviceNum(int* count);
    [[nodiscard]] bool getOnePlayDeviceName(int index, std::string& name);
    int getVolume(int handle, float& volume);
    int setPlayStatus(int handle, unsigned char status);
    // Active render endpoints (plugged speakers); 0 (logged) when they cannot be counted.
    int getAudioEndpointCount();

    // True from createPlayHandle until the handle is stopped or released.
    [[nodiscard]] bool isPlayHandleActive(int handle);
    // The player's end of a playback: lets the speaker play what was fed, then stops and releases
    // the handle unless the page stopped it (the page then releases it). True when this call
    // released it.
    [[nodiscard]] bool endPlayHandle(int handle);

    // Callbacks handed to the audio library (its thread).
    static void devStateChangedCallBack(int32_t result, int32_t event, int32_t device);
    static void emptyDevStateCallBack(int32_t result, int32_t event, int32_t device);
    static void emptyDecodeDataCallBack(const void* data, void* user);

private:
    // With m_handleMutex held: false, with a log line, for a handle that was released.
    [[nodiscard]] bool checkNotReleased(int handle, const char* operation);

    std::mutex m_handleMutex;
    std::condition_variable m_handleCond; // a player's wait in endPlayHandle ended
    std::set<int> m_waitingHandles;       // a player waits for the speaker to play them out
    std::set<int> m_activeHandles;        // created, not yet stopped or released
    std::set<int> m_liveHandles;          // created, not yet released
    std::set<int> m_releasedHandles;      // released through the manager
    std::set<int> m_ownerStopped;         // stopped by the page; their player has not ended yet
};

} // namespace camwise
