#pragma once
// What tests have redirected (Win32TestControl.h); read by the services on every call.
#include <QString>

namespace win32 {
namespace detail {

QString RegistryFolderOverride();
// -1 when no test has chosen one.
int ArchitectureOverride();

} // namespace detail
} // namespace win32
