/*
 * Emulates registry keys with INI files. Each known hive maps to one file "<hive>.ini" in the
 * registry folder, and the rest of the key's path becomes a QSettings group inside it. The folder
 * is chosen in order: a test override, then an absolute VISTRO_REGISTRY_DIR, then a fixed system
 * path for root, else the user's generic config location. A key built from a bad path holds no
 * settings, so its reads return the default, its writes are dropped and sync() reports false.
 */
#include "win32/Registry.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

#include "Win32Overrides.h"

namespace win32 {

namespace {

// Hive names are matched exactly and case-sensitively against these four.
const char* const kHives[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS"};

bool isKnownHive(const QString& name)
{
    for (const char* hive : kHives) {
        if (name == QLatin1String(hive)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString RegistryFolder()
{
    const QString chosen = detail::RegistryFolderOverride();
    if (!chosen.isEmpty()) {
        return chosen;
    }
    // A relative VISTRO_REGISTRY_DIR is ignored and the next choice is used.
    const QString fromEnv = qEnvironmentVariable("VISTRO_REGISTRY_DIR");
    if (!fromEnv.isEmpty() && QDir::isAbsolutePath(fromEnv)) {
        return QDir::cleanPath(fromEnv);
    }
    if (geteuid() == 0) {
        return QStringLiteral("/var/lib/vistro/registry");
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vistro/registry");
}

RegistryKey::RegistryKey(const QString& path)
{
    // Both slash kinds separate parts, e.g. "HKEY_CURRENT_USER/Software\Vistro" splits into
    // HKEY_CURRENT_USER, Software and Vistro.
    QStringList parts = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'));
    // A hive alone, with no subkey, or an unknown first part leaves m_settings null.
    if (parts.size() < 2 || !isKnownHive(parts.first())) {
        return;
    }
    const QString hive = parts.takeFirst();
    for (const QString& part : qAsConst(parts)) {
        // An empty part, as a doubled or trailing separator gives, also leaves the key without
        // settings.
        if (part.isEmpty()) {
            return;
        }
    }
    // A folder that cannot be made leaves the key empty to read, and its sync() reports the failure.
    (void)QDir().mkpath(RegistryFolder());
    // For the example above this opens HKEY_CURRENT_USER.ini and works in its group
    // "Software/Vistro", so keys of one hive share one file.
    m_settings = std::make_unique<QSettings>(QDir(RegistryFolder()).filePath(hive + QStringLiteral(".ini")),
                                             QSettings::IniFormat);
    m_settings->beginGroup(parts.join(QLatin1Char('/')));
}

RegistryKey::~RegistryKey() = default;

QStringList RegistryKey::allKeys() const
{
    return m_settings ? m_settings->allKeys() : QStringList();
}

QVariant RegistryKey::value(const QString& name, const QVariant& defaultValue) const
{
    return m_settings ? m_settings->value(name, defaultValue) : defaultValue;
}

void RegistryKey::setValue(const QString& name, const QVariant& value)
{
    if (m_settings) {
        m_settings->setValue(name, value);
    }
}

void RegistryKey::clear()
{
    // QSettings::clear would empty the whole hive file; removing the empty name drops only the
    // current group, which is this key.
    if (m_settings) {
        m_settings->remove(QString());
    }
}

bool RegistryKey::sync()
{
    if (!m_settings) {
        return false;
    }
    m_settings->sync();
    // sync() itself reports nothing; the result comes from status() afterwards, and any status
    // other than NoError counts as failure.
    return m_settings->status() == QSettings::NoError;
}

} // namespace win32
