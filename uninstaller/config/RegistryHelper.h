#pragma once
// The product's entry under the Uninstall key: whether it is installed, where, and removing it. The
// key is named by the configured GUID; an empty GUID, or one that would name another key (it holds a
// separator), is never turned into a key path, so the Uninstall root itself is never read or cleared.
#include <QString>

namespace appinstaller {

class RegistryHelper
{
public:
    static RegistryHelper* instance();

    // The Uninstall root for the machine's architecture, ending in a backslash.
    static QString uninstallRoot();

    [[nodiscard]] bool keyExists(const QString& guid) const;
    [[nodiscard]] bool isInstalled() const;
    QString readValue(const QString& name, const QString& guid) const;
    QString getInstallLocation() const;
    // Removes the configured GUID's key with all its values; false when it could not be written.
    [[nodiscard]] bool deleteKey() const;

private:
    RegistryHelper() = default;
};

} // namespace appinstaller
