#pragma once
// The plug-in's camera manager: enumerates the USB devices through the camera SDK, logs into every new
// camera and microphone, keeps one record per logged-in device, drops the records of devices that are
// gone and tells its observers. It also carries device configuration by command code and the private
// parameters of a camera.
//
// Threads: refresh passes (updateDevInfo) run one at a time under the refresh mutex; lookups and list
// copies take the list mutex, which observers' own lookups need and which is never held while an
// observer runs. An observer may call compareSDKAndStorage from its notify: on the pass's own thread it
// returns at once (the pass compares the microphones itself) instead of waiting for the refresh mutex.
//
// Records are never freed while the manager lives: a pointer a page, a pool task or a recorder took
// stays valid after the removal pass (the removal event tells its holder to let go). The manager's
// destructor frees them all, listed and retired; its owner deletes it at process exit, after the
// plug-in's window has taken every holder with it. A removal pass retires the record: it reports
// itself retired and its login reads -1, so no configuration, stream or preview sent through it
// reaches a device. An adding pass brings a retired record back only for the
// same device (logged out, reset as new), never for another one: a pointer a page still holds never
// starts to describe another camera, and memory and SDK logins stay bounded by the devices ever seen,
// however often a device comes and goes.
//
// Record fields are written here only, each under its record's lock (see UsbDev.h); list lock before
// record lock, never the other way round.
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/AudioDev.h"
#include "devices/DevManageObserver.h"
#include "devices/UsbDev.h"
#include "keelson/ObserverableWrap.h"
#include "keelson/Singleton.h"
#include "recording/SnapshotFile.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class UsbDevManage : public keelson::CObserverableWrap<UsbDevManage, CDevManageObserver>
{
public:
    // Records of one enumeration; a larger device count is treated as this many.
    static constexpr int kMaxDevices = 40;
    static constexpr int kPreviewRetries = 3;
    static constexpr int kPreviewRetryMs = 1000;

    UsbDevManage();
    ~UsbDevManage() override;
    UsbDevManage(const UsbDevManage&) = delete;
    UsbDevManage& operator=(const UsbDevManage&) = delete;

    void init();
    // One refresh pass: true logs into new devices, false drops vanished ones.
    void updateDevInfo(bool bAdd);
    // USB_EnumDevices with count records into info when count is positive; false when the SDK fails.
    [[nodiscard]] bool currentDevInfo(int& count, tagUSB_DEVICE_INFO* info);
    // Drops (without an event) the microphones the last enumeration no longer lists. Safe from an
    // observer's notify: inside the notifying pass it leaves the comparison to that pass.
    void compareSDKAndStorage();
    [[nodiscard]] bool logIn(UsbDev* dev);
    [[nodiscard]] bool logInAudioDev(AudioDev* dev);

    // First camera shown in that window (0: the first camera shown in none); null when none.
    UsbDev* getUsbDev(int window);
    std::list<UsbDev*> getUsbDevList();
    std::list<AudioDev*> getAudioDevList();
    // Lookup by identity text "VID#PID#serial" (decimal ids); null when absent or malformed.
    UsbDev* getUsbDevById(const std::string& id);
    AudioDev* getAudioDevById(const std::string& id);

    void notify(CDevManageObserver::Param param);
    int getLastError();
    // Stream callbacks; the SDK's handle, negative on failure. The record keeps it (streamHandle), but
    // that names only the stream started last on the device: each starter keeps its own handle and
    // stops that one (OwnStream), since a microphone's test stream and a recording may run together.
    int startVideoStreamCallBack(UsbDev* dev, UsbStreamCallbackParam* param);
    int startAudioStreamCallBack(AudioDev* dev, UsbStreamCallbackParam* param);

    // ---- Snapshots and direct recording into the storage folder (folder in UTF-8)
    // A JPEG "<folder>/yyyy-mm-dd hh.mm.ss.jpg"; true when the whole picture was saved.
    [[nodiscard]] bool snapPic(std::string folder, const UsbDev* dev);
    // The same, telling where the picture went: saved, cut short by a full disk (what fit is kept
    // under its name) or failed (nothing is left).
    [[nodiscard]] SnapshotWrite snapPicture(std::string folder, const UsbDev* dev);
    // The SDK records into "<folder>/yyyy-mm-dd hh.mm.ss.mp4"; the handle goes to m_iRecordHandle.
    [[nodiscard]] bool startRecord(std::string folder, UsbDev* dev, int unused);
    [[nodiscard]] bool stopRecord(UsbDev* dev);
    // True once a full disk ended the camera's own recording; savedMs receives the recorded time in the file
    // (ms). Thread-safe; the UI polls it on its clock tick while the recording runs.
    [[nodiscard]] bool recordEndedByFullDisk(UsbDev* dev, int64_t* savedMs);
    // Starts the SDK preview the request describes (tried again kPreviewRetries times, kPreviewRetryMs
    // apart); on success the record keeps the handle, the player port and the window and is previewing.
    [[nodiscard]] bool startPreview(UsbDev* dev, UsbPreviewParam* param, WindowIndex window);
    // Stops the preview; the record then has no preview handle and no window.
    [[nodiscard]] bool stopPreview(UsbDev* dev);
    // Stops the microphone's stream callback of that handle, the one its caller started; the record's
    // handle is left as it is.
    [[nodiscard]] bool stopAudio(AudioDev* dev, int handle);

    // ---- Device configuration
    // One read of the command into the record's cache block.
    [[nodiscard]] bool getParamInfo(UsbDev* dev, unsigned long command);
    // One write with the record length fixed by the command.
    [[nodiscard]] bool setParamInfo(UsbDev* dev, void* record, unsigned long command);
    // What a page wrote with success, kept in the record: the stream format of command 3004, and the
    // cached value or mode of a property command (other commands are ignored).
    void storeVideoParam(UsbDev* dev, const UsbVideoParam& param);
    void storePropertyValue(UsbDev* dev, uint32_t command, int32_t value);
    void storePropertyMode(UsbDev* dev, uint32_t command, uint8_t mode);
    // Reads every property the camera supports (needs 3014 read first).
    [[nodiscard]] bool getAllPropertyInfo(UsbDev* dev);
    [[nodiscard]] bool getPrivateParamInfo(UsbDev* dev, bool bWait);
    [[nodiscard]] bool setPrivateParamInfo(UsbDev* dev, int type, int value, bool bWait);
    [[nodiscard]] bool setPrivateParamInfo(UsbDev* dev, PrivateType type, int value, bool bWait)
    {
        return setPrivateParamInfo(dev, toInt(type), value, bWait);
    }
    [[nodiscard]] bool getWhiteBalanceParamInfo(UsbDev* dev);
    [[nodiscard]] bool getPrivateParamByRoll(UsbDev* dev, int command, int type);
    [[nodiscard]] bool getAudioCap(AudioDev* dev, unsigned long command);
    [[nodiscard]] bool setAudioParamInfo(AudioDev* dev, void* record, unsigned long command);

    // ---- Capability queries over the table of command 3001 (see DevCapQuery.h; null gives the empty answer)
    [[nodiscard]] bool isVideoParamSupported(UsbDev* dev, int width, int height, int frameRate,
                                             int streamType);
    int getFrameRate(UsbDev* dev, int width, int height, int streamType);
    std::pair<int, int> getResolution(UsbDev* dev, int frameRate, int streamType);
    void getVideoParamByStreamType(int& width, int& height, int& frameRate, const int& streamType,
                                   UsbDev* dev);
    // The last argument is not read.
    void getDefaultPreviewParam(int& width, int& height, int& frameRate, int& streamType, UsbDev* dev,
                                bool bReserved = false);
    int getPreviewType(int streamType);
    // Frame rates of the first entry of that type and size; true when the entry exists.
    [[nodiscard]] bool getFrameRates(UsbDev* dev, int width, int height, int streamType,
                                     std::vector<int64_t>& rates);
    // Sizes of every entry of that type listing the frame rate; true when any.
    [[nodiscard]] bool getResolutions(UsbDev* dev, int frameRate, int streamType,
                                      std::vector<std::pair<int, int>>& sizes);
    // Stream types of every entry of that size listing the frame rate; true when any.
    [[nodiscard]] bool getStreamTypes(UsbDev* dev, int width, int height, int frameRate,
                                      std::vector<char>& types);
    // The microphone's first format, when its formats were read.
    [[nodiscard]] bool getFirstAudioParam(AudioDev* dev, UsbAudioParam& param);

    // Record length of a write command, 0 for a command the table does not know.
    static uint32_t writeRecordLength(unsigned long command);

private:
    // The camera's own recording: the login it runs on and its handle (-1 when none), read under the
    // record's lock. A retired record still names what it started on its own login.
    static int recordChannel(UsbDev* dev, int* loginId);
    enum class Enumeration
    {
        Failed,  // the SDK failed: the array is zeroed
        Partial, // more devices than the array holds: the first 40 are listed
        Complete
    };
    Enumeration enumerate(int& count);
    void logEnumeration(int count);
    void addingPass(int count);
    void removalPass(int count);
    void compareSDKAndStorageLocked();
    // Retires the microphones the first count records no longer list; a removal pass tells observers
    // (after the walk, so that an observer's own call into the manager cannot upset it).
    void dropVanishedMicrophones(int count, bool withEvents);
    // Moves the record at it (which then points at the next one) from the list to the retired records,
    // under the list lock; gives the size of the camera list afterwards.
    template <typename Dev>
    int retire(std::list<Dev*>& list, typename std::list<Dev*>::iterator& it, std::deque<Dev*>& retired);
    // A record for a newly enumerated device: the retired record of that same device (logged out, reset
    // as new) when there is one, else a new one. reused tells which.
    template <typename Dev>
    Dev* takeRecord(std::deque<Dev*>& retired, const tagUSB_DEVICE_INFO& info, bool& reused);
    // Whether a record is still in the life a read through login was made for. Caller holds its lock.
    template <typename Dev> static bool sameLifeLocked(const Dev& dev, int32_t login);
    // The table a 3001 or 3014 read fills has been filled in this life. Caller holds the record's lock.
    static bool capabilityTableFilledLocked(const UsbDev& dev, unsigned long command);
    // A record whose login failed: a new one is deleted, a reused one is retired again.
    template <typename Dev> void discardRecord(std::deque<Dev*>& retired, Dev* dev, bool reused);
    void applyAltSerialRule();
    // The private support flags from the camera's serial (or its alternative serial).
    void parsePrivateCap(UsbDev* dev);
    // A file name for a snapshot or recording taken now, reserved by creating the file (a second one
    // within the same second gets a numbered suffix); empty when none could be taken.
    static std::string mediaFilePath(const std::string& folder, const char* extension);
    // "<folder>/yyyy-mm-dd hh.mm.ss" of the local time now.
    static std::string mediaFileStem(const std::string& folder);

    std::list<UsbDev*> listUsbDevInfo;
    std::list<AudioDev*> listUsbAudioDevInfo;
    int32_t m_iDevCount = 0;
    tagUSB_DEVICE_INFO m_pUsbDevArrayInfo[kMaxDevices];
    std::mutex m_refreshMutex;
    // The thread inside a refresh pass (none outside one).
    std::atomic<std::thread::id> m_refreshThread{};
    // Whether the last enumeration listed every device (only such a one removes records).
    bool m_bLastEnumerationComplete = false;

    // Guards the two lists (and the retired lists). Only a refresh pass changes the lists.
    std::mutex m_listMutex;
    // Records dropped by removal passes, one per device; kept allocated so that held pointers stay valid.
    std::deque<UsbDev*> m_retiredDevs;
    std::deque<AudioDev*> m_retiredAudioDevs;
};

} // namespace camwise
