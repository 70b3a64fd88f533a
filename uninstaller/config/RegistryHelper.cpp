/*
 * Maps a product GUID to its key under the HKEY_LOCAL_MACHINE Uninstall root and checks, reads or
 * clears that key through win32::RegistryKey. Each keyed method passes the GUID through usableGuid
 * and only then builds the path with keyPath, whose root comes from uninstallRoot. isInstalled,
 * getInstallLocation and deleteKey take the GUID from UninstallConfig, and the helper itself holds
 * no state.
 */
#include "RegistryHelper.h"

#include <QMutex>

#include <atomic>

#include "UninstallConfig.h"
#include "win32/Registry.h"
#include "win32/SystemInfo.h"

namespace appinstaller {

namespace {

bool usableGuid(const QString& guid)
{
    // An empty GUID would make keyPath end at the Uninstall root itself, and a backslash or slash
    // would reach some other key, so both are rejected.
    return !guid.isEmpty() && !guid.contains(QLatin1Char('\\')) && !guid.contains(QLatin1Char('/'));
}

QString keyPath(const QString& guid)
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + RegistryHelper::uninstallRoot() + guid;
}

} // namespace

RegistryHelper* RegistryHelper::instance()
{
    static std::atomic<RegistryHelper*> s_instance{nullptr};
    static QMutex s_mutex;
    // Acquire pairs with the release store below, so a caller that sees the pointer also sees the
    // finished object; the second load runs under the mutex, which already orders it.
    RegistryHelper* p = s_instance.load(std::memory_order_acquire);
    if (!p) {
        QMutexLocker lock(&s_mutex);
        p = s_instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new RegistryHelper; // lives until exit
            s_instance.store(p, std::memory_order_release);
        }
    }
    return p;
}

QString RegistryHelper::uninstallRoot()
{
    const int arch = win32::NativeProcessorArchitecture();
    if (arch == win32::ProcessorArchitectureAmd64 || arch == win32::ProcessorArchitectureIa64) {
        return QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    }
    return QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
}

bool RegistryHelper::keyExists(const QString& guid) const
{
    if (!usableGuid(guid)) {
        return false;
    }
    const win32::RegistryKey key(keyPath(guid));
    return !key.allKeys().isEmpty();
}

bool RegistryHelper::isInstalled() const
{
    return keyExists(UninstallConfig::instance()->getGuid());
}

QString RegistryHelper::readValue(const QString& name, const QString& guid) const
{
    if (!usableGuid(guid)) {
        return QString();
    }
    const win32::RegistryKey key(keyPath(guid));
    return key.value(name).toString();
}

QString RegistryHelper::getInstallLocation() const
{
    return readValue(QStringLiteral("InstallLocation"), UninstallConfig::instance()->getGuid());
}

bool RegistryHelper::deleteKey() const
{
    const QString guid = UninstallConfig::instance()->getGuid();
    if (!usableGuid(guid)) {
        return false;
    }
    win32::RegistryKey key(keyPath(guid));
    key.clear();
    return key.sync();
}

} // namespace appinstaller
