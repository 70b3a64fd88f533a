#pragma once
// What tests changed in the steps (UninstallerTestControl.h): entries PathRemoval refuses, and the
// file that stands for the running uninstaller.
#include <QCoreApplication>
#include <QString>

namespace appinstaller {
namespace detail {

// Only the tests' copy changes them (UninstallerTestControl.cpp).
#ifdef VISTRO_TEST_CONTROL
[[nodiscard]] bool RemovalRefused(const QString& fileName);
// This program's own file, unless a test named another.
QString RunningUninstaller();
#else
[[nodiscard]] inline bool RemovalRefused(const QString& /*fileName*/)
{
    return false;
}
inline QString RunningUninstaller()
{
    return QCoreApplication::applicationFilePath();
}
#endif

} // namespace detail
} // namespace appinstaller
