/*
 * Keeps integer-keyed values per record name in an INI file in the store folder. Values saved by
 * an earlier run are read at most once per object, lazily. The first write of this run clears the
 * whole record before storing, so keys from an earlier run don't survive beside the new ones. Only
 * keys given at construction are read or written; any other key is refused with a warning.
 */
#include "basalt/StateMemoryInterface.h"

#include <QSettings>
#include <typeinfo>

#include "BasaltPaths.h"
#include "keelson/Log.h"

namespace basalt {

namespace {
QString stateFile()
{
    return detail::storePath("WindowState.ini");
}
} // namespace

StateMemoryInterface::StateMemoryInterface(const QList<int>& keys, const QString& name)
    : m_keys(keys), m_name(name)
{
}

StateMemoryInterface::~StateMemoryInterface() = default;

QString StateMemoryInterface::recordName()
{
    if (m_name.isEmpty()) {
        // Called from the derived class's members or destructor body, where the dynamic type is
        // the derived class.
        m_name = QString::fromLatin1(typeid(*this).name());
    }
    return m_name;
}

void StateMemoryInterface::loadPrevious()
{
    // Loads at most once per object. Later reads return the same map, even after addData has
    // written new values.
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    QSettings settings(stateFile(), QSettings::IniFormat);
    settings.beginGroup(recordName());
    for (int key : m_keys) {
        const QVariant value = settings.value(QString::number(key));
        if (value.isValid()) {
            m_previous.insert(key, value);
        }
    }
}

bool StateMemoryInterface::addData(int key, const QVariant& value)
{
    if (!m_keys.contains(key)) {
        KLOG_WARN("State key %d is not one of the record's keys", key);
        return false;
    }
    loadPrevious();
    QSettings settings(stateFile(), QSettings::IniFormat);
    settings.beginGroup(recordName());
    // remove("") inside the group clears every key of this record. It happens once per object,
    // before its first write.
    if (!m_storedThisRun) {
        settings.remove("");
        m_storedThisRun = true;
    }
    settings.setValue(QString::number(key), value);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QMap<int, QVariant> StateMemoryInterface::getAllDatas()
{
    loadPrevious();
    return m_previous;
}

} // namespace basalt
