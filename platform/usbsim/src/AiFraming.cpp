/*
 * Raises the picture zoom to best view's framing when best view is supported and switched on.
 */
#include "AiFraming.h"

#include <algorithm>

namespace usbsim {

void ApplyAiFraming(PictureSettings& settings, bool bestViewSupported, int32_t bestView)
{
    if (bestViewSupported && bestView == 1) {
        settings.zoom = std::max(settings.zoom, kBestViewZoom);
    }
}

} // namespace usbsim
