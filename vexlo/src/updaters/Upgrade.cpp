// KT_UVC_Upgrade: the record is copied under the device-list lock and its camera kept referenced for
// the whole call, so that an enumeration on another thread cannot pull it away; the updater runs on
// the caller's thread, one upgrade at a time.
#include "CBarrier.h"
#include "Discovery.h"
#include "Image.h"
#include "Module.h"
#include "Packets.h"
#include "SerialPort.h"
#include "Text.h"
#include "Updaters.h"
#include "Version.h"
#include "XuControl.h"
#include "vexlo.h"

namespace vexlo {
namespace {

// The whole upgrade ends by this bound even when every wait inside it was still within its own.
constexpr uint32_t kUpgradeLimitMs = 30 * 60 * 1000;

// What the final phase asks: has the device that was upgraded come back? An audio update device is
// looked up directly; a camera must show up in an enumeration made after the board rebooted, as the
// same camera when it was one, reporting the image's version when the image carries one.
struct ReturnCheck
{
    int devType = 0;
    std::string identity;
    uint32_t expectedVersion = 0;

    bool operator()() const
    {
        Module& m = module();
        std::u16string found;
        if (devType == UvcDevHidAudio)
            return findHidPath(m.settings.hidUsbId, found) == 0;
        if (devType == UvcDevSerialAudio)
            return findComPort(m.settings.cdcUsbId, found) == 0;
        if (!m.enumerated)
            return false;
        VexloCamera* camera = nullptr;
        {
            std::lock_guard<std::mutex> lock(m.listLock);
            for (int i = 0; i < m.count && !camera; ++i) {
                VexloCamera* c = m.table[i].pDev;
                if (c && (identity.empty() || c->identity() == identity))
                    camera = c;
            }
            if (camera)
                camera->addRef();
        }
        if (!camera)
            return false;
        const uint32_t version = expectedVersion ? requestFirmwareVersion(camera) : 0;
        camera->release();
        if (version != expectedVersion) {
            debugLine("device back with version 0x%08x, expected 0x%08x\n", version, expectedVersion);
            return false;
        }
        return true;
    }
};

void report(UvcProgressCallback cb, void* user, std::u16string_view text)
{
    const std::u16string line = std::u16string(text) + u"\r\n";
    if (cb)
        cb(line.c_str(), user);
}

void sendModeReport(const UvcDevInst& record, int handle)
{
    Module& m = module();
    const UvcModePacket packet = modePacket(modeText(m.configuredKind, m.updateAll != 0));
    const std::vector<uint8_t> r = hidModeReport(m.settings.hidReportId, m.settings.hidReportSize, packet);
    if (handle < 0 || backend().hidWrite(handle, r.data(), r.size()) != long(r.size()))
        debugLine("Write mode report to %s failed\n", toUtf8(fromCaller(record.devName, kNameChars)).c_str());
    if (handle >= 0)
        backend().closeHandle(handle);
}

void sendModeSerial(const std::u16string& port)
{
    Module& m = module();
    SerialPort serial;
    const std::string node = toUtf8(port);
    if (!serial.open(node)) {
        debugLine("Open %s Error\n", node.c_str());
        return;
    }
    const auto frame = serialModeFrame(modePacket(modeText(m.configuredKind, m.updateAll != 0)));
    serial.write(frame.data(), frame.size());
    serial.close();
}

UpdaterKind kindFor(int devType, UpdaterKind configured)
{
    switch (devType) {
    case UvcDevSerialMode:
        return UpdaterKind::Serial;
    case UvcDevDrive:
        return UpdaterKind::Drive;
    case UvcDevDfu:
        return UpdaterKind::Dfu;
    case UvcDevHidMode:
        return UpdaterKind::Hid;
    case UvcDevCamera:
    case UvcDevHidAudio:
    case UvcDevSerialAudio:
        return configured;
    default:
        debugLine("dev type null\n");
        return UpdaterKind::Drive;
    }
}

} // namespace

UpgradeLimits& upgradeLimits()
{
    static UpgradeLimits limits;
    return limits;
}
} // namespace vexlo

