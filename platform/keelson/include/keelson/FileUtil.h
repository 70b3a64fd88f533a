#pragma once
#include "keelson/KeelsonExport.h"
#include <string>

namespace keelson {

class KEELSON_API FileUtil
{
public:
    // The folder of the running program, with a trailing '/'.
    static std::string GetCurExeDir();
};

} // namespace keelson

using keelson::FileUtil;
