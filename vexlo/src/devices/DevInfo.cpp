/*
 * Reads and writes a camera's identity record over its extension unit, one selector per step.
 * getDevInfo and setDevInfo each claim a module-level InfoTask with BusyGuard and pin the camera
 * with CameraRef. Each then loops a step function with a sleep until the state reaches kDone or
 * kFinished; every step advances the state or counts a failure, and composes the status text that
 * other threads poll. Selectors 3 to 14 hold four text groups of three ten-byte chunks, selector
 * 15 holds vid, pid and bcd, and selector 22 holds the audio name.
 */
#include "DevInfo.h"

#include "Module.h"
#include "Text.h"
#include "XuControl.h"

#include <cstring>

namespace vexlo {
namespace {

// States 3 to 15 are the selector being requested; states 16 to 19 are the end states that follow
// them.
constexpr int kFirstSelector = 3;
constexpr int kVidPidBcd = 15;
constexpr int kDone = 16;
constexpr int kCommitted = 17;
constexpr int kFinished = 18;
constexpr int kFailed = 19;
constexpr uint8_t kAudioSelector = 22;
constexpr uint16_t kAudioLength = 32;
constexpr int kTextChars = 30; // ten characters in each of the three selectors of a group
constexpr int kGetTickMs = 8;
constexpr int kSetTickMs = 5;

// The four text groups of selectors 3 to 14, in selector order.
VexloChar* groupField(UvcDevInfo& info, int group)
{
    VexloChar* const fields[] = {info.manuFacture, info.product, info.serial, info.videoIntf};
    return fields[group];
}

uint32_t& groupValid(UvcDevInfo& info, int group)
{
    uint32_t* const flags[] = {&info.manuFactureValid, &info.productValid, &info.serialValid,
                               &info.videoIntfValid};
    return *flags[group];
}

int nextGroup(int selector)
{
    // Jumps to the first selector of the next group: selector 7 gives 3 + (1 + 1) * 3 = 9, and any
    // selector from 12 to 14 gives 15, the vid/pid/bcd selector.
    return kFirstSelector + ((selector - kFirstSelector) / 3 + 1) * 3;
}

// RAII guard that keeps a second caller out of a task that holds module-level state.
class BusyGuard
{
public:
    // Only the caller whose exchange saw false owns the flag, and only that guard clears it, so a
    // refused second caller leaves the running task's flag set.
    explicit BusyGuard(std::atomic<bool>& flag) : m_flag(flag), m_owned(!flag.exchange(true)) {}
    ~BusyGuard()
    {
        if (m_owned)
            m_flag = false;
    }
    bool owned() const { return m_owned; }

private:
    std::atomic<bool>& m_flag;
    bool m_owned;
};

void compose(InfoTask& task, int slot, std::u16string_view label)
{
    task.setText(format(module().msg(slot), {label}));
}

void getStep(InfoTask& task)
{
    // States past kVidPidBcd send no request; for them the step only composes the text.
    if (task.state <= kVidPidBcd) {
        uint8_t buf[kCommandLength] = {};
        const int selector = task.state;
        if (XUControl(task.camera, uint8_t(selector), buf, kCommandLength, false, 1)) {
            int next;
            if (selector == kVidPidBcd) {
                task.info.vid = uint32_t(buf[0] | buf[1] << 8);
                task.info.pid = uint32_t(buf[2] | buf[3] << 8);
                task.info.bcd = uint32_t(buf[4] | buf[5] << 8);
                task.info.vidPidBcdValid = 1;
                next = kDone;
            } else {
                const int group = (selector - kFirstSelector) / 3;
                const int place = (selector - kFirstSelector) % 3;
                VexloChar* field = groupField(task.info, group);
                bool ended = false;
                for (int i = 0; i < 10; ++i) {
                    // Chunk place p fills characters p*10 to p*10+9 of the group's field, and a
                    // zero byte anywhere in it ends the group after this chunk.
                    field[place * 10 + i] = VexloChar(buf[i]);
                    ended = ended || buf[i] == 0;
                }
                groupValid(task.info, group) = 1;
                next = ended ? nextGroup(selector) : selector + 1;
            }
            task.state = next;
            task.failures = 0;
            if (task.state == kDone)
                task.result = 1;
        } else if (++task.failures >= 3) {
            task.state = kFailed;
        }
    }
    // The text is composed only when the state has changed since the last step, so retries of one
    // selector do not rewrite it.
    if (task.state == task.lastComposed)
        return;
    if (task.state >= 2 && task.state <= kVidPidBcd) {
        compose(task, MsgGetting, selectorLabel(task.state));
    } else if (task.state == kDone) {
        uint8_t audio[kAudioLength] = {};
        // The audio request is made once, in the step that reaches kDone; it affects only
        // audioIntf and the text, because result is already 1.
        if (XUControl(task.camera, kAudioSelector, audio, kAudioLength, false, 1)) {
            // A camera without an audio interface answers with its vendor name.
            if (std::memcmp(audio, "Korvath", 8) != 0) {
                for (int i = 0; i < kAudioLength; ++i)
                    task.info.audioIntf[i] = VexloChar(audio[i]);
                task.info.audioIntfValid = 1;
            }
            compose(task, MsgGetInfoOk, {});
        } else {
            compose(task, MsgGetError, selectorLabel(kAudioSelector));
        }
    } else if (task.state == kFailed) {
        // lastComposed still holds the selector that failed, since its retries composed nothing
        // new.
        compose(task, MsgGetError, selectorLabel(task.lastComposed));
    }
    task.lastComposed = task.state;
}

// A skipped selector sends nothing, but the step still composes the text of the state it moved to,
// so that a record without vid still ends with "Set Info OK".
void setStep(InfoTask& task)
{
    if (task.state <= kVidPidBcd) {
        const int selector = task.state;
        uint8_t buf[kCommandLength] = {};
        int next = kDone;
        bool skip = false;
        if (selector == kVidPidBcd) {
            skip = task.info.vid == 0;
            const uint32_t words[3] = {task.info.vid, task.info.pid, task.info.bcd};
            for (int i = 0; i < 3; ++i) {
                buf[2 * i] = uint8_t(words[i]);
                buf[2 * i + 1] = uint8_t(words[i] >> 8);
            }
            next = kDone;
        } else {
            const int group = (selector - kFirstSelector) / 3;
            const int place = (selector - kFirstSelector) % 3;
            const VexloChar* field = groupField(task.info, group);
            bool ended = false;
            for (int i = 0; i < 10; ++i) {
                buf[i] = uint8_t(field[place * 10 + i]);
                ended = ended || buf[i] == 0;
            }
            next = ended ? nextGroup(selector) : selector + 1;
            // A group whose first character is zero is skipped entirely: that zero sets ended, so
            // next is the first selector of the following group.
            skip = place == 0 && field[0] == 0;
        }
        if (skip) {
            task.state = next;
        } else if (XUControl(task.camera, uint8_t(selector), buf, kCommandLength, true, 3)) {
            task.failures = 0;
            task.state = next;
        } else {
            debugLine("XUControl error\n");
            // A failed write is retried on the next tick; the third failure in a row ends the
            // write in kFailed, with no commit and no reboot.
            if (++task.failures >= 3)
                task.state = kFailed;
        }
    } else if (task.state == kDone) {
        uint8_t audio[kAudioLength];
        for (int i = 0; i < kAudioLength; ++i)
            audio[i] = uint8_t(task.info.audioIntf[i]);
        // The audio write's result only changes the pause (10 ms more after a success); the commit
        // is sent either way.
        if (XUControl(task.camera, kAudioSelector, audio, kAudioLength, true, 3))
            backend().sleepMs(10);
        backend().sleepMs(5);
        sendCommitRequest(task.camera);
        task.state = kCommitted;
    } else if (task.state == kCommitted) {
        sendRebootRequest(task.camera);
        task.result = 1;
        task.state = kFinished;
    }
    if (task.state == task.lastComposed)
        return;
    if (task.state >= 2 && task.state <= kVidPidBcd)
        compose(task, MsgSetting, selectorLabel(task.state));
    else if (task.state == kDone)
        compose(task, MsgSetInfoOk, {});
    else if (task.state == kFailed)
        compose(task, MsgSetError, selectorLabel(task.lastComposed));
    task.lastComposed = task.state;
}

void startTask(InfoTask& task, VexloCamera* camera)
{
    task.state = kFirstSelector;
    task.lastComposed = -1;
    task.failures = 0;
    task.result = 0;
    task.camera = camera;
    task.info = UvcDevInfo{};
}

} // namespace

CameraRef::CameraRef(const UvcDevInst* inst)
{
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.listLock);
    // The record is checked under listLock, and its camera must still be in the table, so a stale
    // record from a cleared table gets no reference.
    if (!isValidCamera(inst))
        return;
    for (int i = 0; i < m.count; ++i) {
        if (m.table[i].pDev == inst->pDev) {
            m_camera = inst->pDev;
            // This reference keeps the camera alive after listLock is released, even if the table
            // is cleared in the meantime.
            m_camera->addRef();
            return;
        }
    }
}

