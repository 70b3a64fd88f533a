#pragma once
// The Windows registry as this suite keeps it on Linux: one INI file per hive
// ("HKEY_LOCAL_MACHINE.ini") in RegistryFolder(), a key being an INI group and its values the group's
// entries. Writers (an installer) and readers (the uninstaller) open keys through RegistryKey.
//
// The folder is, in this order: $VISTRO_REGISTRY_DIR when it names an absolute path; /var/lib/vistro/registry
// when the process runs as root (the machine-wide hive); otherwise "vistro/registry" in the user's
// configuration folder. Tests redirect it through Win32TestControl.h.
//
// Thread safety: QSettings shares one cache per file inside the process and locks the file across
// processes, so keys may be opened on any thread; a RegistryKey object itself is not shared.
#include "win32/Win32Export.h"
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

namespace win32 {

WIN32_API QString RegistryFolder();

class WIN32_API RegistryKey
{
public:
    // path: hive and subkeys separated by backslashes, "HKEY_LOCAL_MACHINE\SOFTWARE\...\{GUID}". An
    // unknown hive, an empty subkey or an empty component gives an invalid key that reads nothing and
    // writes nothing: the hive itself is never opened as a key.
    explicit RegistryKey(const QString& path);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    [[nodiscard]] bool isValid() const { return m_settings != nullptr; }
    // Names of the values of the key and of its subkeys, relative to the key ("sub/Value").
    QStringList allKeys() const;
    QVariant value(const QString& name, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& name, const QVariant& value);
    // Removes the key with all its values and subkeys; the rest of the hive stays.
    void clear();
    // Writes pending changes; false when the hive file could not be written.
    [[nodiscard]] bool sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace win32
