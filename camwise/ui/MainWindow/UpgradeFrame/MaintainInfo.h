#pragma once
// The two facts the maintenance page shows of a camera.
#include <QString>

namespace camwise {

class UsbDev;

// The serial shown: part 2 of the source split at "_" with three or more parts, part 1 with two, the
// whole text with one (empty parts kept).
QString maintainSerialText(const QString& source);
// The version shown: the BCD number as a decimal number (0x0102 shows "258").
QString maintainVersionText(unsigned int bcd);

} // namespace camwise
