#include "devices/DevPrivateProtocol.h"

#include <cstring>

#include "devices/DevConfig.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"

namespace camwise {

namespace {

constexpr int kPrivateWaitMs = 1000;

// Private types in the order the read protocol reads them.
constexpr int kPrivateReadOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 1, 12, 13, 17, 16, 18, 19, 21, 22, 23, 24};

bool writePrivate(const UsbDev& dev, unsigned long command, int32_t value)
{
    UsbPrivateParam record;
    std::memset(&record, 0, sizeof(record));
    record.lValue = value;
    return writeDevConfig(dev.m_iLoginId, command, &record, writeRecordLength(command));
}

} // namespace

bool readPrivateValues(UsbDev& dev, bool wait)
{
    if (!dev.m_privateCap.bHasPrivateCap) {
        return false;
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    if (wait) {
        TimeUtil::SleepMs(kPrivateWaitMs);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_READ)) {
        return false;
    }
    for (int type : kPrivateReadOrder) {
        if (!dev.m_privateCap.isSupported(type)) {
            continue;
        }
        if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, DevPrivateCap::readId(type))) {
            return false;
        }
        readPrivateValue(dev, USB_GET_PRIVATE_VALUE, type);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, USB_PRIVATE_SELECT_END)) {
        return false;
    }
    return readPrivateValue(dev, USB_GET_PRIVATE_VALUE, 0);
}

bool readPrivateValue(UsbDev& dev, int command, int type)
{
    UsbPrivateParam record;
    std::memset(&record, 0, sizeof(record));
    if (!readDevConfig(dev.m_iLoginId, static_cast<unsigned long>(command), &record, sizeof(record), &type)) {
        return false;
    }
    if (int32_t* slot = dev.m_privateCap.valueSlot(type)) {
        *slot = record.lValue;
    }
    return true;
}

bool readWhiteBalance(UsbDev& dev)
{
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    TimeUtil::SleepMs(kPrivateWaitMs);
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_READ)) {
        return false;
    }
    if (dev.m_privateCap.isSupported(1)) {
        if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, DevPrivateCap::readId(1))) {
            return false;
        }
        readPrivateValue(dev, USB_GET_PRIVATE_VALUE, 1);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, USB_PRIVATE_SELECT_END)) {
        return false;
    }
    return readPrivateValue(dev, USB_GET_PRIVATE_VALUE, 0);
}

bool writePrivateValue(UsbDev& dev, int type, int value, bool wait)
{
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    // Type 14 has no flag and is always sent.
    if (DevPrivateCap::flagIndex(type) >= 0 && !dev.m_privateCap.isSupported(type)) {
        return false;
    }
    const int id = DevPrivateCap::writeId(type);
    if (id < 0) {
        KLOG_ERROR("setPrivateParamInfo error, type:%d cannot be written", type);
        return false;
    }
    if (wait) {
        TimeUtil::SleepMs(kPrivateWaitMs);
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, id)) {
        return false;
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, value)) {
        return false;
    }
    if (type != 21 || value != 0) {
        if (int32_t* slot = dev.m_privateCap.valueSlot(type)) {
            *slot = value;
        }
    }
    KLOG_INFO("setPrivateParamInfo Success. iType:%d, iValue:%d", type, value);
    return true;
}

} // namespace camwise
