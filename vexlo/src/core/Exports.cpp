// The exported interface. Each export is a thin entry into the library's parts, run inside
// cBarrier so that no exception reaches a caller.
#include "CBarrier.h"
#include "DevInfo.h"
#include "Discovery.h"
#include "Module.h"
#include "Text.h"
#include "Version.h"
#include "vexlo.h"

#include <cstddef>

// The records keep the layout callers were built against: texts of two-byte characters, UvcDevInfo
// 356 bytes with every field at its offset, UvcDevInst its four fields in order (pointer-wide on a
// 64-bit build).
static_assert(sizeof(VexloChar) == 2, "");
static_assert(sizeof(UvcDevInfo) == 356, "");
static_assert(offsetof(UvcDevInfo, productValid) == 4 && offsetof(UvcDevInfo, serialValid) == 8 &&
                  offsetof(UvcDevInfo, videoIntfValid) == 12 && offsetof(UvcDevInfo, audioIntfValid) == 16 &&
                  offsetof(UvcDevInfo, vidPidBcdValid) == 20 && offsetof(UvcDevInfo, vid) == 24 &&
                  offsetof(UvcDevInfo, pid) == 28 && offsetof(UvcDevInfo, bcd) == 32,
              "");
static_assert(offsetof(UvcDevInfo, manuFacture) == 36 && offsetof(UvcDevInfo, product) == 100 &&
                  offsetof(UvcDevInfo, serial) == 164 && offsetof(UvcDevInfo, videoIntf) == 228 &&
                  offsetof(UvcDevInfo, audioIntf) == 292,
              "");
static_assert(offsetof(UvcDevInst, check) == 0 && offsetof(UvcDevInst, pDev) == sizeof(void*) &&
                  offsetof(UvcDevInst, devType) == 2 * sizeof(void*) &&
                  offsetof(UvcDevInst, devName) == 3 * sizeof(void*) &&
                  sizeof(UvcDevInst) == 4 * sizeof(void*),
              "");
static_assert(sizeof(UvcFwVersion) == 4, "");

namespace vexlo {
namespace {

std::string callerPath(const char16_t* path)
{
    return toUtf8(fromCaller(path, kMaxPathChars));
}

} // namespace

std::shared_ptr<DeviceBackend>& pendingBackend()
{
    static std::shared_ptr<DeviceBackend> backend;
    return backend;
}

} // namespace vexlo

using namespace vexlo;

extern "C" {

int KT_UVC_Init(int /*reserved*/, const VexloChar* iniPath)
{
    return cBarrier("KT_UVC_Init", 0, [&] {
        Module& m = module();
        m.backend = pendingBackend() ? pendingBackend() : makeLinuxBackend();
        m.updMutex.create("kt_uvc_mutex_upd");
        m.infoMutex.create("kt_uvc_mutex_info");
        m.settings = loadSettings(callerPath(iniPath));
        for (const std::string& e : m.settings.errors)
            debugLine("configuration: %s\n", e.c_str());
        m.configuredKind = updaterKindFromName(m.settings.updateType);
        m.messages = m.settings.english() ? &englishMessages() : &chineseMessages();
        std::lock_guard<std::mutex> lock(m.updaterLock);
        // The configured updater replaces whatever the last KT_UVC_Init left.
        m.updater.reset();
        createUpdaterByKindLocked(m.configuredKind);
        m.updater->setIds(m.settings.uvcId, m.settings.storageId);
        m.updater->setFlashAddresses(m.settings.updateFlagAddr, m.settings.imgAddr, m.settings.paraAddr);
        m.updater->setVerify(&QueryMagic);
        return 1;
    });
}

int KT_UVC_Deinit(void)
{
    return cBarrier("KT_UVC_Deinit", 0, [&] {
        Module& m = module();
        m.updMutex.close();
        m.infoMutex.close();
        std::lock_guard<std::mutex> lock(m.listLock);
        m.clearTableLocked();
        m.nameBuffer[0] = 0;
        m.enumerated = false;
        return 1;
    });
}

int KT_UVC_EnumDevice(void)
{
    return cBarrier("KT_UVC_EnumDevice", 0, [&] {
        enumerateDevices();
        return 1;
    });
}

unsigned char KT_UVC_GetDevCount(void)
{
    return cBarrier("KT_UVC_GetDevCount", static_cast<unsigned char>(0), [&] {
        Module& m = module();
        std::lock_guard<std::mutex> lock(m.listLock);
        return static_cast<unsigned char>(m.count);
    });
}

UvcDevInst* KT_UVC_GetDevInst(int index)
{
    return cBarrier("KT_UVC_GetDevInst", static_cast<UvcDevInst*>(nullptr),
                    [&] { return &module().table[index & 0xFF]; });
}

int KT_UVC_SetUpdateAll(int flag)
{
    return cBarrier("KT_UVC_SetUpdateAll", 0, [&] {
        Module& m = module();
        std::lock_guard<std::mutex> lock(m.updaterLock);
        m.updateAll = flag;
        if (!m.updater)
            createUpdaterByKindLocked(UpdaterKind::Drive);
        m.updater->setUpdateAll(flag);
        return flag;
    });
}

int KT_UVC_GetDevInfo(UvcDevInst* inst, UvcDevInfo* out)
{
    return cBarrier("KT_UVC_GetDevInfo", 0, [&] { return getDevInfo(inst, out); });
}

int KT_UVC_SetDevInfo(UvcDevInst* inst, const UvcDevInfo* info)
{
    return cBarrier("KT_UVC_SetDevInfo", 0, [&] { return setDevInfo(inst, info); });
}

void KT_UVC_GetInfoMsg(int which, VexloChar* out)
{
    cBarrier("KT_UVC_GetInfoMsg", [&] {
        if (!out)
            return;
        (which == 1 ? module().setTask : module().getTask).copyText(out);
    });
}

int KT_UVC_RebootDev(UvcDevInst* inst)
{
    return cBarrier("KT_UVC_RebootDev", 0, [&] { return rebootDev(inst); });
}

int KT_UVC_SetSerial(UvcDevInst* inst, const VexloChar* serial)
{
    return cBarrier("KT_UVC_SetSerial", 0, [&] { return setSerial(inst, serial); });
}

UvcFwVersion KT_UVC_GetFirmwareVersion(UvcDevInst* inst)
{
    return cBarrier("KT_UVC_GetFirmwareVersion", UvcFwVersion(0), [&] { return getFirmwareVersion(inst); });
}

UvcFwVersion KT_UVC_GetFileVersion(const VexloChar* imagePath)
{
    return cBarrier("KT_UVC_GetFileVersion", UvcFwVersion(0),
                    [&] { return imagePath ? fileVersion(callerPath(imagePath)) : 0; });
}

int KT_UVC_VersionToStr(UvcFwVersion v, VexloChar* out)
{
    return cBarrier("KT_UVC_VersionToStr", 0, [&] {
        const std::u16string text = versionToString(v);
        if (text.empty() || !out)
            return 0;
        copyBounded(out, VEXLO_VERSION_STR_CHARS, text);
        return 1;
    });
}

} // extern "C"
