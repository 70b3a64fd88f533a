#pragma once
// What tests changed in the steps (UninstallerTestControl.h): entries PathRemoval refuses, and the
// file that stands for the running uninstaller.
#include <QString>

namespace appinstaller {
namespace detail {

bool RemovalRefused(const QString& fileName);
// This program's own file, unless a test named another.
QString RunningUninstaller();

} // namespace detail
} // namespace appinstaller
