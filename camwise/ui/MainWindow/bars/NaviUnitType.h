#pragma once
// The kinds of navigation item and parameter page.
#include <QMetaType>

namespace camwise {

enum NaviUnitType : int
{
    NaviPreview = 1,
    NaviAudio = 2,
    NaviPicture = 3,
    NaviCameraControl = 4,
    NaviMaintain = 5,
    NaviTextOverlay = 6,
    NaviAI = 7,
    NaviBeauty = 8 // has no item: the navigation does not open the beauty pages
};

} // namespace camwise

Q_DECLARE_METATYPE(camwise::NaviUnitType)
