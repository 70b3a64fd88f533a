/*
 * Maps a burner result code to a translation key by scanning a fixed table, then translates that
 * key in the camwise::UpgradeWidget context. Both steps give an empty answer for a code the table
 * lacks.
 */
#include "UpgradeResultText.h"

#include <QCoreApplication>

namespace camwise {

namespace {

struct ResultKey
{
    int code;
    const char* key;
};

// QT_TRANSLATE_NOOP only marks the keys for extraction. The lookup happens when translate runs, so
// the text follows whichever language is loaded then.
const ResultKey kResultKeys[] = {
    {0, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "UpdatedToTheLatestVetsWTwIMr")},
    {1, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "NoDeviceAvailable")},
    {2, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "InitializationFailed")},
    {3, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "UpgradeFailed")},
    {4, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "NoAvailableDeviceToFroceBurner")},
    {5, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "DeviceNotCompare")},
    {6, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "FileFormatError")},
    {-1, QT_TRANSLATE_NOOP("camwise::UpgradeWidget", "DeviceTimeoutjhGjmgts")},
};

} // namespace

const char* upgradeResultKey(int code)
{
    for (const ResultKey& entry : kResultKeys) {
        if (entry.code == code) {
            return entry.key;
        }
    }
    return nullptr;
}

QString upgradeResultText(int code)
{
    const char* key = upgradeResultKey(code);
    return key ? QCoreApplication::translate("camwise::UpgradeWidget", key) : QString();
}

} // namespace camwise
