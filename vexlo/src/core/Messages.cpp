/*
 * Holds the two language tables of progress and status texts, and the labels of the information
 * tasks. Each table is an array of kMessageSlots text pointers indexed by MsgSlot, wrapped in a
 * MessageTable and returned by reference. A null slot reads as an empty text through
 * MessageTable::text. Two serial retry texts are the same in both languages, and selectorLabel
 * names a selector for those texts.
 */
#include "Messages.h"

namespace vexlo {
namespace {

// Position n holds the text of slot n: the first twelve are null, so the first text is
// MsgDriveWaitReboot at 12. Initializers left off at the end would be null; one too many does not
// compile.
const char16_t* const kEnglish[kMessageSlots] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    u"Find device, wait for reboot to load U-disk...",
    u"U-disk load ok，prepare to write upgrade file",
    u"Can't find camera, finish!",
    u"U-disk write finish，please wait the board to do upgrade...\r\n",
    u"Board upgrade info:",
    u"Write data to flash ok, wait for reboot",
    u"Upgrade fail",
    u"Upgrade success！\r\n",
    u"Use time",
    u"Find device, wait for reboot to load COM...",
    u"%s load ok，prepare to write upgrade file",
    u"COM open error",
    u"COM data write finish，please wait the board to do upgrade...\r\n",
    u"Write COM data error, finish!",
    nullptr,
    nullptr,
    nullptr,
    u"Setting %s",
    u"Getting %s",
    u"Get info OK",
    u"Get %s error",
    u"Set Info OK",
    u"Set %s error",
    u"Can't find camera, read error",
    u"Can't find camera, set error",
    nullptr,
    u"Find device, wait for reboot to load hid devie...",
    u"HID device load ok，prepare to write upgrade file",
    u"HID device open error",
    u"Write upgrade data error, finish!",
    u"Upgrade data write finish，please wait the board to do upgrade...\r\n",
    u"Can't read the upgrade file",
    u"The upgrade file is empty",
    u"The upgrade file is too large for the device",
    u"The update device did not show up, finish!",
    u"No answer from the board, finish!",
    u"The device did not come back after the upgrade",
    u"Upgrade timed out, finish!",
    u"The update drive cannot be read uncached, the board's answer cannot be seen, finish!",
    u"%s on the update drive is not a regular file of the drive, finish!",
    u"%s is not the root of the update drive's own file system, finish!",
};

// Kept in the same order as kEnglish, so a text added to one table must go to the same position in
// the other.
const char16_t* const kChinese[kMessageSlots] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    u"找到设备, 等待重启加载U盘...",
    u"U盘加载成功，准备写入升级文件",
    u"未检测到设备, 升级结束!",
    u"U盘写入数据完毕，请耐心等待板端执行升级功能...\r\n",
    u"板端升级信息:",
    u"写入Flash 成功，等待重启完成",
    u"升级失败",
    u"升级成功！\r\n",
    u"花费时间",
    u"找到设备, 等待重启加载虚拟串口...",
    u"串口 %s 加载成功，准备写入升级数据",
    u"串口打开失败，请检查是否被其他进程占用，关闭占用串口的进程然后重新给板端上电，重新运行升级程序进行升级",
    u"写入数据完毕，请耐心等待板端执行升级功能...\r\n",
    u"串口数据写入失败，升级结束",
    nullptr,
    nullptr,
    nullptr,
    u"正在设置 %s",
    u"正在读取 %s",
    u"读取信息完成",
    u"读取 %s 失败",
    u"设置信息完成",
    u"设置 %s 失败",
    u"未检测到摄像机，读取失败",
    u"未检测到摄像机，设置失败",
    nullptr,
    u"找到设备, 等待重启加载HID设备...",
    u"HID设备加载成功，准备写入升级文件",
    u"HID设备打开失败，请检查是否被其他进程占用",
    u"升级数据写入失败，升级结束",
    u"升级数据写入完毕，请耐心等待板端执行升级功能...\r\n",
    u"无法读取升级文件",
    u"升级文件为空",
    u"升级文件超出设备允许的大小",
    u"未检测到升级设备, 升级结束!",
    u"板端无应答, 升级结束!",
    u"升级后未检测到设备重新连接",
    u"升级超时, 升级结束!",
    u"U盘不支持无缓存读取, 无法读取板端应答, 升级结束!",
    u"U盘上的 %s 不是U盘中的普通文件, 升级结束!",
    u"%s 不是U盘自身文件系统的根目录, 升级结束!",
};

// Both have static storage duration, so the references that englishMessages and chineseMessages
// return stay valid for the whole run.
const MessageTable kEnglishTable{kEnglish};
const MessageTable kChineseTable{kChinese};

} // namespace

// These sit outside the tables, so the configured language does not change them.
const char16_t kComWriteRetry1[] = u"串口写入失败1，检测到错误, 重新升级！";
const char16_t kComWriteRetry2[] = u"串口写入失败2，检测到错误, 重新升级！";

const MessageTable& englishMessages()
{
    return kEnglishTable;
}

const MessageTable& chineseMessages()
{
    return kChineseTable;
}

// Selectors come in threes under one label (3 to 5, 6 to 8, 9 to 11, 12 to 14); 15 and 22 each
// have their own. Selector 7 gives "Product", and 2 or 16 gives "Unknown".
std::u16string_view selectorLabel(int selector)
{
    if (selector >= 3 && selector <= 5)
        return u"ManuFacture";
    if (selector >= 6 && selector <= 8)
        return u"Product";
    if (selector >= 9 && selector <= 11)
        return u"Serial";
    if (selector >= 12 && selector <= 14)
        return u"VideoIntf";
    if (selector == 15)
        return u"VidPidBcd";
    if (selector == 22)
        return u"Audio interface";
    // Every view returned points at a string literal, so it outlives any caller.
    return u"Unknown";
}

} // namespace vexlo
