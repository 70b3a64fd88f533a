#include "devices/UsbDevManage.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"
#include "sdk/TrellisCall.h"

namespace camwise {

namespace {

constexpr int kPrivateWaitMs = 1000;

// Private types in the order the read protocol reads them.
constexpr int kPrivateReadOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 1, 12, 13, 17, 16, 18, 19, 21, 22, 23, 24};

// Properties getAllPropertyInfo reads, in order.
constexpr uint32_t kAllPropertyOrder[] = {USB_GET_WHITE_BALANCE, USB_GET_BRIGHTNESS, USB_GET_CONTRAST,
                                          USB_GET_SHARPNESS,     USB_GET_SATURATION, USB_GET_ZOOM,
                                          USB_GET_FOCUS,         USB_GET_EXPOSURE,   USB_GET_LOW_LIGHT,
                                          USB_GET_ROLL,          USB_GET_TILT,       USB_GET_PAN};

TrellisCall* sdk()
{
    return CSingleton<TrellisCall>::Instance();
}

// Valid entries of the capability table and valid frame rates of an entry, whatever the device said.
int capCount(const UsbDev* dev)
{
    return std::min(std::max(dev->m_iVideoCapCount, 0), USB_VIDEO_CAP_COUNT);
}

int rateCount(const UsbVideoCap& cap)
{
    return std::min(std::max(cap.dwFrameRateNum, 0), USB_FRAME_RATE_COUNT);
}

bool listsRate(const UsbVideoCap& cap, int frameRate)
{
    const int n = rateCount(cap);
    for (int i = 0; i < n; ++i) {
        if (cap.llFrameRate[i] == static_cast<int64_t>(frameRate)) {
            return true;
        }
    }
    return false;
}

int firstRate(const UsbVideoCap& cap)
{
    return rateCount(cap) > 0 ? static_cast<int32_t>(cap.llFrameRate[0] & 0xFFFFFFFF) : 0;
}

bool sameTypeAndSize(const UsbVideoCap& cap, int width, int height, int streamType)
{
    return cap.byStreamType == static_cast<signed char>(streamType) && cap.dwWidth == width &&
           cap.dwHeight == height;
}

// A decimal piece of an identity text; anything that is not a number reads 0.
uint32_t decimalPiece(const std::string& piece)
{
    if (piece.empty() || piece.size() > 10) {
        return 0;
    }
    for (char c : piece) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    const unsigned long long value = std::strtoull(piece.c_str(), nullptr, 10);
    return value > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(value);
}

// Splits an identity text at '#' (runs count once); false unless there are exactly three pieces.
bool splitIdentity(const std::string& id, uint32_t& vid, uint32_t& pid, std::string& serial)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : id) {
        if (c == '#') {
            if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    if (pieces.size() != 3) {
        return false;
    }
    vid = decimalPiece(pieces[0]);
    pid = decimalPiece(pieces[1]);
    serial = pieces[2];
    return true;
}

// First record of the list that the identity text names; null when none or malformed.
template <typename Dev>
Dev* findByIdentity(const std::list<Dev*>& list, std::mutex& listMutex, const std::string& id)
{
    uint32_t vid = 0;
    uint32_t pid = 0;
    std::string serial;
    if (id.empty() || !splitIdentity(id, vid, pid, serial)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(listMutex);
    for (Dev* dev : list) {
        if (devText(dev->m_devInfo.szSerialNumber) == serial && dev->m_devInfo.dwVID == vid &&
            dev->m_devInfo.dwPID == pid) {
            return dev;
        }
    }
    return nullptr;
}

// Whether the first count records list the device among those of its type; a camera's search is traced.
template <typename Dev>
bool listed(const Dev* dev, const tagUSB_DEVICE_INFO* records, int count, uint8_t type, bool trace)
{
    for (int j = 0; j < count; ++j) {
        if (records[j].byDeviceType != type) {
            if (trace) {
                qDebug() << "[PNV] 5 != m_pUsbDevArrayInfo[j].byDeviceType";
            }
            continue;
        }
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
    UsbLoginRequest request;
    std::memset(&request, 0, sizeof(request));
    request.dwSize = sizeof(UsbLoginRequest);
    request.dwTimeout = 5000;
    request.dwDevIndex = info.dwIndex;
    request.dwVID = info.dwVID;
    request.dwPID = info.dwPID;
    std::memcpy(request.szSerialNumber, info.szSerialNumber, sizeof(request.szSerialNumber));
    request.byLoginMode = 1;
    result.dwSize = sizeof(UsbLoginResult);
    return sdk()->usbLogin(&request, &result);
}

template <typename Dev> int startStream(const char* operation, Dev* dev, UsbStreamCallbackParam* param)
{
    if (!dev) {
        KLOG_ERROR("%s error, usbDev is nullptr", operation);
        return -1;
    }
    if (!param) {
        KLOG_ERROR("%s error, request is nullptr", operation);
        return -1;
    }
    return sdk()->usbStartStreamCallback(dev->m_iLoginId, param);
}

// One configuration read into buffer (none: an empty output descriptor). A failure is logged with the
// SDK's last error under the command or, for a private value, under its private type.
bool readConfig(int loginId, unsigned long command, void* buffer, uint32_t length,
                const int* privateType = nullptr)
{
    UsbConfigInputInfo input;
    UsbConfigOutputInfo output;
    std::memset(&input, 0, sizeof(input));
    std::memset(&output, 0, sizeof(output));
    if (buffer) {
        output.lpOutBuffer = buffer;
        output.dwOutBufferSize = length;
    }
    if (sdk()->usbGetDeviceConfig(loginId, static_cast<int>(command), &input, &output)) {
        return true;
    }
    const int error = sdk()->usbGetLastError();
    if (privateType) {
        KLOG_ERROR("USB_GetDeviceConfig Failed,PrivateType:%d,errorCode:%d", *privateType, error);
    } else {
        KLOG_ERROR("USB_GetDeviceConfig Failed,command:%d,errorCode:%d", static_cast<int>(command), error);
    }
    return false;
}

// One configuration write of length bytes of the record (length 0: an empty input descriptor); a
// refusal is logged with the SDK's last error.
bool writeConfig(int loginId, unsigned long command, void* record, uint32_t length)
{
    UsbConfigInputInfo input;
    UsbConfigOutputInfo output;
    std::memset(&input, 0, sizeof(input));
    std::memset(&output, 0, sizeof(output));
    if (length > 0) {
        input.lpInBuffer = record;
        input.dwInBufferSize = length;
    }
    if (!sdk()->usbSetDeviceConfig(loginId, static_cast<int>(command), &input, &output)) {
        KLOG_ERROR("USB_SetDeviceConfig Failed, Command:%d,ErrorCode:%d", static_cast<int>(command),
                   sdk()->usbGetLastError());
        return false;
    }
    return true;
}

} // namespace

template <typename Dev>
int UsbDevManage::retire(std::list<Dev*>& list, typename std::list<Dev*>::iterator& it,
                         std::vector<Dev*>& retired)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    retired.push_back(*it);
    it = list.erase(it);
    return static_cast<int>(listUsbDevInfo.size());
}

UsbDevManage::UsbDevManage()
{
    std::memset(m_pUsbDevArrayInfo, 0, sizeof(m_pUsbDevArrayInfo));
}

// Records are left alone on purpose: SDK threads may still write into them while the process ends.
UsbDevManage::~UsbDevManage() = default;

void UsbDevManage::init() {}

// ---------------------------------------------------------------------------------------------
// Enumeration and refresh

bool UsbDevManage::currentDevInfo(int& count, tagUSB_DEVICE_INFO* info)
{
    if (count <= 0) {
        return true;
    }
    if (!info) {
        return false;
    }
    if (!sdk()->usbEnumDevices(count, info)) {
        return false;
    }
    KLOG_INFO("USB EnumDevices Success");
    return true;
}

UsbDevManage::Enumeration UsbDevManage::enumerate(int& count)
{
    uint8_t flag = 1;
    const int reported = sdk()->usbGetDeviceCountEx(&flag);
    m_iDevCount = reported;
    KLOG_INFO("getDeviceCount called, m_iDevCount:%d", m_iDevCount);
    count = std::min(std::max(reported, 0), kMaxDevices);
    m_iDevCount = count;

    std::memset(m_pUsbDevArrayInfo, 0, sizeof(m_pUsbDevArrayInfo));
    if (reported < 0) {
        KLOG_ERROR("getDeviceCount Failed, errorCode:%d; device records kept", sdk()->usbGetLastError());
        return Enumeration::Failed;
    }
    if (!currentDevInfo(count, m_pUsbDevArrayInfo)) {
        KLOG_ERROR("USB EnumDevices Failed, errorCode:%d; device records kept", sdk()->usbGetLastError());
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
    std::lock_guard<std::mutex> refresh(m_refreshMutex);
    int count = 0;
    const Enumeration result = enumerate(count);
    m_bLastEnumerationComplete = result == Enumeration::Complete;
    logEnumeration(count);

    // Only a complete enumeration is compared against the records: a failed or clipped one must not
    // take devices away. New devices are still taken from a clipped one.
    if (bAdd && result != Enumeration::Failed) {
        addingPass(count);
    } else if (!bAdd && result == Enumeration::Complete) {
        removalPass(count);
    }

    applyAltSerialRule();
    for (UsbDev* dev : listUsbDevInfo) {
        dev->parsePrivateCap(dev->serialNumber());
    }
}

void UsbDevManage::addingPass(int count)
{
    compareSDKAndStorageLocked();
    for (int j = 0; j < count; ++j) {
        const tagUSB_DEVICE_INFO& record = m_pUsbDevArrayInfo[j];
        if (record.dwPID == 0 || record.dwVID == 0) {
            continue;
        }
        if (record.byDeviceType == USB_DEVICE_TYPE_MICROPHONE) {
            const bool known = std::any_of(listUsbAudioDevInfo.begin(), listUsbAudioDevInfo.end(),
                                           [&](const AudioDev* d) { return d->isSameDevice(record); });
            if (known) {
                continue;
            }
            auto* dev = new AudioDev(record);
            if (!logInAudioDev(dev)) {
                KLOG_INFO("Audio Device LogIn failed");
                delete dev; // never published
                continue;
            }
            KLOG_INFO("Audio Device LogIn Success");
            // Read before the record is published, so that no other thread sees it half-filled.
            const bool formats = getAudioCap(dev, USB_GET_AUDIO_CAP);
            int size = 0;
            {
                std::lock_guard<std::mutex> lock(m_listMutex);
                listUsbAudioDevInfo.push_back(dev);
                size = static_cast<int>(listUsbAudioDevInfo.size());
            }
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
            auto* dev = new UsbDev(record);
            if (!logIn(dev)) {
                KLOG_INFO("Video Device LogIn failed");
                delete dev; // never published
                continue;
            }
            KLOG_INFO("Video Device LogIn Success");
            // The serial is parsed at the end of the pass, so this private read does nothing yet.
            getPrivateParamInfo(dev, true);
            getParamInfo(dev, USB_GET_PROPERTY_CAP);
            getAllPropertyInfo(dev);
            if (getParamInfo(dev, USB_GET_VIDEO_CAP)) {
                const std::string name = devText(dev->m_devInfo.szDeviceName);
                for (int i = 0; i < capCount(dev); ++i) {
                    const UsbVideoCap& cap = dev->m_videoCaps[i];
                    KLOG_INFO(
                        "[KKKWWW]devName is: %s , loginID is %d ,type is %d, height is %d , width is %d",
                        name.c_str(), dev->m_iLoginId, cap.byStreamType, cap.dwHeight, cap.dwWidth);
                }
            }
            // Flags are in place before other threads can see the record (the pass parses every
            // camera again at its end).
            dev->parsePrivateCap(dev->serialNumber());
            int size = 0;
            {
                std::lock_guard<std::mutex> lock(m_listMutex);
                listUsbDevInfo.push_back(dev);
                size = static_cast<int>(listUsbDevInfo.size());
            }
            notify({CDevManageObserver::CameraAdded, dev->m_windowIndex});
            KLOG_INFO("Add Video Device Success. listUsbDevInfo size:%d", size);
            for (const UsbDev* d : listUsbDevInfo) {
                const std::string name = devText(d->m_devInfo.szDeviceName);
                KLOG_INFO(
                    "Add Video Device Success. szDeviceName:%s , loginID:%d , height is %d ,width is %d",
                    name.c_str(), d->m_iLoginId, d->m_videoCaps[0].dwHeight, d->m_videoCaps[0].dwWidth);
            }
        }
    }
}

void UsbDevManage::removalPass(int count)
{
    KLOG_INFO("pull out dev.");
    for (auto it = listUsbDevInfo.begin(); it != listUsbDevInfo.end();) {
        const bool found = listed(*it, m_pUsbDevArrayInfo, count, USB_DEVICE_TYPE_CAMERA, true);
        KLOG_INFO(found ? "[DSX] bFind final is true" : "[DSX] bFind final is false");
        if (found) {
            ++it;
            continue;
        }
        const int window = (*it)->m_windowIndex;
        const int size = retire(listUsbDevInfo, it, m_retiredDevs);
        notify({CDevManageObserver::CameraRemoved, window});
        KLOG_INFO("Delete Video Device Success. listUsbDevInfo size:%d", size);
    }
    dropVanishedMicrophones(count, true);
}

void UsbDevManage::dropVanishedMicrophones(int count, bool withEvents)
{
    for (auto it = listUsbAudioDevInfo.begin(); it != listUsbAudioDevInfo.end();) {
        if (listed(*it, m_pUsbDevArrayInfo, count, USB_DEVICE_TYPE_MICROPHONE, false)) {
            ++it;
            continue;
        }
        const int size = retire(listUsbAudioDevInfo, it, m_retiredAudioDevs); // the camera list's size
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
    std::lock_guard<std::mutex> refresh(m_refreshMutex);
    compareSDKAndStorageLocked();
}

void UsbDevManage::compareSDKAndStorageLocked()
{
    if (!m_bLastEnumerationComplete) {
        return; // a microphone missing from a failed or clipped enumeration is not known to be gone
    }
    dropVanishedMicrophones(std::min(std::max(m_iDevCount, 0), kMaxDevices), false);
}

void UsbDevManage::applyAltSerialRule()
{
    for (UsbDev* u : listUsbDevInfo) {
        const std::string serial = u->serialNumber();
        if (serial.find('_') != std::string::npos || serial.find('&') == std::string::npos) {
            continue;
        }
        for (const UsbDev* v : listUsbDevInfo) {
            if (v == u || v->m_devInfo.dwVID != u->m_devInfo.dwVID ||
                v->m_devInfo.dwPID != u->m_devInfo.dwPID || v->m_devInfo.dwBCD != u->m_devInfo.dwBCD) {
                continue;
            }
            const std::string other = v->serialNumber();
            if (other == serial || other.find('_') == std::string::npos) {
                continue;
            }
            // Written only when it changes: pages may be reading it on another thread.
            if (!u->m_bHasAltSerial || u->altSerial() != other) {
                std::memset(u->m_szAltSerial, 0, sizeof(u->m_szAltSerial));
                std::memcpy(u->m_szAltSerial, other.data(),
                            std::min(other.size(), sizeof(u->m_szAltSerial) - 1));
                u->m_bHasAltSerial = true;
            }
            break;
        }
    }
}

bool UsbDevManage::logIn(UsbDev* dev)
{
    if (!dev) {
        KLOG_ERROR("logIn error, usbDev is nullptr");
        return false;
    }
    dev->m_iLoginId = login(dev->m_devInfo, dev->m_loginResult);
    if (dev->m_iLoginId < 0) {
        KLOG_ERROR("Login Failed. Video logInVideoDev Error:%d", sdk()->usbGetLastError());
        return false;
    }
    const std::string name = devText(dev->m_devInfo.szDeviceName);
    KLOG_INFO("Login Success userID is %d , devName is %s", dev->m_iLoginId, name.c_str());
    return true;
}

bool UsbDevManage::logInAudioDev(AudioDev* dev)
{
    if (!dev) {
        KLOG_ERROR("logInAudioDev error, usbDev is nullptr");
        return false;
    }
    dev->m_iLoginId = login(dev->m_devInfo, dev->m_loginResult);
    if (dev->m_iLoginId < 0) {
        dev->m_iLoginId = -1;
        KLOG_ERROR("Login Failed. logInAudioDev Error:%d", sdk()->usbGetLastError());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

UsbDev* UsbDevManage::getUsbDev(int window)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    for (UsbDev* dev : listUsbDevInfo) {
        if (dev->m_windowIndex == window) {
            return dev;
        }
    }
    return nullptr;
}

std::list<UsbDev*> UsbDevManage::getUsbDevList()
{
    std::lock_guard<std::mutex> lock(m_listMutex);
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
    notifyAll(&CDevManageObserver::notify, param);
}

int UsbDevManage::getLastError()
{
    return sdk()->usbGetLastError();
}

int UsbDevManage::startVideoStreamCallBack(UsbDev* dev, UsbStreamCallbackParam* param)
{
    return startStream("startVideoStreamCallBack", dev, param);
}

int UsbDevManage::startAudioStreamCallBack(AudioDev* dev, UsbStreamCallbackParam* param)
{
    return startStream("startAudioStreamCallBack", dev, param);
}

// ---------------------------------------------------------------------------------------------
// Device configuration

uint32_t UsbDevManage::writeRecordLength(unsigned long command)
{
    switch (command) {
    case USB_SET_VIDEO_PARAM:
        return sizeof(UsbVideoParam);
    case USB_SET_AUDIO_PARAM:
        return sizeof(UsbAudioParam);
    case USB_SET_STREAM_PARAM:
        return sizeof(UsbStreamParam);
    case USB_SET_ROTATE:
        return sizeof(UsbRotateParam);
    case USB_SET_BRIGHTNESS:
    case USB_SET_CONTRAST:
    case USB_SET_SATURATION:
    case USB_SET_SHARPNESS:
    case USB_SET_WHITE_BALANCE:
    case USB_SET_PRIVATE_MODE:
    case USB_SET_ROLL:
    case USB_SET_TILT:
    case USB_SET_PAN:
    case USB_SET_PRIVATE_VALUE:
    case USB_SET_ZOOM:
    case USB_SET_EXPOSURE:
    case USB_SET_FOCUS:
    case USB_SET_LOW_LIGHT:
    case USB_SET_MIC_VOLUME:
        return sizeof(tagUSB_VIDEO_PROPERTY);
    case USB_SET_OSD:
        return sizeof(UsbOsdConfig);
    default:
        return 0;
    }
}

bool UsbDevManage::getParamInfo(UsbDev* dev, unsigned long command)
{
    if (!dev) {
        KLOG_ERROR("getParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
        return false;
    }
    // The cache block the read lands in, cleared first; other commands are read without one.
    void* block = nullptr;
    uint32_t length = 0;
    switch (command) {
    case USB_GET_VIDEO_CAP:
        if (dev->m_iVideoCapCount > 0) {
            return true;
        }
        block = dev->m_videoCaps;
        length = sizeof(dev->m_videoCaps);
        break;
    case USB_GET_PROPERTY_CAP:
        if (dev->m_bPropertyCapsRead) {
            return true;
        }
        block = &dev->m_propertyCaps;
        length = sizeof(dev->m_propertyCaps);
        break;
    case USB_GET_VIDEO_PARAM:
        block = &dev->m_videoParam;
        length = sizeof(dev->m_videoParam);
        break;
    default:
        for (int i = 0; i < UsbDev::kPropertyValueCount; ++i) {
            if (command == UsbDev::kPropertyReadCommands[i]) {
                block = &dev->m_propertyValues[i];
                length = sizeof(dev->m_propertyValues[i]);
                break;
            }
        }
        break;
    }
    if (block) {
        std::memset(block, 0, length);
    }
    if (!readConfig(dev->m_iLoginId, command, block, length)) {
        return false;
    }
    const std::string name = devText(dev->m_devInfo.szDeviceName);
    KLOG_INFO("USB_GetDeviceConfig Success,UserID:%d,DevName:%s", dev->m_iLoginId, name.c_str());
    if (command == USB_GET_VIDEO_CAP) {
        int n = 0;
        while (n < USB_VIDEO_CAP_COUNT && dev->m_videoCaps[n].dwFrameRateNum != 0) {
            ++n;
        }
        dev->m_iVideoCapCount = n;
    } else if (command == USB_GET_PROPERTY_CAP) {
        dev->m_bPropertyCapsRead = true;
    }
    return true;
}

bool UsbDevManage::setParamInfo(UsbDev* dev, void* record, unsigned long command)
{
    if (!dev) {
        KLOG_ERROR("setParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
        return false;
    }
    if (!record) {
        return false;
    }
    return writeConfig(dev->m_iLoginId, command, record, writeRecordLength(command));
}

bool UsbDevManage::getAllPropertyInfo(UsbDev* dev)
{
    if (!dev) {
        KLOG_ERROR("getPrivateParamByRoll error, usbDev is nullptr");
        return false;
    }
    bool ok = true;
    for (uint32_t command : kAllPropertyOrder) {
        const int entry = static_cast<int>(command - USB_GET_BRIGHTNESS) / 2;
        if (dev->m_propertyCaps.struProperty[entry].byMode == 0) {
            continue;
        }
        if (!getParamInfo(dev, command)) {
            ok = false;
        }
    }
    return ok;
}

bool UsbDevManage::writePrivate(UsbDev* dev, unsigned long command, int32_t value)
{
    UsbPrivateParam record;
    std::memset(&record, 0, sizeof(record));
    record.lValue = value;
    return setParamInfo(dev, &record, command);
}

bool UsbDevManage::getPrivateParamInfo(UsbDev* dev, bool bWait)
{
    if (!dev) {
        KLOG_ERROR("getPrivateParamInfo error, usbDev is nullptr");
        return false;
    }
    if (!dev->m_privateCap.bHasPrivateCap) {
        return false;
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    if (bWait) {
        TimeUtil::SleepMs(kPrivateWaitMs);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_READ)) {
        return false;
    }
    for (int type : kPrivateReadOrder) {
        if (!dev->m_privateCap.isSupported(type)) {
            continue;
        }
        if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, DevPrivateCap::readId(type))) {
            return false;
        }
        getPrivateParamByRoll(dev, USB_GET_PRIVATE_VALUE, type);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, USB_PRIVATE_SELECT_END)) {
        return false;
    }
    return getPrivateParamByRoll(dev, USB_GET_PRIVATE_VALUE, 0);
}

bool UsbDevManage::getPrivateParamByRoll(UsbDev* dev, int command, int type)
{
    if (!dev) {
        KLOG_ERROR("getPrivateParamByRoll error, usbDev is nullptr");
        return false;
    }
    UsbPrivateParam record;
    std::memset(&record, 0, sizeof(record));
    if (!readConfig(dev->m_iLoginId, static_cast<unsigned long>(command), &record, sizeof(record), &type)) {
        return false;
    }
    if (int32_t* slot = dev->m_privateCap.valueSlot(type)) {
        *slot = record.lValue;
    }
    return true;
}

bool UsbDevManage::getWhiteBalanceParamInfo(UsbDev* dev)
{
    if (!dev) {
        KLOG_ERROR("getWhiteBalanceParamInfo error, usbDev is nullptr");
        return false;
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    TimeUtil::SleepMs(kPrivateWaitMs);
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_READ)) {
        return false;
    }
    if (dev->m_privateCap.isSupported(1)) {
        if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, DevPrivateCap::readId(1))) {
            return false;
        }
        getPrivateParamByRoll(dev, USB_GET_PRIVATE_VALUE, 1);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, USB_PRIVATE_SELECT_END)) {
        return false;
    }
    return getPrivateParamByRoll(dev, USB_GET_PRIVATE_VALUE, 0);
}