CameraRef::~CameraRef()
{
    if (m_camera)
        m_camera->release();
}

int getDevInfo(UvcDevInst* inst, UvcDevInfo* out)
{
    if (!out)
        return 0;
    *out = UvcDevInfo{};
    Module& m = module();
    {
        std::lock_guard<std::mutex> lock(m.listLock);
        // Device types from UvcDevSerialMode to UvcDevSerialAudio are answered from the record and
        // the settings without any request. Their product and videoIntf get a fixed label, a
        // configured label or the record's own name, and the call returns 1 without using the
        // task.
        if (inst && inst->devType >= UvcDevSerialMode && inst->devType <= UvcDevSerialAudio) {
            std::u16string_view text;
            const std::u16string name = fromCaller(inst->devName, 31);
            switch (inst->devType) {
            case UvcDevHidMode:
                text = u"HID Device";
                break;
            case UvcDevHidAudio:
                text = m.settings.hidDeviceShow;
                break;
            case UvcDevSerialAudio:
                text = m.settings.cdcDeviceShow;
                break;
            default:
                text = name;
            }
            copyBounded(out->product, 32, text);
            copyBounded(out->videoIntf, 32, text);
            out->productValid = 1;
            return 1;
        }
    }
    InfoTask& task = m.getTask;
    BusyGuard busy(task.busy);
    if (!busy.owned()) {
        debugLine("KT_UVC_GetDevInfo: another read is running\n");
        return 0;
    }
    CameraRef camera(inst);
    if (!camera) {
        task.setText(m.msg(MsgGetNoCamera));
        return 0;
    }
    startTask(task, camera.get());
    // The loop ends at kDone or kFailed, both at least kDone; it cannot stall, because every step
    // either advances or counts a failure.
    while (task.state < kDone) {
        getStep(task);
        backend().sleepMs(kGetTickMs);
    }
    *out = task.info;
    task.camera = nullptr;
    return task.result;
}

