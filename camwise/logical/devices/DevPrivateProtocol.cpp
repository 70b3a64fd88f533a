/*
 * Runs the camera's private-register sessions. Each session first sets the idle mode, then either
 * opens a read session that selects and reads each supported register, or selects one register and
 * writes its value. Reads are stored into the record's DevPrivateCap under the record lock, and
 * the support flags decide which types are touched. Each step needs the previous write to succeed,
 * so a failed write ends the session at once.
 */
#include "devices/DevPrivateProtocol.h"

#include <cstring>

#include "devices/DevConfig.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"

namespace camwise {

namespace {

constexpr int kPrivateWaitMs = 1000;

// Private types in the order the read protocol reads them.
constexpr PrivateType kPrivateReadOrder[] = {PrivateType::PictureMode,
                                             PrivateType::Wdr,
                                             PrivateType::Mirror,
                                             PrivateType::Type5,
                                             PrivateType::NoiseSuppress,
                                             PrivateType::ColorGamut,
                                             PrivateType::FaceExposure,
                                             PrivateType::Type9,
                                             PrivateType::WhiteBalance,
                                             PrivateType::AntiFlicker,
                                             PrivateType::FocusSensitivity,
                                             PrivateType::NoiseReduction,
                                             PrivateType::PickupPattern,
                                             PrivateType::BestView,
                                             PrivateType::SpeakerFollow,
                                             PrivateType::BestViewLevel,
                                             PrivateType::SpeakerFollowLevel,
                                             PrivateType::DeviceKind,
                                             PrivateType::FaceExposureZoom};

// Sends one 32-bit value as a private record; its length comes from writeRecordLength, so mode and
// value commands send the size that table lists for them.
bool writePrivate(const UsbDev& dev, unsigned long command, int32_t value)
{
    UsbPrivateParam record;
    std::memset(&record, 0, sizeof(record));
    record.lValue = value;
    return writeDevConfig(dev.loginId(), command, &record, writeRecordLength(command));
}

} // namespace

bool readPrivateValues(UsbDev& dev, bool wait)
{
    // A camera whose capability field enabled no type gets no session at all, not even the idle
    // mode.
    if (!dev.privateCap().bHasPrivateCap) {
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
    // privateCap() returns a locked copy, so each type's support is read afresh. The 3042
    // selection must come before each 3041 read, because the read returns the register selected
    // last.
    for (PrivateType type : kPrivateReadOrder) {
        if (!dev.privateCap().isSupported(type)) {
            continue;
        }
        if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, DevPrivateCap::readId(toInt(type)))) {
            return false;
        }
        (void)readPrivateValue(dev, USB_GET_PRIVATE_VALUE, toInt(type)); // a failed read keeps its slot
    }
    // Selecting the end marker and reading once more closes the session; type 0 has no slot, so
    // that last read only reports success.
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, USB_PRIVATE_SELECT_END)) {
        return false;
    }
    return readPrivateValue(dev, USB_GET_PRIVATE_VALUE, toInt(PrivateType::None));
}

bool readPrivateValue(UsbDev& dev, int command, int type)
{
    UsbPrivateParam record;
    std::memset(&record, 0, sizeof(record));
    // dev.loginId() takes the record lock, so this call runs before the lock below is taken; a
    // retired record gives login -1.
    if (!readDevConfig(dev.loginId(), static_cast<unsigned long>(command), &record, sizeof(record), &type)) {
        return false;
    }
    // The lock is held only for the store, not during the SDK call. A type without a slot, such as
    // 0 or 10, still returns true.
    std::lock_guard<std::mutex> lock(dev.m_mutex);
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
    // Unlike readPrivateValues, this session always pauses and does not check bHasPrivateCap; an
    // unsupported white balance still opens and closes a session.
    TimeUtil::SleepMs(kPrivateWaitMs);
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_READ)) {
        return false;
    }
    const int whiteBalance = toInt(PrivateType::WhiteBalance);
    if (dev.privateCap().isSupported(whiteBalance)) {
        if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, DevPrivateCap::readId(whiteBalance))) {
            return false;
        }
        (void)readPrivateValue(dev, USB_GET_PRIVATE_VALUE, whiteBalance); // a failed read keeps its slot
    }
    if (!writePrivate(dev, USB_SET_PRIVATE_VALUE, USB_PRIVATE_SELECT_END)) {
        return false;
    }
    return readPrivateValue(dev, USB_GET_PRIVATE_VALUE, toInt(PrivateType::None));
}

bool writePrivateValue(UsbDev& dev, int type, int value, bool wait)
{
    // Idle is sent before the support check, so an unsupported type costs one idle write and then
    // returns false.
    if (!writePrivate(dev, USB_SET_PRIVATE_MODE, USB_PRIVATE_MODE_IDLE)) {
        return false;
    }
    // The update mode has no flag and is always sent.
    if (DevPrivateCap::flagIndex(type) >= 0 && !dev.privateCap().isSupported(type)) {
        return false;
    }
    // Type 23 and types outside 1..24 have no write id and stop here with a log line.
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
    // The slot follows the written value: writing 3 to type 21 stores 3, but writing 0 to it keeps
    // the previous value. Types without a slot store nothing.
    if (type != toInt(PrivateType::BestViewLevel) || value != 0) {
        std::lock_guard<std::mutex> lock(dev.m_mutex);
        if (int32_t* slot = dev.m_privateCap.valueSlot(type)) {
            *slot = value;
        }
    }
    KLOG_INFO("setPrivateParamInfo Success. iType:%d, iValue:%d", type, value);
    return true;
}

} // namespace camwise
