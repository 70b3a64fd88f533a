// Device configuration of the camera manager: reads into a record's cache blocks, writes with the
// record length the command fixes, the microphone's formats and the private parameters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/DevConfig.h"
#include "devices/DevPrivateProtocol.h"
#include "devices/UsbDevManage.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"

namespace camwise {

namespace {

// Properties getAllPropertyInfo reads, in order.
constexpr uint32_t kAllPropertyOrder[] = {USB_GET_WHITE_BALANCE, USB_GET_BRIGHTNESS, USB_GET_CONTRAST,
                                          USB_GET_SHARPNESS,     USB_GET_SATURATION, USB_GET_ZOOM,
                                          USB_GET_FOCUS,         USB_GET_EXPOSURE,   USB_GET_LOW_LIGHT,
                                          USB_GET_ROLL,          USB_GET_TILT,       USB_GET_PAN};

} // namespace

// A read lands only in the life of the record it was made for: a record retired, or taken again for
// the same device with a new login, while a read through its earlier login (or through none) was on
// its way keeps what its present life read. Otherwise a late failure would clear, or a late answer
// overwrite, the blocks the adding pass had just filled, and a count would describe a table that is
// no longer there.
template <typename Dev> bool UsbDevManage::sameLifeLocked(const Dev& dev, int32_t login)
{
    return !dev.m_bRetired && dev.m_iLoginId == login;
}

// The capability tables are read once a life: two readers may both find one empty and ask the device,
// and whichever answers second, well or not, leaves the table the first good answer filled. A failure
// arriving late must not clear a table whose count (or read mark) other threads already trust.
bool UsbDevManage::capabilityTableFilledLocked(const UsbDev& dev, unsigned long command)
{
    return command == USB_GET_VIDEO_CAP ? dev.m_iVideoCapCount > 0 : dev.m_bPropertyCapsRead;
}

uint32_t UsbDevManage::writeRecordLength(unsigned long command)
{
    return camwise::writeRecordLength(command);
}

bool UsbDevManage::getParamInfo(UsbDev* dev, unsigned long command)
{
    KGUARD_NOT_NULL(dev, false, "getParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
    // The cache block the read lands in (a value block is cleared when the read fails, a capability
    // table is kept); other commands are read without one. The SDK fills a local copy, so the record is
    // written only under its lock.
    uint32_t length = 0;
    const int propertyIndex = UsbDev::propertyIndex(static_cast<uint32_t>(command));
    switch (command) {
    case USB_GET_VIDEO_CAP:
        if (dev->videoCapCount() > 0) {
            return true;
        }
        length = sizeof(dev->m_videoCaps);
        break;
    case USB_GET_PROPERTY_CAP:
        if (dev->propertyCapsRead()) {
            return true;
        }
        length = sizeof(dev->m_propertyCaps);
        break;
    case USB_GET_VIDEO_PARAM:
        length = sizeof(dev->m_videoParam);
        break;
    default:
        if (propertyIndex >= 0 && command == UsbDev::kPropertyReadCommands[propertyIndex]) {
            length = sizeof(tagUSB_VIDEO_PROPERTY);
        }
        break;
    }
    std::vector<uint8_t> block(length, 0);
    const int32_t login = dev->loginId();
    const bool ok = readDevConfig(login, command, length ? block.data() : nullptr, length);
    const bool table = command == USB_GET_VIDEO_CAP || command == USB_GET_PROPERTY_CAP;
    if (length) {
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        if (!sameLifeLocked(*dev, login)) {
            return false;
        }
        if (table && capabilityTableFilledLocked(*dev, command)) {
            return true;
        }
        if (table && !ok) {
            return false;
        }
        void* target = nullptr;
        switch (command) {
        case USB_GET_VIDEO_CAP:
            target = dev->m_videoCaps;
            break;
        case USB_GET_PROPERTY_CAP:
            target = &dev->m_propertyCaps;
            break;
        case USB_GET_VIDEO_PARAM:
            target = &dev->m_videoParam;
            break;
        default:
            target = &dev->m_propertyValues[propertyIndex];
            break;
        }
        std::memcpy(target, block.data(), length);
        if (ok && command == USB_GET_VIDEO_CAP) {
            int n = 0;
            while (n < USB_VIDEO_CAP_COUNT && dev->m_videoCaps[n].dwFrameRateNum != 0) {
                ++n;
            }
            dev->m_iVideoCapCount = n;
        } else if (ok && command == USB_GET_PROPERTY_CAP) {
            dev->m_bPropertyCapsRead = true;
        }
    }
    if (!ok) {
        return false;
    }
    const std::string name = dev->deviceName();
    KLOG_INFO("USB_GetDeviceConfig Success,UserID:%d,DevName:%s", dev->loginId(), name.c_str());
    return true;
}

bool UsbDevManage::setParamInfo(UsbDev* dev, void* record, unsigned long command)
{
    KGUARD_NOT_NULL(dev, false, "setParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
    if (!record) {
        return false;
    }
    return writeDevConfig(dev->loginId(), command, record, writeRecordLength(command));
}

void UsbDevManage::storeVideoParam(UsbDev* dev, const UsbVideoParam& param)
{
    if (dev) {
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        dev->m_videoParam = param;
    }
}

void UsbDevManage::storePropertyValue(UsbDev* dev, uint32_t command, int32_t value)
{
    if (!dev) {
        return;
    }
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    if (tagUSB_VIDEO_PROPERTY* cached = dev->propertyValueLocked(command)) {
        cached->lValue = value;
    }
}

void UsbDevManage::storePropertyMode(UsbDev* dev, uint32_t command, uint8_t mode)
{
    if (!dev) {
        return;
    }
    std::lock_guard<std::mutex> lock(dev->m_mutex);
    if (tagUSB_VIDEO_PROPERTY* cached = dev->propertyValueLocked(command)) {
        cached->byMode = mode;
    }
}

bool UsbDevManage::getAllPropertyInfo(UsbDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "getPrivateParamByRoll error, usbDev is nullptr");
    bool ok = true;
    for (uint32_t command : kAllPropertyOrder) {
        const int entry = static_cast<int>(command - USB_GET_BRIGHTNESS) / 2;
        if (dev->propertyCap(entry).byMode == 0) {
            continue;
        }
        if (!getParamInfo(dev, command)) {
            ok = false;
        }
    }
    return ok;
}

// The private-register protocol lives beside DevPrivateCap; these keep the manager's checks and texts.
bool UsbDevManage::getPrivateParamInfo(UsbDev* dev, bool bWait)
{
    KGUARD_NOT_NULL(dev, false, "getPrivateParamInfo error, usbDev is nullptr");
    return readPrivateValues(*dev, bWait);
}

bool UsbDevManage::getPrivateParamByRoll(UsbDev* dev, int command, int type)
{
    KGUARD_NOT_NULL(dev, false, "getPrivateParamByRoll error, usbDev is nullptr");
    return readPrivateValue(*dev, command, type);
}

bool UsbDevManage::getWhiteBalanceParamInfo(UsbDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "getWhiteBalanceParamInfo error, usbDev is nullptr");
    return readWhiteBalance(*dev);
}

bool UsbDevManage::setPrivateParamInfo(UsbDev* dev, int type, int value, bool bWait)
{
    KGUARD_NOT_NULL(dev, false, "setPrivateParamInfo error,type:%d,value:%d,usbDev is nullptr", type, value);
    return writePrivateValue(*dev, type, value, bWait);
}

bool UsbDevManage::getAudioCap(AudioDev* dev, unsigned long command)
{
    KGUARD_NOT_NULL(dev, false, "getAudioCap error,command:%d,usbDev is nullptr", static_cast<int>(command));
    const bool formats = command == USB_GET_AUDIO_CAP;
    if (formats && dev->audioCapCount() > 0) {
        return true;
    }
    AudioDev::AudioCaps caps{};
    const int32_t login = dev->loginId();
    const bool ok = readDevConfig(login, command, formats ? caps.data() : nullptr, sizeof(dev->m_audioCaps));
    if (formats) {
        // As with the camera's tables: the first good read of this life stays.
        std::lock_guard<std::mutex> lock(dev->m_mutex);
        if (!sameLifeLocked(*dev, login)) {
            return false;
        }
        if (dev->m_iAudioCapCount > 0) {
            return true;
        }
        if (!ok) {
            return false;
        }
        std::copy(caps.begin(), caps.end(), dev->m_audioCaps);
        int n = 0;
        while (n < USB_AUDIO_CAP_COUNT && caps[n].nChannels != 0 && caps[n].nAvgBytesPerSec != 0) {
            ++n;
        }
        dev->m_iAudioCapCount = n;
    }
    return ok;
}

bool UsbDevManage::setAudioParamInfo(AudioDev* dev, void* record, unsigned long command)
{
    KGUARD_NOT_NULL(dev, false, "setAudioParamInfo error,command:%d,usbDev is nullptr",
                    static_cast<int>(command));
    if (!record) {
        return false;
    }
    return writeDevConfig(dev->loginId(), command, record, sizeof(UsbAudioParam));
}

} // namespace camwise
