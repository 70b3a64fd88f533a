#pragma once
// The library's module-level state, one per process.
//
// Locking: `listLock` guards the device table, its count and the shared name buffer; an
// enumeration holds it for its whole run, an upgrade only while it copies its record. The
// enumerated flag is atomic because QueryMagic reads it while another thread enumerates. Settings,
// the message table, the back end and the named mutexes are written only by KT_UVC_Init and
// KT_UVC_Deinit, which the caller runs before and after everything else. The current updater is used
// by one upgrade at a time: an upgrade holds `updaterLock` from start to end, so KT_UVC_SetUpdateAll
// and a second upgrade wait for it. Each information task refuses a second caller while it
// runs, and its status text has its own lock so that KT_UVC_GetInfoMsg may poll it from another
// thread.
#include "Backend.h"
#include "Messages.h"
#include "NamedMutex.h"
#include "Settings.h"
#include "UpdaterBase.h"
#include "vexlo.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vexlo {

constexpr int kTableSize = 256;
constexpr size_t kNameChars = 260;
constexpr size_t kInfoMsgChars = VEXLO_INFO_MSG_CHARS;

// Status of an information task: `changed` is set whenever a new text is composed, never cleared.
struct UvcInfoMsg
{
    int changed = 0;
    char16_t text[kInfoMsgChars] = {};
};

struct InfoTask
{
    std::atomic<bool> busy{false};
    int state = 0;
    int lastComposed = -1;
    int failures = 0;
    int result = 0;
    VexloCamera* camera = nullptr;
    UvcDevInfo info{};

    mutable std::mutex msgLock;
    UvcInfoMsg msg; // guarded by msgLock

    void setText(std::u16string_view text);
    void copyText(char16_t* out) const;
};

struct Module
{
    std::mutex listLock;
    UvcDevInst table[kTableSize] = {};
    int count = 0;                        // guarded by listLock
    char16_t nameBuffer[kNameChars] = {}; // guarded by listLock
    std::atomic<bool> enumerated{false};

    // Declared before the updater, so that an updater closing its device at exit still has it.
    std::shared_ptr<DeviceBackend> backend;

    std::mutex updaterLock;
    std::unique_ptr<CUVCUpdaterBase> updater; // guarded by updaterLock
    int updateAll = 0;                        // guarded by updaterLock
    std::atomic<int> upgradingDevType{0};

    UpdaterKind configuredKind = UpdaterKind::Drive;
    Settings settings;
    const MessageTable* messages = &chineseMessages();
    NamedMutex updMutex;
    NamedMutex infoMutex;

    InfoTask getTask;
    InfoTask setTask;

    std::u16string_view msg(int slot) const { return messages->text(slot); }

    // Releases every record's camera (and closes the HID descriptor a devType 6 record holds), zeroes
    // the records and the count. Needs listLock.
    void clearTableLocked();
};

Module& module();

// The back end in use; a default Linux back end before KT_UVC_Init.
DeviceBackend& backend();

// The back end the next KT_UVC_Init installs when set (null: the Linux back end), and the bounds of
// the waits inside an upgrade. Only the test copy of the library sets them (VexloTestControl.h).
std::shared_ptr<DeviceBackend>& pendingBackend();
UpgradeLimits& upgradeLimits();

// Replaces the current updater with a new one of the kind (the updater lock is held by the caller).
void createUpdaterByKindLocked(UpdaterKind kind);

// The debug lines of the library: standard output, no status for the caller.
void debugLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace vexlo
