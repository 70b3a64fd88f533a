#pragma once
// What the maintenance page, the upgrade dialog and its worker share. Only this folder's sources
// include this header; the helper keeps internal linkage, as it had in each source, so the plug-in
// exports no name for it.
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"

namespace camwise {
namespace {

inline UsbDevManage* manager()
{
    return CSingleton<UsbDevManage>::Instance();
}

} // namespace
} // namespace camwise
