#pragma once
// What tests have redirected (Win32TestControl.h); read by the services on every call.
#include <QString>

namespace win32 {
namespace detail {

// Only the tests' copy can redirect (Win32TestControl.cpp); the product copy never does.
#ifdef VISTRO_TEST_CONTROL
QString RegistryFolderOverride();
// -1 when no test has chosen one.
int ArchitectureOverride();
#else
inline QString RegistryFolderOverride()
{
    return QString();
}
inline int ArchitectureOverride()
{
    return -1;
}
#endif

} // namespace detail
} // namespace win32
