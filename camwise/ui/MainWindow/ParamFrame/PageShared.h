#pragma once
// What several pages' sources share: the two process-wide services they reach and the styles and icons
// more than one source sets. Only the pages' own sources include this header. Everything here keeps
// internal linkage, as it had in each source, so the plug-in exports no name for it.
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "settings/TextSettingDb.h"

namespace camwise {
namespace {

inline UsbDevManage* manager()
{
    return CSingleton<UsbDevManage>::Instance();
}

inline TextSettingDb* database()
{
    return CSingleton<TextSettingDb>::Instance();
}

// The narrow grey scroll bar of the camera-control page and the beauty page's skin list.
const char* const kScrollBarStyle =
    "QScrollBar{background-color:white;width:8px;}"
    "QScrollBar::handle{background-color:rgb(204,204,204);width:4px;border-radius:2px;}"
    "QScrollBar::handle:hover{background:rgb(204,204,204);}"
    "QScrollBar::add-line,QScrollBar::sub-line{border:none;}";

// The audio page's volume buttons: full volume and muted.
const char* const kVolumeIconOn = ":/webCam/images/webCam/audio_max.svg";
const char* const kVolumeIconOff = ":/webCam/images/webCam/audio_off.svg";

} // namespace
} // namespace camwise
