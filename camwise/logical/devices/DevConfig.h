#pragma once
// Device configuration through the camera SDK: one read or one write of a command's record, logged the
// way every configuration caller logs it.
#include <cstdint>

namespace camwise {

// One configuration read into buffer (none: an empty output descriptor). A failure is logged with the
// SDK's last error under the command or, for a private value, under its private type.
[[nodiscard]] bool readDevConfig(int loginId, unsigned long command, void* buffer, uint32_t length,
                                 const int* privateType = nullptr);

// One configuration write of length bytes of the record (length 0: an empty input descriptor); a
// refusal is logged with the SDK's last error.
[[nodiscard]] bool writeDevConfig(int loginId, unsigned long command, void* record, uint32_t length);

// Record length of a write command, 0 for a command the table does not know.
uint32_t writeRecordLength(unsigned long command);

} // namespace camwise
