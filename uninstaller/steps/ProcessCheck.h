#pragma once
// Whether the client program runs: a process whose executable's file name (the base name of
// /proc/<pid>/exe) equals the program name's part after its last forward slash, letter case
// included. The calling process never counts.
#include <QString>

namespace appinstaller {

[[nodiscard]] bool IsProcessRunning(const QString& programName);

} // namespace appinstaller