bool UsbDevManage::setPrivateParamInfo(UsbDev* dev, int type, int value, bool bWait)
{
    if (!dev) {
        KLOG_ERROR("setPrivateParamInfo error,type:%d,value:%d,usbDev is nullptr", type, value);
        return false;
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    // Type 14 has no flag and is always sent.
    if (DevPrivateCap::flagIndex(type) >= 0 && !dev->m_privateCap.isSupported(type)) {
        return false;
    }
    const int id = DevPrivateCap::writeId(type);
    if (id < 0) {
        KLOG_ERROR("setPrivateParamInfo error, type:%d cannot be written", type);
        return false;
    }
    if (bWait) {
        TimeUtil::SleepMs(kPrivateWaitMs);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, id)) {
        return false;
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, value)) {
        return false;
    }
    if (type != 21 || value != 0) {
        if (int32_t* slot = dev->m_privateCap.valueSlot(type)) {
            *slot = value;
        }
    }
    KLOG_INFO("setPrivateParamInfo Success. iType:%d, iValue:%d", type, value);
    return true;
}

bool UsbDevManage::getAudioCap(AudioDev* dev, unsigned long command)
{
    if (!dev) {
        KLOG_ERROR("getAudioCap error,command:%d,usbDev is nullptr", static_cast<int>(command));
        return false;
    }
    const bool formats = command == USB_GET_AUDIO_CAP;
    if (formats) {
        if (dev->m_iAudioCapCount > 0) {
            return true;
        }
        std::memset(dev->m_audioCaps, 0, sizeof(dev->m_audioCaps));
    }
    if (!readConfig(dev->m_iLoginId, command, formats ? dev->m_audioCaps : nullptr,
                    sizeof(dev->m_audioCaps))) {
        return false;
    }
    if (formats) {
        int n = 0;
        while (n < USB_AUDIO_CAP_COUNT && dev->m_audioCaps[n].nChannels != 0 &&
               dev->m_audioCaps[n].nAvgBytesPerSec != 0) {
            ++n;
        }
        dev->m_iAudioCapCount = n;
    }
    return true;
}

