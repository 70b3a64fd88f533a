/*
 * Keeps a module updater of the same kind; otherwise destroys it, then makes a base updater of
 * that kind.
 */
#include "Module.h"

namespace vexlo {

void createUpdaterByKindLocked(UpdaterKind kind)
{
    Module& m = module();
    if (m.updater && m.updater->kind() == kind)
        return;
    m.updater.reset();
    m.updater = std::make_unique<CUVCUpdaterBase>(kind);
}

} // namespace vexlo
