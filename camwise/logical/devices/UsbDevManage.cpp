/*
 * Keeps the lists of logged-in cameras and microphones in step with what the SDK enumerates, and
 * answers lookups and capability queries about them. A refresh pass (updateDevInfo) enumerates
 * into the fixed array m_pUsbDevArrayInfo. It then either adds unknown devices (login, capability
 * reads, publication under m_listMutex, then an observer event) or, only after a complete
 * enumeration, retires the records no longer listed. Retired records wait in deques and are reused
 * when the very same device returns, so pointers held elsewhere keep describing one camera.
 * m_refreshMutex serializes passes, and m_refreshThread lets a call made from an observer on the
 * pass's own thread be recognized.
 */
#include "devices/UsbDevManage.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "devices/DevCapQuery.h"
#include "keelson/CodeConvert.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"
#include "sdk/TrellisCall.h"

namespace camwise {

namespace {

// First record of the list that the identity text names; null when none or malformed.
template <typename Dev>
Dev* findByIdentity(const std::list<Dev*>& list, std::mutex& listMutex, const std::string& id)
{
    uint32_t vid = 0;
    uint32_t pid = 0;
    std::string serial;
    // An empty id is refused before parsing; "1234#5678" (two pieces) fails the parse, while
    // "1234#5678#AB" gives VID 1234, PID 5678 and serial "AB".
    if (id.empty() || !parseDevIdentity(id, vid, pid, serial)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(listMutex);
    for (Dev* dev : list) {
        // devInfo() copies under the record's own lock while the list lock is held, so the order
        // here is list lock first, then record lock.
        const tagUSB_DEVICE_INFO info = dev->devInfo();
        // The first match wins, so two cameras sharing VID, PID and serial on different paths both
        // resolve to the one listed earlier.
        if (devText(info.szSerialNumber) == serial && info.dwVID == vid && info.dwPID == pid) {
            return dev;
        }
    }
    return nullptr;
}

// Whether the first count records list the device among those of its type; a camera's search is traced.
template <typename Dev>
bool listed(const Dev* dev, const tagUSB_DEVICE_INFO* records, int count, uint8_t type, bool trace)
{
    // Only the first count entries are searched; entries of another device type are skipped before
    // any comparison.
    for (int j = 0; j < count; ++j) {
        if (records[j].byDeviceType != type) {
            if (trace) {
                qDebug() << "[PNV] 5 != m_pUsbDevArrayInfo[j].byDeviceType";
            }
            continue;
        }
        // isSameDevice also compares the device path, so the same camera moved to another port is
        // not listed here; it is retired and then taken as a new device.
        if (dev->isSameDevice(records[j])) {
            if (trace) {
                KLOG_INFO("[DSX] bFind is true");
            }
            return true;
        }
    }
    return false;
}

// Logs into an enumerated device; the SDK's login id, negative on failure.
int login(const tagUSB_DEVICE_INFO& info, UsbLoginResult& result)
{
    // The request is zeroed so every field not set below reaches the SDK as zero.
    UsbLoginRequest request;
    std::memset(&request, 0, sizeof(request));
    request.dwSize = sizeof(UsbLoginRequest);
    request.dwTimeout = 5000;
    request.dwDevIndex = info.dwIndex;
    request.dwVID = info.dwVID;
    request.dwPID = info.dwPID;
    std::memcpy(request.szSerialNumber, info.szSerialNumber, sizeof(request.szSerialNumber));
    request.byLoginMode = 1;
    // Only the size of the result is set here; the callers zero the rest before calling.
    result.dwSize = sizeof(UsbLoginResult);
    return trellisCall()->usbLogin(&request, &result);
}

// Deletes each pointer, then empties the container; works for the lists and the retired deques
// alike.
template <typename Records> void deleteAll(Records& records)
{
    for (auto* dev : records) {
        delete dev;
    }
    records.clear();
}

template <typename Dev> int startStream(const char* operation, Dev* dev, UsbStreamCallbackParam* param)
{
    // A null device or parameter yields -1 without calling the SDK; the callers store that value
    // like any other handle.
    KGUARD_NOT_NULL(dev, -1, "%s error, usbDev is nullptr", operation);
    KGUARD_NOT_NULL(param, -1, "%s error, request is nullptr", operation);
    return trellisCall()->usbStartStreamCallback(dev->loginId(), param);
}

} // namespace

template <typename Dev>
int UsbDevManage::retire(std::list<Dev*>& list, typename std::list<Dev*>::iterator& it,
                         std::deque<Dev*>& retired)
{
    // The list lock is held across the flag and the erase, so a reader copying the list never sees
    // a record mid-removal.
    std::lock_guard<std::mutex> lock(m_listMutex);
    Dev* dev = *it;
    {
        std::lock_guard<std::mutex> recordLock(dev->m_mutex);
        dev->m_bRetired = true;
    }
    retired.push_back(dev);
    // erase advances the caller's iterator to the next element, so the caller's loop must not
    // increment it again. The returned size is always that of the camera list, whichever list was
    // passed.
    it = list.erase(it);
    return static_cast<int>(listUsbDevInfo.size());
}

template <typename Dev>
Dev* UsbDevManage::takeRecord(std::deque<Dev*>& retired, const tagUSB_DEVICE_INFO& info, bool& reused)
{
    // Only the same device (VID, PID, serial and path) revives a retired record, so a held pointer
    // never starts to describe another camera.
    const auto same =
        std::find_if(retired.begin(), retired.end(), [&](const Dev* d) { return d->isSameDevice(info); });
    reused = same != retired.end();
    if (!reused) {
        return new Dev(info);
    }
    Dev* dev = *same;
    retired.erase(same);
    // The old login (and any channel a late holder left running on it) ends here, unless the SDK has
    // since given that id to a device that is listed now; the record then starts exactly as a new
    // one, so a camera re-plugged after a firmware burn shows its new state.
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    // The field is read directly because loginId() reports -1 for a retired record. The reused
    // record is no longer in either list, so the scan below never takes its own lock twice.
    const int oldLogin = dev->m_iLoginId;
    const bool idInUse = std::any_of(listUsbDevInfo.begin(), listUsbDevInfo.end(),
                                     [oldLogin](const UsbDev* d) { return d->loginId() == oldLogin; }) ||
                         std::any_of(listUsbAudioDevInfo.begin(), listUsbAudioDevInfo.end(),
                                     [oldLogin](const AudioDev* d) { return d->loginId() == oldLogin; });
    // Example: the old id is 7 and a listed camera now holds login 7; the logout is skipped, since
    // it would cut that camera off.
    if (!idInUse) {
        // A login the SDK already dropped needs nothing more.
        std::ignore = trellisCall()->usbLogout(oldLogin);
    }
    // The record now looks as the constructor made it, no longer retired and without a login; the
    // caller logs it in next.
    dev->resetAsNewLocked(info);
    return dev;
}

// Used after a failed login. A revived record goes back to the retired deque, flagged again
// because the reset cleared the flag; a fresh one is deleted.
template <typename Dev> void UsbDevManage::discardRecord(std::deque<Dev*>& retired, Dev* dev, bool reused)
{
    if (reused) {
        // A holder from its earlier life may still look at it.
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        dev->m_bRetired = true;
        retired.push_back(dev);
    } else {
        delete dev; // never published
    }
}

UsbDevManage::UsbDevManage()
{
    // Entries past the enumerated count read zero, so the adding pass skips them by their zero VID
    // and PID.
    std::memset(m_pUsbDevArrayInfo, 0, sizeof(m_pUsbDevArrayInfo));
}

// The owner goes last: the plug-in's window with every page, tile and recorder that held a record is
// gone by now (the host deletes it before the process ends), and no refresh pass runs any more.
// Nothing is logged out: the SDK drops its logins itself when it is cleaned up.
UsbDevManage::~UsbDevManage()
{
    // Retired records are freed here too; the list lock keeps any late reader out while the lists
    // are emptied.
    std::lock_guard<std::mutex> lock(m_listMutex);
    deleteAll(listUsbDevInfo);
    deleteAll(listUsbAudioDevInfo);
    deleteAll(m_retiredDevs);
    deleteAll(m_retiredAudioDevs);
}

void UsbDevManage::init() {}

// ---------------------------------------------------------------------------------------------
// Enumeration and refresh

bool UsbDevManage::currentDevInfo(int& count, tagUSB_DEVICE_INFO* info)
{
    // An empty enumeration counts as success without calling the SDK. With zero devices, a removal
    // pass therefore retires every record.
    if (count <= 0) {
        return true;
    }
    if (!info) {
        return false;
    }
    if (!trellisCall()->usbEnumDevices(count, info)) {
        return false;
    }
    KLOG_INFO("USB EnumDevices Success");
    return true;
}

UsbDevManage::Enumeration UsbDevManage::enumerate(int& count)
{
    uint8_t flag = 1;
    const int reported = trellisCall()->usbGetDeviceCountEx(&flag);
    // m_iDevCount first holds the raw SDK count for the log, then the clamped one. Example: 45
    // reported gives count kMaxDevices and a Partial result; -1 gives count 0 and Failed.
    m_iDevCount = reported;
    KLOG_INFO("getDeviceCount called, m_iDevCount:%d", m_iDevCount);
    count = std::min(std::max(reported, 0), kMaxDevices);
    m_iDevCount = count;

    // The array is cleared on every pass, failed ones included, so entries from an earlier
    // enumeration never linger; the records themselves are kept.
    std::memset(m_pUsbDevArrayInfo, 0, sizeof(m_pUsbDevArrayInfo));
    if (reported < 0) {
        KLOG_ERROR("getDeviceCount Failed, errorCode:%d; device records kept",
                   trellisCall()->usbGetLastError());
        return Enumeration::Failed;
    }
    // Reached only with a non-negative report, so count is between 0 and kMaxDevices here.
    if (!currentDevInfo(count, m_pUsbDevArrayInfo)) {
        KLOG_ERROR("USB EnumDevices Failed, errorCode:%d; device records kept",
                   trellisCall()->usbGetLastError());
        return Enumeration::Failed;
    }
    if (reported > kMaxDevices) {
        // The array holds the first 40 only; the devices past them are not known to be gone.
        KLOG_WARN("USB EnumDevices listed %d of %d devices; nothing is removed on this pass", kMaxDevices,
                  reported);
        return Enumeration::Partial;
    }
    return Enumeration::Complete;
}

void UsbDevManage::logEnumeration(int count)
{
    // Each text field is cut at its first NUL by devText; the name is converted from the local
    // code page to UTF-8 before it is logged.
    for (int i = 0; i < count; ++i) {
        const tagUSB_DEVICE_INFO& d = m_pUsbDevArrayInfo[i];
        const std::string index = std::to_string(d.dwIndex);
        const std::string name = LocalToUTF8(devText(d.szDeviceName));
        const std::string vid = std::to_string(d.dwVID);
        const std::string pid = std::to_string(d.dwPID);
        const std::string serial = devText(d.szSerialNumber);
        const std::string path = devText(d.szDevicePath);
        KLOG_INFO("[%d]index:%s", i, index.c_str());
        KLOG_INFO("[%d]DevName:%s", i, name.c_str());
        KLOG_INFO("[%d]VID:%s", i, vid.c_str());
        KLOG_INFO("[%d]PID:%s", i, pid.c_str());
        KLOG_INFO("[%d]SerialNumber:%s", i, serial.c_str());
        KLOG_INFO("[%d]DevPath:%s", i, path.c_str());
        KLOG_INFO("[%d]DevType:%d", i, d.byDeviceType);
        KLOG_INFO("[%d]BCD:%d", i, static_cast<int>(d.dwBCD));
        qDebug().nospace() << "[" << i << "]index:" << index.c_str() << " DevName:" << name.c_str()
                           << " VID:" << vid.c_str() << " PID:" << pid.c_str()
                           << " SerialNumber:" << serial.c_str() << " DevPath:" << path.c_str()
                           << " DevType:" << d.byDeviceType << " BCD:" << d.dwBCD;
    }
}

void UsbDevManage::updateDevInfo(bool bAdd)
{
    // A second pass on any thread waits here until the running one ends.
    std::lock_guard<std::mutex> refresh(m_refreshMutex);
    struct PassThread
    {
        // The guard records the pass's thread for the whole pass and clears it on every exit,
        // early returns included.
        explicit PassThread(std::atomic<std::thread::id>& owner) : m_owner(owner)
        {
            m_owner = std::this_thread::get_id();
        }
        ~PassThread() { m_owner = std::thread::id(); }
        std::atomic<std::thread::id>& m_owner;
    } passThread(m_refreshThread);
    int count = 0;
    const Enumeration result = enumerate(count);
    // Kept for compareSDKAndStorageLocked, which trusts the array only after a complete
    // enumeration.
    m_bLastEnumerationComplete = result == Enumeration::Complete;
    logEnumeration(count);

    // Only a complete enumeration is compared against the records: a failed or clipped one must not
    // take devices away. New devices are still taken from a clipped one.
    if (bAdd && result != Enumeration::Failed) {
        addingPass(count);
    } else if (!bAdd && result == Enumeration::Complete) {
        removalPass(count);
    }

    // These run after every pass, even a failed enumeration, over all listed cameras.
    applyAltSerialRule();
    for (UsbDev* dev : listUsbDevInfo) {
        parsePrivateCap(dev);
    }
}

void UsbDevManage::addingPass(int count)
{
    // Silently drops microphones missing from this enumeration, but only if it was complete; a
    // partial one leaves them.
    compareSDKAndStorageLocked();
    for (int j = 0; j < count; ++j) {
        const tagUSB_DEVICE_INFO& record = m_pUsbDevArrayInfo[j];
        // Skips empty slots of the zeroed array and any entry without a VID or PID.
        if (record.dwPID == 0 || record.dwVID == 0) {
            continue;
        }
        if (record.byDeviceType == USB_DEVICE_TYPE_MICROPHONE) {
            // A known microphone is matched by path too; one on a new path is treated as a new
            // device.
            const bool known = std::any_of(listUsbAudioDevInfo.begin(), listUsbAudioDevInfo.end(),
                                           [&](const AudioDev* d) { return d->isSameDevice(record); });
            if (known) {
                continue;
            }
            bool reused = false;
            // May hand back a retired record of this exact device, already reset and with its old
            // login ended.
            AudioDev* dev = takeRecord(m_retiredAudioDevs, record, reused);
            if (!logInAudioDev(dev)) {
                KLOG_INFO("Audio Device LogIn failed");
                discardRecord(m_retiredAudioDevs, dev, reused);
                continue;
            }
            KLOG_INFO("Audio Device LogIn Success");
            // Read before the record is published, so that no other thread sees it half-filled.
            const bool formats = getAudioCap(dev, USB_GET_AUDIO_CAP);
            int size = 0;
            {
                // Size is read inside the lock so the log shows the count right after this push.
                std::lock_guard<std::mutex> lock(m_listMutex);
                listUsbAudioDevInfo.push_back(dev);
                size = static_cast<int>(listUsbAudioDevInfo.size());
            }
            // Without its formats the microphone stays listed but observers are never told of it.
            if (formats) {
                notify({CDevManageObserver::MicrophoneAdded, 0});
                KLOG_INFO("Add Audio Device Success. listUsbAudioDevInfo size:%d", size);
            }
        } else if (record.byDeviceType == USB_DEVICE_TYPE_CAMERA) {
            const bool known = std::any_of(listUsbDevInfo.begin(), listUsbDevInfo.end(),
                                           [&](const UsbDev* d) { return d->isSameDevice(record); });
            if (known) {
                continue;
            }
            bool reused = false;
            UsbDev* dev = takeRecord(m_retiredDevs, record, reused);
            if (!logIn(dev)) {
                KLOG_INFO("Video Device LogIn failed");
                discardRecord(m_retiredDevs, dev, reused);
                continue;
            }
            KLOG_INFO("Video Device LogIn Success");
            // The serial is parsed at the end of the pass, so this private read does nothing yet.
            // A failed read leaves its block empty; the page that shows it reads it again.
            std::ignore = getPrivateParamInfo(dev, true);
            // Failures are ignored: the record is published with whatever was read, and the pages
            // read again.
            std::ignore = getParamInfo(dev, USB_GET_PROPERTY_CAP);
            std::ignore = getAllPropertyInfo(dev);
            if (getParamInfo(dev, USB_GET_VIDEO_CAP)) {
                const std::string name = dev->deviceName();
                // Logs each entry of the capability table that command 3001 filled.
                for (int i = 0; i < devcaps::videoCapCount(*dev); ++i) {
                    const UsbVideoCap cap = dev->videoCap(i);
                    KLOG_INFO(
                        "[KKKWWW]devName is: %s , loginID is %d ,type is %d, height is %d , width is %d",
                        name.c_str(), dev->loginId(), cap.byStreamType, cap.dwHeight, cap.dwWidth);
                }
            }
            // Flags are in place before other threads can see the record (the pass parses every
            // camera again at its end).
            parsePrivateCap(dev);
            int size = 0;
            {
                std::lock_guard<std::mutex> lock(m_listMutex);
                listUsbDevInfo.push_back(dev);
                size = static_cast<int>(listUsbDevInfo.size());
            }
            notify({CDevManageObserver::CameraAdded, dev->windowIndex()});
            KLOG_INFO("Add Video Device Success. listUsbDevInfo size:%d", size);
            // Logs every listed camera; videoCap(0) reads zero when a camera's table is empty.
            for (const UsbDev* d : listUsbDevInfo) {
                const std::string name = d->deviceName();
                const UsbVideoCap first = d->videoCap(0);
                KLOG_INFO(
                    "Add Video Device Success. szDeviceName:%s , loginID:%d , height is %d ,width is %d",
                    name.c_str(), d->loginId(), first.dwHeight, first.dwWidth);
            }
        }
    }
}

void UsbDevManage::removalPass(int count)
{
    KLOG_INFO("pull out dev.");
    for (auto it = listUsbDevInfo.begin(); it != listUsbDevInfo.end();) {
        // Each listed camera is searched among the enumerated cameras; the trace logs every entry
        // of another type.
        const bool found = listed(*it, m_pUsbDevArrayInfo, count, USB_DEVICE_TYPE_CAMERA, true);
        KLOG_INFO(found ? "[DSX] bFind final is true" : "[DSX] bFind final is false");
        if (found) {
            ++it;
            continue;
        }
        // Read before retiring, because retire moves the iterator to the next record, so the event
        // names the window this camera used.
        const int window = (*it)->windowIndex();
        const int size = retire(listUsbDevInfo, it, m_retiredDevs);
        notify({CDevManageObserver::CameraRemoved, window});
        KLOG_INFO("Delete Video Device Success. listUsbDevInfo size:%d", size);
    }
    // Unlike compareSDKAndStorageLocked, this drop sends an event per microphone.
    dropVanishedMicrophones(count, true);
}

void UsbDevManage::dropVanishedMicrophones(int count, bool withEvents)
{
    // Events are sent only after the loop, so an observer never runs while the list is being
    // walked.
    std::vector<int> sizes; // the camera list's size after each removal
    for (auto it = listUsbAudioDevInfo.begin(); it != listUsbAudioDevInfo.end();) {
        if (listed(*it, m_pUsbDevArrayInfo, count, USB_DEVICE_TYPE_MICROPHONE, false)) {
            ++it;
            continue;
        }
        sizes.push_back(retire(listUsbAudioDevInfo, it, m_retiredAudioDevs));
    }
    for (const int size : sizes) {
        if (withEvents) {
            notify({CDevManageObserver::MicrophoneRemoved, 0});
            KLOG_INFO("Delete Audio Device Success. listUsbDevInfo size:%d", size);
        } else {
            KLOG_INFO("[DSX]Delete Audio Device Success. listUsbDevInfo size:%d", size);
        }
    }
}

void UsbDevManage::compareSDKAndStorage()
{
    if (m_refreshThread == std::this_thread::get_id()) {
        // Called from an observer inside this thread's own pass, which holds the refresh mutex and
        // does the comparison itself: an adding pass before its first event, a removal pass with an
        // event per microphone (dropping them here would swallow those events).
        return;
    }
    // A call from another thread waits for any running pass, then drops vanished microphones
    // itself.
    std::lock_guard<std::mutex> refresh(m_refreshMutex);
    compareSDKAndStorageLocked();
}

void UsbDevManage::compareSDKAndStorageLocked()
{
    if (!m_bLastEnumerationComplete) {
        return; // a microphone missing from a failed or clipped enumeration is not known to be gone
    }
    // Uses the clamped count and the array of the last enumeration, which no failed pass has
    // replaced since this flag was set.
    dropVanishedMicrophones(std::min(std::max(m_iDevCount, 0), kMaxDevices), false);
}

void UsbDevManage::applyAltSerialRule()
{
    // Example: a camera with serial "A&B" and another of equal VID, PID and BCD with serial "C_D"
    // takes "C_D" as its alternative serial. A serial holding '_', or no '&', is left alone.
    for (UsbDev* u : listUsbDevInfo) {
        const tagUSB_DEVICE_INFO mine = u->devInfo();
        const std::string serial = devText(mine.szSerialNumber);
        if (serial.find('_') != std::string::npos || serial.find('&') == std::string::npos) {
            continue;
        }
        for (const UsbDev* v : listUsbDevInfo) {
            if (v == u) {
                continue;
            }
            const tagUSB_DEVICE_INFO theirs = v->devInfo();
            if (theirs.dwVID != mine.dwVID || theirs.dwPID != mine.dwPID || theirs.dwBCD != mine.dwBCD) {
                continue;
            }
            const std::string other = devText(theirs.szSerialNumber);
            if (other == serial || other.find('_') == std::string::npos) {
                continue;
            }
            // Only this record's lock is taken, and the other record was copied before under its
            // own, so two record locks are never held at once. This loop only sets the alternative
            // serial; it never clears an earlier one.
            std::lock_guard<std::mutex> lock(u->m_mutex);
            std::memset(u->m_szAltSerial, 0, sizeof(u->m_szAltSerial));
            // At most 48 characters are copied, so the last byte stays NUL.
            std::memcpy(u->m_szAltSerial, other.data(), std::min(other.size(), sizeof(u->m_szAltSerial) - 1));
            u->m_bHasAltSerial = true;
            break;
        }
    }
}

void UsbDevManage::parsePrivateCap(UsbDev* dev)
{
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    // The serial is read from the field under the same lock the parse runs under.
    dev->parsePrivateCapLocked(devText(dev->m_devInfo.szSerialNumber));
}

bool UsbDevManage::logIn(UsbDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "logIn error, usbDev is nullptr");
    const tagUSB_DEVICE_INFO info = dev->devInfo();
    UsbLoginResult result;
    std::memset(&result, 0, sizeof(result));
    const int loginId = login(info, result);
    {
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        // The login id is stored even when negative; the caller checks it and discards the record.
        dev->m_iLoginId = loginId;
        dev->m_loginResult = result;
    }
    if (loginId < 0) {
        KLOG_ERROR("Login Failed. Video logInVideoDev Error:%d", trellisCall()->usbGetLastError());
        return false;
    }
    const std::string name = devText(info.szDeviceName);
    KLOG_INFO("Login Success userID is %d , devName is %s", loginId, name.c_str());
    return true;
}

bool UsbDevManage::logInAudioDev(AudioDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "logInAudioDev error, usbDev is nullptr");
    const tagUSB_DEVICE_INFO info = dev->devInfo();
    UsbLoginResult result;
    std::memset(&result, 0, sizeof(result));
    const int loginId = login(info, result);
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    // Unlike a camera, a microphone stores -1 for any failed login.
    dev->m_iLoginId = loginId < 0 ? -1 : loginId;
    dev->m_loginResult = result;
    if (loginId < 0) {
        KLOG_ERROR("Login Failed. logInAudioDev Error:%d", trellisCall()->usbGetLastError());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

UsbDev* UsbDevManage::getUsbDev(int window)
{
    // The first camera showing that window; asking for 0 gives the first camera without one.
    std::lock_guard<std::mutex> lock(m_listMutex);
    for (UsbDev* dev : listUsbDevInfo) {
        if (dev->windowIndex() == window) {
            return dev;
        }
    }
    return nullptr;
}

std::list<UsbDev*> UsbDevManage::getUsbDevList()
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    // A copy taken under the lock; its pointers stay valid after a removal because retired records
    // are kept, not freed.
    return listUsbDevInfo;
}

std::list<AudioDev*> UsbDevManage::getAudioDevList()
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return listUsbAudioDevInfo;
}