bool UsbDevManage::setAudioParamInfo(AudioDev* dev, void* record, unsigned long command)
{
    if (!dev) {
        KLOG_ERROR("setAudioParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
        return false;
    }
    if (!record) {
        return false;
    }
    return writeConfig(dev->m_iLoginId, command, record, sizeof(UsbAudioParam));
}

// ---------------------------------------------------------------------------------------------
// Capability queries

bool UsbDevManage::isVideoParamSupported(UsbDev* dev, int width, int height, int frameRate, int streamType)
{
    if (!dev) {
        return false;
    }
    for (int i = 0; i < capCount(dev); ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (sameTypeAndSize(cap, width, height, streamType) && listsRate(cap, frameRate)) {
            return true;
        }
    }
    return false;
}

int UsbDevManage::getFrameRate(UsbDev* dev, int width, int height, int streamType)
{
    if (!dev) {
        return 0;
    }
    for (int i = 0; i < capCount(dev); ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (sameTypeAndSize(cap, width, height, streamType)) {
            return firstRate(cap);
        }
    }
    return 0;
}

std::pair<int, int> UsbDevManage::getResolution(UsbDev* dev, int frameRate, int streamType)
{
    if (!dev) {
        return {0, 0};
    }
    for (int i = 0; i < capCount(dev); ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (cap.byStreamType == static_cast<signed char>(streamType) && listsRate(cap, frameRate)) {
            return {cap.dwWidth, cap.dwHeight};
        }
    }
    return {0, 0};
}

void UsbDevManage::getVideoParamByStreamType(int& width, int& height, int& frameRate, const int& streamType,
                                             UsbDev* dev)
{
    if (!dev) {
        return;
    }
    for (int i = capCount(dev) - 1; i >= 0; --i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (cap.byStreamType == static_cast<signed char>(streamType)) {
            width = cap.dwWidth;
            height = cap.dwHeight;
            frameRate = firstRate(cap);
            return;
        }
    }
}

void UsbDevManage::getDefaultPreviewParam(int& width, int& height, int& frameRate, int& streamType,
                                          UsbDev* dev, bool /*bReserved*/)
{
    if (!dev) {
        return;
    }
    const int n = capCount(dev);
    if (n == 0) {
        width = height = frameRate = streamType = 0;
        return;
    }
    const UsbVideoCap& first = dev->m_videoCaps[0];
    width = first.dwWidth;
    height = first.dwHeight;
    frameRate = firstRate(first);
    streamType = first.byStreamType;

    const signed char mjpeg = static_cast<signed char>(USB_STREAM_MJPEG);
    int best = -1;
    int64_t bestArea = 0;
    for (int i = 0; i < n; ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (cap.byStreamType != mjpeg) {
            continue;
        }
        const int64_t area = static_cast<int64_t>(cap.dwWidth) * cap.dwHeight;
        if (best < 0 || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best < 0) {
        return;
    }
    streamType = USB_STREAM_MJPEG;
    width = dev->m_videoCaps[best].dwWidth;
    height = dev->m_videoCaps[best].dwHeight;
    bool anyRate = false;
    int lowest = 0;
    for (int i = 0; i < n; ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (cap.byStreamType != mjpeg || cap.dwWidth != width || cap.dwHeight != height) {
            continue;
        }
        for (int r = 0; r < rateCount(cap); ++r) {
            const int rate = static_cast<int32_t>(cap.llFrameRate[r] & 0xFFFFFFFF);
            if (!anyRate || rate < lowest) {
                lowest = rate;
                anyRate = true;
            }
        }
    }
    if (anyRate) {
        frameRate = lowest;
    }
}

int UsbDevManage::getPreviewType(int streamType)
{
    switch (streamType) {
    case USB_STREAM_H264:
        return USB_STREAM_PS_H264;
    case USB_STREAM_YUY2:
        return USB_STREAM_PS_YUY2;
    case USB_STREAM_NV12:
        return USB_STREAM_PS_NV12;
    default:
        return USB_STREAM_PS_MJPEG;
    }
}

bool UsbDevManage::getFrameRates(UsbDev* dev, int width, int height, int streamType,
                                 std::vector<int64_t>& rates)
{
    if (!dev) {
        return false;
    }
    for (int i = 0; i < capCount(dev); ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (sameTypeAndSize(cap, width, height, streamType)) {
            rates.assign(cap.llFrameRate, cap.llFrameRate + rateCount(cap));
            return true;
        }
    }
    return false;
}

bool UsbDevManage::getResolutions(UsbDev* dev, int frameRate, int streamType,
                                  std::vector<std::pair<int, int>>& sizes)
{
    if (!dev) {
        return false;
    }
    bool any = false;
    for (int i = 0; i < capCount(dev); ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (cap.byStreamType == static_cast<signed char>(streamType) && listsRate(cap, frameRate)) {
            sizes.emplace_back(cap.dwWidth, cap.dwHeight);
            any = true;
        }
    }
    return any;
}

bool UsbDevManage::getStreamTypes(UsbDev* dev, int width, int height, int frameRate, std::vector<char>& types)
{
    if (!dev) {
        return false;
    }
    bool any = false;
    for (int i = 0; i < capCount(dev); ++i) {
        const UsbVideoCap& cap = dev->m_videoCaps[i];
        if (cap.dwWidth == width && cap.dwHeight == height && listsRate(cap, frameRate)) {
            types.push_back(static_cast<char>(cap.byStreamType));
            any = true;
        }
    }
    return any;
}

bool UsbDevManage::getFirstAudioParam(AudioDev* dev, UsbAudioParam& param)
{
    if (!dev || dev->m_iAudioCapCount <= 0) {
        return false;
    }
    param = dev->m_audioCaps[0];
    return true;
}

} // namespace camwise
