#pragma once
// Crash reports: on a fatal signal a short report with a backtrace is written next to the log
// (LogPath/crash-<time>-<pid>.txt under the working directory), then the signal takes its normal
// course.
#include "keelson/KeelsonExport.h"
#include <string>

namespace keelson {

class KEELSON_API DumpUtil
{
public:
    static void RunCrashHandler();
    // Enables (true) or disables the report without removing the handler.
    static void SetDumpParam(bool enable);
    // Folder the report goes to; default "./LogPath".
    static void SetDumpFolder(const std::string& folder);
    static std::string DumpFolder();
};

} // namespace keelson

using keelson::DumpUtil;
