/*
 * Holds the text rules of an upgrade: which product codes take the long path, how the product code
 * and serial are read from a camera, and how the 8-bit moniker bytes are widened into 16-bit
 * characters.
 */
#include "UpgradeTarget.h"

#include <QStringList>

#include "devices/UsbDev.h"

namespace camwise {

bool isLongUpgradeCode(const QString& productCode)
{
    return productCode == QLatin1String("P06FFFF") || productCode == QLatin1String("PFFFFFF");
}

QString upgradeProductCode(const QString& serial)
{
    const QStringList parts = serial.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    return parts.size() >= 2 ? parts.at(1) : QString();
}

QString upgradeSerial(const UsbDev* dev)
{
    if (!dev) {
        return QString();
    }
    return QString::fromStdString(dev->hasAltSerial() ? dev->altSerial() : dev->serialNumber());
}

void toMonikerWide(const char* bytes, int count, char16_t* out, int outChars)
{
    if (!out || outChars <= 0) {
        return;
    }
    int written = 0;
    // The loop stops one short of outChars so the terminating zero always fits. A pair needs two
    // input bytes, so a high byte in the last position stands alone.
    for (int i = 0; i < count && written < outChars - 1; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80 && i + 1 < count) {
            out[written++] = static_cast<char16_t>((byte << 8) | static_cast<unsigned char>(bytes[i + 1]));
            ++i;
        } else {
            out[written++] = static_cast<char16_t>(byte);
        }
    }
    out[written] = 0;
}

} // namespace camwise
