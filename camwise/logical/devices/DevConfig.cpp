/*
 * Wraps the SDK's configuration get and set calls: each helper zeroes both descriptors, fills only
 * the side it uses, and logs a failure with the SDK's last error. writeRecordLength gives the
 * input length that writers such as the private protocol pass to writeDevConfig.
 */
#include "devices/DevConfig.h"

#include <cstring>

#include "keelson/Log.h"
#include "sdk/TrellisCall.h"

namespace camwise {

// Both descriptors start zeroed, so with a null buffer the output side stays empty and the SDK
// gets nowhere to write; length is only used when a buffer is given.
bool readDevConfig(int loginId, unsigned long command, void* buffer, uint32_t length, const int* privateType)
{
    UsbConfigInputInfo input;
    UsbConfigOutputInfo output;
    std::memset(&input, 0, sizeof(input));
    std::memset(&output, 0, sizeof(output));
    if (buffer) {
        output.lpOutBuffer = buffer;
        output.dwOutBufferSize = length;
    }
    if (trellisCall()->usbGetDeviceConfig(loginId, static_cast<int>(command), &input, &output)) {
        return true;
    }
    // The last error is read right after the failed call, before any other SDK call. When a
    // private type is given, it replaces the command in the log, so a failed private read names
    // its type.
    const int error = trellisCall()->usbGetLastError();
    if (privateType) {
        KLOG_ERROR("USB_GetDeviceConfig Failed,PrivateType:%d,errorCode:%d", *privateType, error);
    } else {
        KLOG_ERROR("USB_GetDeviceConfig Failed,command:%d,errorCode:%d", static_cast<int>(command), error);
    }
    return false;
}

bool writeDevConfig(int loginId, unsigned long command, void* record, uint32_t length)
{
    UsbConfigInputInfo input;
    UsbConfigOutputInfo output;
    std::memset(&input, 0, sizeof(input));
    std::memset(&output, 0, sizeof(output));
    // A zero length leaves the input descriptor empty even when record is non-null, which is what
    // a command unknown to writeRecordLength ends up sending.
    if (length > 0) {
        input.lpInBuffer = record;
        input.dwInBufferSize = length;
    }
    if (!trellisCall()->usbSetDeviceConfig(loginId, static_cast<int>(command), &input, &output)) {
        KLOG_ERROR("USB_SetDeviceConfig Failed, Command:%d,ErrorCode:%d", static_cast<int>(command),
                   trellisCall()->usbGetLastError());
        return false;
    }
    return true;
}

// Maps each set command to its record size; the scalar settings, from brightness to microphone
// volume, all share the video-property record size.
uint32_t writeRecordLength(unsigned long command)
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

} // namespace camwise
