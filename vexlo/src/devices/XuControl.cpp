/*
 * Sends extension unit requests to a camera with retries, and builds the fixed mode, commit,
 * reboot, identification and version requests on top of them as 11-byte commands on selector 2.
 */
#include "XuControl.h"

#include "Backend.h"
#include "Module.h"

#include <cstring>

namespace vexlo {

int XUControl(VexloCamera* camera, uint8_t selector, uint8_t* data, uint16_t length, bool set, int tries)
{
    if (!camera)
        return 0;
    // A tries value of 0 or less sends nothing and gives 0. Example: three failing tries make
    // three requests with two 200 ms pauses, none after the last.
    for (int i = 0; i < tries; ++i) {
        const XuResult r = camera->xuQuery(selector, data, length, set);
        if (r == XuResult::Ok)
            return 1;
        if (r == XuResult::NotFound)
            return 0;
        if (i + 1 < tries)
            backend().sleepMs(kXuRetryDelayMs);
    }
    return 0;
}

uintptr_t cameraCheck(const VexloCamera* camera)
{
    // Records store this NOT of the pointer beside the pointer; a record with no pDev, such as a
    // mode or HID audio record, fails isValidCamera.
    return ~reinterpret_cast<uintptr_t>(camera);
}

bool isValidCamera(const UvcDevInst* inst)
{
    return inst && inst->pDev && inst->check == cameraCheck(inst->pDev);
}

int sendCommand(VexloCamera* camera, const uint8_t* bytes, size_t n, int tries)
{
    uint8_t buf[kCommandLength] = {};
    // Bytes past 11 are cut, and a shorter command is zero-padded.
    std::memcpy(buf, bytes, n < sizeof buf ? n : sizeof buf);
    const int ok = XUControl(camera, kCommandSelector, buf, kCommandLength, true, tries);
    if (!ok)
        debugLine("XUControl error\n");
    return ok;
}

namespace {

int sendText(VexloCamera* camera, const char* text)
{
    // strlen leaves out the terminator; the zero padding supplies it for texts shorter than 11
    // bytes.
    return sendCommand(camera, reinterpret_cast<const uint8_t*>(text), std::strlen(text), 3);
}

} // namespace

int sendDriveModeRequest(VexloCamera* camera)
{
    return sendText(camera, "RESET");
}

int sendSerialModeRequest(VexloCamera* camera)
{
    return sendText(camera, "COMUPDATE");
}

int sendHidModeRequest(VexloCamera* camera)
{
    return sendText(camera, "HU");
}

int sendDfuModeRequest(VexloCamera* camera, bool wholeFlash)
{
    const uint8_t bytes[2] = {0x83, uint8_t(wholeFlash ? 0x11 : 0x00)};
    return sendCommand(camera, bytes, sizeof bytes, 3);
}

int sendCommitRequest(VexloCamera* camera)
{
    const uint8_t bytes[1] = {0xA0};
    return sendCommand(camera, bytes, sizeof bytes, 3);
}

int sendRebootRequest(VexloCamera* camera)
{
    const uint8_t bytes[2] = {0xAA, 0x02};
    return sendCommand(camera, bytes, sizeof bytes, 3);
}

bool identifyCamera(VexloCamera* camera)
{
    uint8_t buf[kCommandLength] = {0x55};
    if (!XUControl(camera, kCommandSelector, buf, kCommandLength, true, 2))
        return false;
    backend().sleepMs(5);
    // Clearing the buffer before the read keeps the bytes just sent from being taken as the
    // answer.
    std::memset(buf, 0, sizeof buf);
    if (!XUControl(camera, kCommandSelector, buf, kCommandLength, false, 2))
        return false;
    // 8 bytes are compared, so each 7-character name must be followed by a zero byte.
    return std::memcmp(buf, "Korvath", 8) == 0 || std::memcmp(buf, "Uvc-Cam", 8) == 0;
}

UvcFwVersion requestFirmwareVersion(VexloCamera* camera)
{
    if (!sendText(camera, "VERSI"))
        return 0;
    uint8_t buf[kCommandLength] = {};
    if (!XUControl(camera, kCommandSelector, buf, kCommandLength, false, 1))
        return 0;
    const uint32_t word =
        uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
    const bool tailZero = buf[4] == 0 && buf[5] == 0 && buf[6] == 0 && buf[7] == 0;
    // Bytes 0-3 form a little-endian word, bytes 4-7 must be zero, and the word must exceed 4096.
    // Example: 01 20 00 00 gives 0x2001, which is 8193 and is kept.
    return tailZero && word > 4096 ? word : 0;
}

} // namespace vexlo
