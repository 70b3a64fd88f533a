#pragma once
// What tests made PathRemoval refuse (UninstallerTestControl.h).
#include <QString>

namespace appinstaller {
namespace detail {

bool RemovalRefused(const QString& fileName);

} // namespace detail
} // namespace appinstaller
