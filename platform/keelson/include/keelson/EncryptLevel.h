#pragma once
#include "keelson/KeelsonExport.h"
#include <string>

namespace keelson {

class KEELSON_API EncryptLevel
{
public:
    // Longest password accepted: as long as the account store keeps (the digest takes any length).
    static constexpr int kMaxLength = 128;

    // Strength of a password for the given user name (both UTF-8):
    // 0 not acceptable (length outside 8..kMaxLength characters, fewer than two kinds of character among
    // digits, upper case, lower case and others, or it contains the user name or its reverse, matched
    // case-sensitively; an empty user name is never acceptable),
    // 1 weak (two kinds), 2 medium (three kinds), 3 strong (four kinds).
    static int GetEnCryptLevel(const std::string& userName, const std::string& password);
};

} // namespace keelson
