#pragma once
#include <string>

namespace camwise {

// stem + extension, or stem + "_N" + extension (N from 2) when a file of that name is already there,
// so that two snapshots or recordings within the same second never replace each other and still sort
// by time. It only looks: two callers at the same moment can get the same name (see reserveFilePath).
std::string freeFilePath(const std::string& stem, const char* extension);

// The same choice of name, made atomically: the name is taken by creating an empty file under it
// (O_EXCL), so callers racing in the same second (two tiles, a snapshot and a recording) each get a
// file of their own. The caller writes into that file, or removes it when its work fails. Empty when
// no name could be taken (a missing folder, no right to write, every numbered name in use); errno
// then tells why.
std::string reserveFilePath(const std::string& stem, const char* extension);

} // namespace camwise
