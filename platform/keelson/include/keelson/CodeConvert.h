#pragma once
// Text conversion between UTF-8 and the local 8-bit code page of the C library's locale.
// On a UTF-8 locale both are the identity.
#include "keelson/KeelsonExport.h"
#include <string>

namespace keelson {

KEELSON_API std::string UTF8ToLocal(const std::string& utf8);
KEELSON_API std::string LocalToUTF8(const std::string& local);

} // namespace keelson

using keelson::LocalToUTF8;
using keelson::UTF8ToLocal;
