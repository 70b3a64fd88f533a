/*
 * Reads the INI settings into a Settings record that starts with every default. Each key goes
 * through one of two local helpers, text or number, which check the value and add a refusal line
 * to errors instead of failing. An empty path gives the defaults without reading any file, and a
 * load error is noted once while the defaults stay.
 */
#include "Settings.h"

#include "IniFile.h"
#include "Text.h"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace vexlo {
namespace {

constexpr size_t kTextBuffer = 60;
constexpr size_t kUpdateTypeBuffer = 15;

} // namespace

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
    Settings s;
    std::string fileError;
    const IniFile ini = iniPath.empty() ? IniFile() : IniFile::load(iniPath, &fileError);
    if (!fileError.empty())
        s.errors.push_back(iniPath + ": " + fileError + ", defaults used");
    const auto refuse = [&](const char16_t* section, const char16_t* key, const char* why) {
        s.errors.push_back("[" + toUtf8(section) + "] " + toUtf8(key) + ": " + why + ", default kept");
    };
    const auto text = [&](const char16_t* section, const char16_t* key, std::u16string& field,
                          size_t buffer) {
        if (ini.malformed(section, key))
            refuse(section, key, "not valid text");
        // getString still runs after a malformed-text refusal, with the field's current value
        // passed as its fallback.
        field = ini.getString(section, key, field, buffer);
    };
    const auto number = [&](const char16_t* section, const char16_t* key, auto& field, int64_t min,
                            int64_t max) {
        if (ini.malformed(section, key)) {
            refuse(section, key, "not valid text");
            return;
        }
        const std::optional<int64_t> v = ini.getNumber(section, key);
        // An empty optional keeps the default and adds no message.
        if (!v)
            return;
        if (*v < min || *v > max) {
            refuse(section, key,
                   ("out of range " + std::to_string(min) + " to " + std::to_string(max)).c_str());
            return;
        }
        // The checked int64 is cast to the field's own type: int fields are limited to the int32
        // range, and the uint32_t addresses to 0 through kFlashEnd - 1, so no value wraps.
        field = std::remove_reference_t<decltype(field)>(*v);
    };

    text(u"Update", u"UpdateType", s.updateType, kUpdateTypeBuffer);
    text(u"HardId", u"UVC", s.uvcId, kTextBuffer);
    // The hardware ids are cut a second time, after the 60-character read: a 40-character id keeps
    // its first 31 characters.
    s.uvcId = s.uvcId.substr(0, kHardIdChars);
    text(u"HardId", u"Storage", s.storageId, kTextBuffer);
    s.storageId = s.storageId.substr(0, kHardIdChars);
    text(u"HidForUpdate", u"UsbId", s.hidUsbId, kTextBuffer);
    text(u"HidForUpdate", u"DeviceShow", s.hidDeviceShow, kTextBuffer);
    number(u"HidForUpdate", u"ReportId", s.hidReportId, 0, kMaxHidReportId);
    number(u"HidForUpdate", u"ReportSize", s.hidReportSize, 1, kMaxHidReportSize);
    number(u"HidForUpdate", u"Priority", s.hidPriority, INT32_MIN, INT32_MAX);
    text(u"CdcForUpdate", u"UsbId", s.cdcUsbId, kTextBuffer);
    text(u"CdcForUpdate", u"DeviceShow", s.cdcDeviceShow, kTextBuffer);
    number(u"CdcForUpdate", u"Priority", s.cdcPriority, INT32_MIN, INT32_MAX);
    text(u"Language", u"lang", s.lang, kTextBuffer);
    number(u"FlashAddr", u"UpdateFlagAddr", s.updateFlagAddr, 0, kFlashEnd - 1);
    number(u"FlashAddr", u"ImgAddr", s.imgAddr, 0, kFlashEnd - 1);
    number(u"FlashAddr", u"ParaAddr", s.paraAddr, 0, kFlashEnd - 1);
    // The range starts at 1, so a wait of 0 ms is refused and the default stays.
    number(u"Update", u"ComWaitBeforeWrite", s.comWaitBeforeWrite, 1, kMaxWaitBeforeWriteMs);
    number(u"Update", u"HidWaitBeforeWrite", s.hidWaitBeforeWrite, 1, kMaxWaitBeforeWriteMs);
    return s;
}

} // namespace vexlo
