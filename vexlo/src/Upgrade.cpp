// KT_UVC_Upgrade: the record is copied under the device-list lock and its camera kept referenced for
// the whole call, so that an enumeration on another thread cannot pull it away.
#include "Discovery.h"
#include "Module.h"
#include "Text.h"
#include "vexlo.h"

using namespace vexlo;

extern "C" int KT_UVC_Upgrade(UvcDevInst* inst, const VexloChar* /*imagePath*/, UvcProgressCallback cb,
                              const VexloChar* /*infoText*/, void* user)
{
    Module& m = module();
    UvcDevInst record{};
    {
        std::lock_guard<std::mutex> lock(m.listLock);
        if (inst)
            record = *inst;
        if (record.pDev)
            record.pDev->addRef();
    }
    m.enumerated = false;
    m.upgradingDevType = record.devType;
    debugLine("KT_UVC_Upgrade inst=%p, pInst->devType=%d, pDev=%p\n", static_cast<void*>(inst),
              record.devType, static_cast<void*>(record.pDev));
    // This build carries no transport: the upgrade ends as a failure, and says so.
    const std::u16string text = std::u16string(m.msg(MsgUpgradeFail)) + u"\r\n";
    if (cb)
        cb(text.c_str(), user);
    if (record.pDev)
        record.pDev->release();
    return 0;
}
