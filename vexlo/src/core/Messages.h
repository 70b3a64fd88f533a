#pragma once
// The two built-in message tables. Their texts make up the progress text of an upgrade and the
// status texts of the information tasks; KT_UVC_Init picks one by the configured language.
#include <string_view>

namespace vexlo {

enum MsgSlot
{
    MsgDriveWaitReboot = 12,
    MsgDriveLoaded = 13,
    MsgCameraNotFound = 14,
    MsgDriveWritten = 15,
    MsgBoardInfo = 16,
    MsgFlashWritten = 17,
    MsgUpgradeFail = 18,
    MsgUpgradeSuccess = 19,
    MsgUseTime = 20,
    MsgComWaitReboot = 21,
    MsgComLoaded = 22,
    MsgComOpenError = 23,
    MsgComWritten = 24,
    MsgComWriteError = 25,
    MsgSetting = 29,
    MsgGetting = 30,
    MsgGetInfoOk = 31,
    MsgGetError = 32,
    MsgSetInfoOk = 33,
    MsgSetError = 34,
    MsgGetNoCamera = 35,
    MsgSetNoCamera = 36,
    MsgHidWaitReboot = 38,
    MsgHidLoaded = 39,
    MsgHidOpenError = 40,
    MsgHidWriteError = 41,
    MsgHidWritten = 42,
    // The library's own refusals of an image, after the maker's slots.
    MsgImageUnreadable = 43,
    MsgImageEmpty = 44,
    MsgImageTooLarge = 45,
    // Every wait of an upgrade is bounded; each bound has its text.
    MsgDeviceTimeout = 46,
    MsgAnswerTimeout = 47,
    MsgReturnTimeout = 48,
    MsgUpgradeTimeout = 49,
    // The update drive's file system cannot read the board's answer past its cache.
    MsgDriveNoDirectRead = 50,
    // A name on the update drive that is not a regular file of the drive (a link, a FIFO, a device).
    MsgDriveFileRefused = 51,
    // The drive's mount point shows another file system than the drive's (a mount over it, a bind
    // mount of one of its folders, the bare folder of an unmounted drive).
    MsgDriveNotOwnFileSystem = 52,
};

constexpr int kMessageSlots = 53;

// The texts of one language; slots that no operation shows are empty.
struct MessageTable
{
    // Not "slots": Qt's keyword macro of that name would break a file that includes Qt's headers first.
    const char16_t* const* texts;
    std::u16string_view text(int slot) const
    {
        return slot >= 0 && slot < kMessageSlots && texts[slot] ? texts[slot] : u"";
    }
};

const MessageTable& englishMessages();
const MessageTable& chineseMessages();

// Texts that are the same in both languages.
extern const char16_t kComWriteRetry1[]; // first short write of the serial preamble
extern const char16_t kComWriteRetry2[]; // first short write of an image piece

// Label of an extension-unit selector in the information tasks' texts.
std::u16string_view selectorLabel(int selector);

} // namespace vexlo
