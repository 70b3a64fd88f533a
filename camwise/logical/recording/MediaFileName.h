#pragma once
#include <string>

namespace camwise {

// stem + extension, or stem + "_N" + extension (N from 2) when a file of that name is already there,
// so that two snapshots or recordings within the same second never replace each other and still sort
// by time.
std::string freeFilePath(const std::string& stem, const char* extension);

} // namespace camwise
