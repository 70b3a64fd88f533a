/*
 * Reads and writes single section/key values in an INI file in the store folder. Each call opens
 * the file anew under the object's mutex, so reads and writes through one object never overlap.
 */
#include "basalt/FileRead.h"

#include <QSettings>

#include "BasaltPaths.h"
#include "keelson/Log.h"

namespace basalt {

QString FileRead::storeFile()
{
    return detail::storePath("Settings.ini");
}

QVariant FileRead::get(const QString& section, const QString& key) const
{
    // An empty section or key would address the wrong place, so a read gives an invalid QVariant
    // here and a write reports failure.
    if (section.isEmpty() || key.isEmpty()) {
        return QVariant();
    }
    QMutexLocker lock(&m_mutex);
    QSettings settings(storeFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(section + "/" + key);
}

bool FileRead::set(const QString& section, const QString& key, const QVariant& value)
{
    if (section.isEmpty() || key.isEmpty()) {
        return false;
    }
    QMutexLocker lock(&m_mutex);
    QSettings settings(storeFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(section + "/" + key, value);
    // sync writes to disk now, so the status check below reflects this write and not a later one.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        KLOG_ERROR("Setting %s/%s could not be stored in %s", section.toUtf8().constData(),
                   key.toUtf8().constData(), storeFile().toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace basalt
