#include "PreviewRequest.h"

#include <cstring>

namespace camwise {

namespace {

// Press number of the rotate button to the value the camera takes; the button cycles through them.
const int32_t kRotationOfPress[] = {1, 2, 0};

} // namespace

UsbPreviewParam makePreviewParam(uint32_t previewType, uintptr_t window, uint8_t channel)
{
    UsbPreviewParam param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwPreviewType = previewType;
    param.hWnd = window;
    param.byChannel = channel;
    return param;
}

int32_t rotationOfPress(int press)
{
    if (press < 0 || press >= static_cast<int>(sizeof kRotationOfPress / sizeof kRotationOfPress[0])) {
        return -1;
    }
    return kRotationOfPress[press];
}

UsbRotateParam makeRotateParam(int press)
{
    UsbRotateParam param;
    std::memset(&param, 0, sizeof param);
    param.iRotate = rotationOfPress(press);
    return param;
}

} // namespace camwise
