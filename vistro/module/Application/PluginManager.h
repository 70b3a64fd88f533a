#pragma once
// The host's owner of loaded plug-ins: loads each by its load name from the program folder, hands it
// the host callback, gives out its widget, forwards tab selections and turns every request a plug-in
// raises into signalBasaltRequst, which the main page answers. Lives on the GUI thread.
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include "PluginInterface.h"
#include "keelson/Singleton.h"

class QWidget;

// The root object of the plug-in library <program folder>/<name> (lib<name>.so), or null with error
// set to the loader's text. The library stays loaded until the process ends.
QObject* loadPluginLibrary(QString& error, const QString& name);

// The host's BasaltCallBack; userData is the PluginManager. Emits signalBasaltRequst and returns what
// the connected slot answered; -1 for a null context, no connected slot, or a call from a thread other
// than the manager's (a queued call cannot carry an answer, so nothing is invoked).
int hostRequestCallBack(RequestType type, const QVariant& data, void* userData);

class PluginManager : public QObject, public CSingleton<PluginManager>
{
    Q_OBJECT
    friend class keelson::CSingleton<PluginManager>;
    friend int hostRequestCallBack(RequestType type, const QVariant& data, void* userData);

public:
    ~PluginManager() override;

    // Loads and registers one plug-in; true when the library yielded a root object (also when that
    // object is not an Interface, which is then stored as null and gets no callback).
    [[nodiscard]] bool loadPlugin(const QString& name);
    // The plug-in's getWidget(), or null when the name is unknown or not a business plug-in.
    QWidget* pluginWidget(const QString& name);
    // Calls tabChanged(info) of the plug-in named by info.strPluginName, if it is loaded.
    void notifyTabChanged(const TabsInfo& info);
    // The registered pointer, or null.
    Interface* plugin(const QString& name) const;
    // Why the last load of that name failed; empty after a load that succeeded or none at all.
    QString loadError(const QString& name) const { return m_mapErrors.value(name); }

signals:
    // Found by name in hostRequestCallBack: keep the signature "signalBasaltRequst(RequestType,QVariant)".
    int signalBasaltRequst(RequestType type, QVariant data);

private:
    PluginManager();

    // Load name to the plug-in's Interface (null when the root object is not one). Plug-ins are never
    // deleted and their libraries never unloaded, so the pointers stay valid.
    QMap<QString, Interface*> m_mapPlugins;
    QMap<QString, QString> m_mapErrors;
};
