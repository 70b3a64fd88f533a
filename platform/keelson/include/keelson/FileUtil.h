#pragma once
#include <string>

namespace keelson {

class FileUtil
{
public:
    // The folder of the running program, with a trailing '/'.
    static std::string GetCurExeDir();
};

} // namespace keelson

using keelson::FileUtil;