int setDevInfo(UvcDevInst* inst, const UvcDevInfo* info)
{
    Module& m = module();
    InfoTask& task = m.setTask;
    BusyGuard busy(task.busy);
    if (!busy.owned()) {
        debugLine("KT_UVC_SetDevInfo: another write is running\n");
        return 0;
    }
    CameraRef camera(inst);
    if (!camera || !info) {
        task.setText(m.msg(MsgSetNoCamera));
        return 0;
    }
    startTask(task, camera.get());
    task.info = *info;
    while (task.state < kFinished) {
        setStep(task);
        backend().sleepMs(kSetTickMs);
    }
    task.camera = nullptr;
    return task.result;
}

int setSerial(UvcDevInst* inst, const char16_t* serial)
{
    CameraRef camera(inst);
    if (!camera)
        return 0;
    const std::u16string text = fromCaller(serial, kTextChars);
    // The serial goes out as three ten-character chunks to selectors 9, 10 and 11, each character
    // cut to its low byte. A 12-character serial sends 10 characters, then 2 followed by zeros,
    // then all zeros.
    for (int chunk = 0; chunk < 3; ++chunk) {
        uint8_t buf[kCommandLength] = {};
        for (size_t i = 0; i < 10 && chunk * 10 + i < text.size(); ++i)
            buf[i] = uint8_t(text[chunk * 10 + i]);
        // A failed chunk is only logged; the commit, the reboot and the return of 1 follow
        // regardless.
        if (!XUControl(camera.get(), uint8_t(9 + chunk), buf, kCommandLength, true, 3))
            debugLine("XUControl error\n");
        if (chunk == 0)
            backend().sleepMs(8);
    }
    sendCommitRequest(camera.get());
    sendRebootRequest(camera.get());
    return 1;
}

int rebootDev(UvcDevInst* inst)
{
    CameraRef camera(inst);
    return camera ? sendRebootRequest(camera.get()) : 0;
}

UvcFwVersion getFirmwareVersion(UvcDevInst* inst)
{
    CameraRef camera(inst);
    if (!camera)
        return 0;
    return requestFirmwareVersion(camera.get());
}

} // namespace vexlo
