#pragma once
// Device events of the camera and audio-device managers.
#include <cstdint>

#include "basalt/IBaseObserver.h"

namespace camwise {

class CDevManageObserver : public basalt::IBaseObserver
{
public:
    struct Param
    {
        int32_t code;
        int32_t value;
    };

    // Event codes.
    enum Code : int32_t
    {
        CameraAdded = 1,        // value 0
        CameraRemoved = 2,      // value: the window the camera was shown in, 0 when none
        MicrophoneAdded = 3,    // value 0
        MicrophoneRemoved = 4,  // value 0
        PlayDevicesChanged = 13 // value 0
    };

    virtual void notify(Param& param) = 0;
};

} // namespace camwise
