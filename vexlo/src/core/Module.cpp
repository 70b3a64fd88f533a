/*
 * Implements the module-level pieces: the locked status text of an information task, the clearing
 * of the device table, the single process-wide Module with its back end made on first use, and the
 * debug line writer.
 */
#include "Module.h"

#include "Text.h"

#include <cstdarg>
#include <cstdio>

namespace vexlo {

void InfoTask::setText(std::u16string_view text)
{
    std::lock_guard<std::mutex> lock(msgLock);
    copyBounded(msg.text, kInfoMsgChars, text);
    msg.changed = 1;
}

void InfoTask::copyText(char16_t* out) const
{
    std::lock_guard<std::mutex> lock(msgLock);
    copyBounded(out, kInfoMsgChars, std::u16string_view(msg.text, boundedLength(msg.text, kInfoMsgChars)));
}

void Module::clearTableLocked()
{
    for (UvcDevInst& rec : table) {
        if (rec.pDev)
            rec.pDev->release();
        else if (rec.devType == UvcDevHidAudio && rec.check != 0 && backend)
            backend->closeHandle(int(rec.check));
        // Resetting the record after releasing it keeps a later clear from releasing the same
        // camera or closing the same descriptor twice.
        rec = UvcDevInst{};
    }
    count = 0;
}

Module& module()
{
    static Module m;
    return m;
}

DeviceBackend& backend()
{
    Module& m = module();
    if (!m.backend)
        m.backend = makeLinuxBackend();
    return *m.backend;
}

void debugLine(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stdout, fmt, args);
    va_end(args);
    std::fflush(stdout);
}

} // namespace vexlo
