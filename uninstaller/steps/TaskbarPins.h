#pragma once
// Launchers pinned to the desktop's task bar. Of the Linux desktops, Plasma keeps them in a file
// ("launchers=" lines of plasma-org.kde.plasma.desktop-appletsrc in the configuration folder); on
// any other desktop there is nothing to unpin.
#include <QString>

namespace appinstaller {

// Drops every pinned launcher that names the desktop file (as a path or a file:// URL). Returns
// whether the configuration was rewritten.
[[nodiscard]] bool UnpinLauncher(const QString& desktopFile);

} // namespace appinstaller