UsbDev* UsbDevManage::getUsbDevById(const std::string& id)
{
    return findByIdentity(listUsbDevInfo, m_listMutex, id);
}

AudioDev* UsbDevManage::getAudioDevById(const std::string& id)
{
    return findByIdentity(listUsbAudioDevInfo, m_listMutex, id);
}

void UsbDevManage::notify(CDevManageObserver::Param param)
{
    // Every registered observer receives the same parameter.
    notifyAll(&CDevManageObserver::notify, param);
}

int UsbDevManage::getLastError()
{
    return trellisCall()->usbGetLastError();
}

int UsbDevManage::startVideoStreamCallBack(UsbDev* dev, UsbStreamCallbackParam* param)
{
    // The handle is stored even when it is -1; a null record skips the store.
    const int handle = startStream("startVideoStreamCallBack", dev, param);
    if (dev) {
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        dev->m_iStreamHandle = handle;
    }
    return handle;
}

int UsbDevManage::startAudioStreamCallBack(AudioDev* dev, UsbStreamCallbackParam* param)
{
    const int handle = startStream("startAudioStreamCallBack", dev, param);
    if (dev) {
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        dev->m_iStreamHandle = handle;
    }
    return handle;
}

// ---------------------------------------------------------------------------------------------
// Capability queries (the table of command 3001 is read by the free functions of DevCapQuery)

