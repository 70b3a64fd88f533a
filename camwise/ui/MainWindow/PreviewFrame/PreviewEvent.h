#pragma once
// What the preview area tells the pages: the managers' device events passed on, and its own preview
// events. Pages implement CPreviewObserver; the area calls them synchronously on the raising thread
// (a device-refresh thread, the audio library's callback thread or the GUI thread), so a page moves
// its reaction to the GUI thread itself.
#include <cstdint>

#include "basalt/IBaseObserver.h"

namespace camwise {

struct PreviewEvent
{
    enum Code : int32_t
    {
        CameraAdded = 1,
        CameraRemoved = 2,
        MicrophoneAdded = 3,
        MicrophoneRemoved = 4,
        PreviewStarted = 5,
        PreviewStartFailed = 6,
        PreviewStopped = 7, // also when the current window's camera was removed
        PreviewStopFailed = 8,
        PlayDevicesChanged = 13
    };

    int32_t code;
};

class CPreviewObserver : public basalt::IBaseObserver
{
public:
    virtual void notify(PreviewEvent& event) = 0;
};

} // namespace camwise
