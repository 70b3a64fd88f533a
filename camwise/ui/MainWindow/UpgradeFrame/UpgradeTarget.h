#pragma once
// The small rules an upgrade takes from a camera's texts: its product code, the long time-out that
// some products need, the wide moniker the burner finds a camera by.
#include <QString>
#include <string>

namespace camwise {

class UsbDev;

// Product codes whose cameras burn through the long path (update mode, then the H3 burner).
bool isLongUpgradeCode(const QString& productCode);
// Field 1 (counting from 0) of the serial text split at "_" (empty fields kept); empty with fewer than two
// parts.
QString upgradeProductCode(const QString& serial);
// The serial an upgrade goes by: the camera's alternative serial when it has one, else its own.
QString upgradeSerial(const UsbDev* dev);

// Widens count bytes: a byte below 0x80 is one character, a higher byte that is not the last joins
// the next byte (high, low). Writes at most outChars characters, the terminating zero included.
void toMonikerWide(const char* bytes, int count, char16_t* out, int outChars);

// Bytes of the 8-bit moniker text: "@device:pnp:" and the device path, cut to fit with its zero.
constexpr int kMonikerBytes = 260;

} // namespace camwise
