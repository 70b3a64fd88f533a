// Device configuration of the camera manager: reads into a record's cache blocks, writes with the
// record length the command fixes, the microphone's formats and the private parameters.
#include <cstring>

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

uint32_t UsbDevManage::writeRecordLength(unsigned long command)
{
    return camwise::writeRecordLength(command);
}

bool UsbDevManage::getParamInfo(UsbDev* dev, unsigned long command)
{
    KGUARD_NOT_NULL(dev, false, "getParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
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
    if (!readDevConfig(dev->m_iLoginId, command, block, length)) {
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
    KGUARD_NOT_NULL(dev, false, "setParamInfo error,command:%d,usbDev is nullptr", static_cast<int>(command));
    if (!record) {
        return false;
    }
    return writeDevConfig(dev->m_iLoginId, command, record, writeRecordLength(command));
}

bool UsbDevManage::getAllPropertyInfo(UsbDev* dev)
{
    KGUARD_NOT_NULL(dev, false, "getPrivateParamByRoll error, usbDev is nullptr");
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
    if (formats) {
        if (dev->m_iAudioCapCount > 0) {
            return true;
        }
        std::memset(dev->m_audioCaps, 0, sizeof(dev->m_audioCaps));
    }
    if (!readDevConfig(dev->m_iLoginId, command, formats ? dev->m_audioCaps : nullptr,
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
    KGUARD_NOT_NULL(dev, false, "setAudioParamInfo error,command:%d,usbDev is nullptr",
                    static_cast<int>(command));
    if (!record) {
        return false;
    }
    return writeDevConfig(dev->m_iLoginId, command, record, sizeof(UsbAudioParam));
}

} // namespace camwise
