#pragma once
// The SDK's own log file, written into the folder given to USB_SetLogToFile.
#include <string>

namespace trellis {
namespace detail {

// level: 1 error, 2 warning, 3 information, 4 debug; lines above the configured level are dropped.
void SdkLog(int level, const std::string& message);
// Opens "<folder>/Trellis.log" for appending, creating the folder. False when that fails.
bool SdkLogOpen(int level, const std::string& folder);
void SdkLogClose();

} // namespace detail
} // namespace trellis
