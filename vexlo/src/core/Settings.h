#pragma once
// The library's configuration, read once by KT_UVC_Init from the caller's INI file. Every key has a
// default, so a missing file is a valid configuration.
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

// The order is the updater kind number the library keeps beside the current updater.
enum class UpdaterKind
{
    Serial = 0,
    Drive = 1,
    Dfu = 2,
    Hid = 3,
};

// "Com", "DFU", "Hid" without case; any other text is the drive updater.
UpdaterKind updaterKindFromName(std::u16string_view name);

// Characters a hardware id keeps when it is handed to an updater (its field holds 32).
constexpr size_t kHardIdChars = 31;

// The ranges a configured number must be in; a value outside keeps the key's default.
constexpr int kMaxHidReportSize = 4096;      // a report is the id byte and at most this many bytes
constexpr int kMaxHidReportId = 255;         // 0: the device numbers no reports
constexpr int kMaxWaitBeforeWriteMs = 60000; // the update device has long booted by then
// The 24-bit sizes of the update frames leave the board a flash of 16 MiB; every address is in it.
constexpr uint32_t kFlashEnd = 0x1000000;

struct Settings
{
    std::u16string updateType = u"UDisk";
    int comWaitBeforeWrite = 3000; // ms
    int hidWaitBeforeWrite = 1500; // ms
    std::u16string uvcId = u"USB\\VID_2E5A&PID_E802";
    std::u16string storageId = u"USB\\VID_0EFF&PID_0666";
    std::u16string hidUsbId = u"USB\\VID_0EFF&PID_FFFF";
    std::u16string hidDeviceShow = u"Audio update device";
    int hidReportId = 0;
    int hidReportSize = 4096;
    int hidPriority = 1;
    std::u16string cdcUsbId = u"USB\\VID_0EFF&PID_AAAA";
    std::u16string cdcDeviceShow = u"Audio update device";
    int cdcPriority = 2;
    std::u16string lang = u"cn";
    uint32_t updateFlagAddr = 0xC0000;
    uint32_t imgAddr = 0xD0000;
    uint32_t paraAddr = 0xF0000;

    // One line per refused value or file, naming the key: the library logs them at KT_UVC_Init.
    std::vector<std::string> errors;

    // "en" exactly; every other value (also "EN") selects Chinese.
    bool english() const { return lang == u"en"; }
};

// A null path, a missing or an unreadable file give the defaults. Text values are cut as reads into
// buffers of 60 characters (15 for UpdateType); the hardware ids to kHardIdChars. A value that is no
// well-formed text, or a number outside its range, is refused: the key keeps its default and the
// refusal is added to `errors`; the rest of the file is still read.
Settings loadSettings(const std::string& iniPath);

} // namespace vexlo