bool UsbDevManage::isVideoParamSupported(UsbDev* dev, int width, int height, int frameRate, int streamType)
{
    // A null record reads as unsupported; the queries below likewise give 0, (0, 0) or false.
    return dev && devcaps::isSupported(*dev, width, height, frameRate, streamType);
}

int UsbDevManage::getFrameRate(UsbDev* dev, int width, int height, int streamType)
{
    return dev ? devcaps::frameRate(*dev, width, height, streamType) : 0;
}

std::pair<int, int> UsbDevManage::getResolution(UsbDev* dev, int frameRate, int streamType)
{
    return dev ? devcaps::resolution(*dev, frameRate, streamType) : std::pair<int, int>(0, 0);
}

void UsbDevManage::getVideoParamByStreamType(int& width, int& height, int& frameRate, const int& streamType,
                                             UsbDev* dev)
{
    // With a null record the output arguments are left exactly as the caller passed them.
    if (dev) {
        devcaps::paramByStreamType(*dev, streamType, width, height, frameRate);
    }
}

void UsbDevManage::getDefaultPreviewParam(int& width, int& height, int& frameRate, int& streamType,
                                          UsbDev* dev, bool /*bReserved*/)
{
    if (dev) {
        devcaps::defaultPreviewParam(*dev, width, height, frameRate, streamType);
    }
}

int UsbDevManage::getPreviewType(int streamType)
{
    // Needs no record: the answer depends only on the stream type.
    return devcaps::previewType(streamType);
}

bool UsbDevManage::getFrameRates(UsbDev* dev, int width, int height, int streamType,
                                 std::vector<int64_t>& rates)
{
    return dev && devcaps::frameRates(*dev, width, height, streamType, rates);
}

bool UsbDevManage::getResolutions(UsbDev* dev, int frameRate, int streamType,
                                  std::vector<std::pair<int, int>>& sizes)
{
    return dev && devcaps::resolutions(*dev, frameRate, streamType, sizes);
}

bool UsbDevManage::getStreamTypes(UsbDev* dev, int width, int height, int frameRate, std::vector<char>& types)
{
    return dev && devcaps::streamTypes(*dev, width, height, frameRate, types);
}

bool UsbDevManage::getFirstAudioParam(AudioDev* dev, UsbAudioParam& param)
{
    // A null microphone yields false and leaves param untouched.
    return dev && devcaps::firstAudioParam(*dev, param);
}

} // namespace camwise
