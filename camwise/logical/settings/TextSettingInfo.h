#pragma once
// One row of TextSettingTable: the watermark and on-screen-text settings of one preview window.
#include <QString>

namespace camwise {

struct TextSettingInfo
{
    int ID = 1; // preview window 1 to 4
    bool WaterMask = false;
    bool TextOverLay = false;
    QString Text;
};

} // namespace camwise
