/*
 * Fills Settings from the configuration. Each field starts at its member default, and loadSettings
 * replaces it with the INI value when the key exists. An empty path reads nothing and leaves every
 * default in place.
 */
#include "Settings.h"

#include "IniFile.h"
#include "Text.h"

namespace vexlo {
namespace {

// Text values are cut the way a 60-character buffer would cut them, to 59 characters; UpdateType
// is cut to 14.
constexpr size_t kTextBuffer = 60;
constexpr size_t kUpdateTypeBuffer = 15;

} // namespace

// Names compare without case. Any other name, including an empty one, selects the drive updater.
UpdaterKind updaterKindFromName(std::u16string_view name)
{
    if (equalsNoCase(name, u"Com"))
        return UpdaterKind::Serial;
    if (equalsNoCase(name, u"DFU"))
        return UpdaterKind::Dfu;
    if (equalsNoCase(name, u"Hid"))
        return UpdaterKind::Hid;
    return UpdaterKind::Drive;
}

Settings loadSettings(const std::string& iniPath)
{
    const IniFile ini = iniPath.empty() ? IniFile() : IniFile::load(iniPath);
    Settings s;
    const auto text = [&](const char16_t* section, const char16_t* key, const std::u16string& def) {
        return ini.getString(section, key, def, kTextBuffer);
    };
    s.updateType = ini.getString(u"Update", u"UpdateType", s.updateType, kUpdateTypeBuffer);
    // Hardware ids are cut a second time, to kHardIdChars.
    s.uvcId = text(u"HardId", u"UVC", s.uvcId).substr(0, kHardIdChars);
    s.storageId = text(u"HardId", u"Storage", s.storageId).substr(0, kHardIdChars);
    s.hidUsbId = text(u"HidForUpdate", u"UsbId", s.hidUsbId);
    s.hidDeviceShow = text(u"HidForUpdate", u"DeviceShow", s.hidDeviceShow);
    s.hidReportId = ini.getInt(u"HidForUpdate", u"ReportId", s.hidReportId);
    s.hidReportSize = ini.getInt(u"HidForUpdate", u"ReportSize", s.hidReportSize);
    s.hidPriority = ini.getInt(u"HidForUpdate", u"Priority", s.hidPriority);
    s.cdcUsbId = text(u"CdcForUpdate", u"UsbId", s.cdcUsbId);
    s.cdcDeviceShow = text(u"CdcForUpdate", u"DeviceShow", s.cdcDeviceShow);
    s.cdcPriority = ini.getInt(u"CdcForUpdate", u"Priority", s.cdcPriority);
    s.lang = text(u"Language", u"lang", s.lang);
    // Each address is read as an int, with its default passed in as an int, and is then stored as
    // uint32_t.
    s.updateFlagAddr = uint32_t(ini.getInt(u"FlashAddr", u"UpdateFlagAddr", int(s.updateFlagAddr)));
    s.imgAddr = uint32_t(ini.getInt(u"FlashAddr", u"ImgAddr", int(s.imgAddr)));
    s.paraAddr = uint32_t(ini.getInt(u"FlashAddr", u"ParaAddr", int(s.paraAddr)));
    s.comWaitBeforeWrite = ini.getInt(u"Update", u"ComWaitBeforeWrite", s.comWaitBeforeWrite);
    s.hidWaitBeforeWrite = ini.getInt(u"Update", u"HidWaitBeforeWrite", s.hidWaitBeforeWrite);
    return s;
}

} // namespace vexlo
