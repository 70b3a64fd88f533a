#include "PluginManager.h"

#include <QDebug>
#include <QDir>
#include <QMetaMethod>
#include <QPluginLoader>
#include <QThread>
#include <QWidget>

#include "keelson/Log.h"
#include "quillet/QuilletPath.h"

QObject* loadPluginLibrary(QString& error, const QString& name)
{
    // A bare name: the loader adds the platform's prefix and suffix (lib<name>.so).
    const QString path = QDir::cleanPath(quillet::GetTargetPath() + QLatin1Char('/') + name);
    // The loader is destroyed without unloading, so the library and its root object stay in memory.
    QPluginLoader loader(path, nullptr);
    QObject* object = loader.instance();
    if (!loader.isLoaded()) {
        error = loader.errorString();
        return nullptr;
    }
    if (!object) {
        error = loader.errorString();
    }
    return object;
}

int hostRequestCallBack(RequestType type, const QVariant& data, void* userData)
{
    if (!userData) {
        return -1;
    }
    PluginManager* manager = qobject_cast<PluginManager*>(static_cast<QObject*>(userData));
    if (!manager) {
        return -1;
    }
    // A queued call cannot carry the answer back: refuse requests from other threads outright.
    if (QThread::currentThread() != manager->thread()) {
        return -1;
    }
    // Emitting an int signal without a receiver would answer 0 rather than "not handled".
    if (!manager->isSignalConnected(QMetaMethod::fromSignal(&PluginManager::signalBasaltRequst))) {
        return -1;
    }
    int result = -1;
    if (!QMetaObject::invokeMethod(manager, "signalBasaltRequst", Qt::AutoConnection,
                                   Q_RETURN_ARG(int, result), Q_ARG(RequestType, type),
                                   Q_ARG(QVariant, data))) {
        return -1;
    }
    return result;
}

PluginManager::PluginManager() : QObject(nullptr) {}

PluginManager::~PluginManager() = default;

bool PluginManager::loadPlugin(const QString& name)
{
    QString error;
    QObject* object = loadPluginLibrary(error, name);
    if (!object) {
        qDebug().noquote() << QString("pq11 load plugin %1:").arg(name) << error;
        // Debug output alone is easily lost: desktops filter it out by their logging rules, and
        // without a terminal Qt hands it to the system journal. The program's log keeps the reason.
        KLOG_ERROR("Plug-in %s could not be loaded: %s", name.toUtf8().constData(),
                   error.toUtf8().constData());
        m_mapErrors.insert(name, error);
        return false;
    }
    m_mapErrors.remove(name);
    Interface* iface = dynamic_cast<Interface*>(object);
    m_mapPlugins.insert(name, iface);
    if (auto* business = dynamic_cast<AbstractBusinessPluginInterface*>(iface)) {
        business->SetBasaltCallBack(&hostRequestCallBack, this);
    }
    return true;
}

QWidget* PluginManager::pluginWidget(const QString& name)
{
    const auto it = m_mapPlugins.constFind(name);
    if (it == m_mapPlugins.constEnd()) {
        return nullptr;
    }
    auto* business = dynamic_cast<AbstractBusinessPluginInterface*>(it.value());
    return business ? business->getWidget() : nullptr;
}

void PluginManager::notifyTabChanged(const TabsInfo& info)
{
    if (m_mapPlugins.isEmpty()) {
        return;
    }
    const auto it = m_mapPlugins.constFind(info.strPluginName);
    if (it == m_mapPlugins.constEnd()) {
        return;
    }
    if (auto* business = dynamic_cast<AbstractBusinessPluginInterface*>(it.value())) {
        business->tabChanged(info);
    }
}

Interface* PluginManager::plugin(const QString& name) const
{
    return m_mapPlugins.value(name, nullptr);
}