using namespace vexlo;

namespace {

// What the upgrade holds until it ends, however it ends: the camera's reference and the device type
// that QueryMagic reads.
struct UpgradeHold
{
    VexloCamera* camera = nullptr;
    ~UpgradeHold()
    {
        module().upgradingDevType = 0;
        if (camera)
            camera->release();
    }
};

int upgrade(UvcDevInst* inst, const VexloChar* imagePath, UvcProgressCallback cb, const VexloChar* infoText,
            void* user)
{
    Module& m = module();
    // The updater is shared: an upgrade holds it from start to end.
    std::lock_guard<std::mutex> updaterLock(m.updaterLock);

    UvcDevInst record{};
    UpgradeHold hold;
    std::u16string name;
    int hidHandle = -1;
    {
        std::lock_guard<std::mutex> lock(m.listLock);
        if (inst)
            record = *inst;
        name = fromCaller(record.devName, kNameChars - 1);
        if (record.pDev)
            record.pDev->addRef();
        hold.camera = record.pDev;
        // The upgrade takes the HID audio device's open handle over, so that no enumeration closes it
        // under the mode report.
        if (inst && record.devType == UvcDevHidAudio && record.check != 0) {
            hidHandle = int(record.check);
            inst->check = 0;
        }
    }
    record.devName = name.c_str();
    m.enumerated = false;

    const std::u16string path = fromCaller(imagePath, kMaxPathChars);
    const ImageError imageError = checkImageFile(toUtf8(path));
    if (imageError != ImageError::None) {
        // Refused before any device is touched.
        if (hidHandle >= 0)
            backend().closeHandle(hidHandle);
        report(cb, user,
               m.msg(imageError == ImageError::Empty      ? MsgImageEmpty
                     : imageError == ImageError::TooLarge ? MsgImageTooLarge
                                                          : MsgImageUnreadable));
        return 0;
    }

    ReturnCheck returned;
    returned.devType = record.devType;
    returned.identity = record.pDev ? record.pDev->identity() : std::string();
    returned.expectedVersion = fileVersion(toUtf8(path));

    if (record.devType == UvcDevCamera && m.configuredKind == UpdaterKind::Dfu)
        sendDfuModeRequest(record.pDev, m.updateAll != 0);
    else if (record.devType == UvcDevHidAudio)
        sendModeReport(record, hidHandle);
    else if (record.devType == UvcDevSerialAudio)
        sendModeSerial(name);
    debugLine("KT_UVC_Upgrade inst=%p, pInst->devType=%d, pDev=%p\n", static_cast<void*>(inst),
              record.devType, static_cast<void*>(record.pDev));

    createUpdaterByKindLocked(kindFor(record.devType, m.configuredKind));
    CUVCUpdaterBase& updater = *m.updater;
    updater.setIds(m.settings.uvcId, m.settings.storageId);
    updater.setFlashAddresses(m.settings.updateFlagAddr, m.settings.imgAddr, m.settings.paraAddr);
    updater.setVerify(&QueryMagic);
    updater.setUpdateAll(m.updateAll);
    m.upgradingDevType = record.devType;

    updater.startUpdate(record, path, fromCaller(infoText, kNameChars), cb, user, returned, upgradeLimits());
    const uint32_t start = backend().tickMs();
    for (;;) {
        backend().sleepMs(kTickMs);
        const int answer = updater.Step();
        if (answer == 2)
            break;
        if (answer == 0) {
            // An updater that does not run (no transport for its kind here) ends the upgrade.
            updater.abort(m.msg(MsgUpgradeFail));
            break;
        }
        if (backend().tickMs() - start > kUpgradeLimitMs) {
            updater.abort(m.msg(MsgUpgradeTimeout));
            break;
        }
    }
    return updater.result();
}

} // namespace

extern "C" int KT_UVC_Upgrade(UvcDevInst* inst, const VexloChar* imagePath, UvcProgressCallback cb,
                              const VexloChar* infoText, void* user)
{
    return cBarrier("KT_UVC_Upgrade", 0, [&] { return upgrade(inst, imagePath, cb, infoText, user); });
}
