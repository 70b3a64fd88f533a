#pragma once
// The private-register protocol of a camera (commands 3034, 3042 and 3041): 3034 sets the mode (0 idle,
// 0xFF a read session, any other value selects the register the next 3042 writes), 3042 writes the value
// or selects the register the next 3041 reads. Values land in the record's DevPrivateCap.
//
// The caller keeps the record alive and serialises the protocol per camera: a session is several
// commands long.
#include "devices/UsbDev.h"

namespace camwise {

// A read session over every supported type, in the protocol's order, after an idle mode (and a pause of
// one second with wait). False for a camera without private types or when a write fails.
[[nodiscard]] bool readPrivateValues(UsbDev& dev, bool wait);
// One read of a private value into the slot of the type (type 0: no slot, the closing read).
[[nodiscard]] bool readPrivateValue(UsbDev& dev, int command, int type);
// A read session of the white balance (type 1) alone, after an idle mode and a pause of one second.
[[nodiscard]] bool readWhiteBalance(UsbDev& dev);
// Writes the value of a type the camera supports (type 14 is always sent); the stored value follows,
// except a 0 written to type 21.
[[nodiscard]] bool writePrivateValue(UsbDev& dev, int type, int value, bool wait);

} // namespace camwise
