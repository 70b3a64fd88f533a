#pragma once
// The plug-in object: the one root object of libCamwise.so, created by Qt's plug-in loader. Building
// it builds the whole plug-in window (WebCamMainFrame); the host reaches the interface from the
// loader's QObject by a cross-cast, hands over its callback and embeds the window. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "PluginInterface.h"

namespace camwise {
class WebCamMainFrame;
}

// qt_metacast answers the interface's own name with the interface: a plug-in loader user that asks by
// name finds it as a dynamic_cast does.
Q_DECLARE_INTERFACE(AbstractBusinessPluginInterface, "AbstractBusinessPluginInterface")

class Camwise : public QObject, public AbstractBusinessPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "CommonTool.Camwise")
    Q_INTERFACES(AbstractBusinessPluginInterface)

public:
    explicit Camwise(QObject* parent = nullptr);
    // Leaves the main frame alone: the host's main page owns and destroys it.
    ~Camwise() override;

    QString displayName() const override;
    QString pluginName() const override;
    QString pluginType() const override;
    QString pluginVersion() const override;
    [[nodiscard]] bool firstFlag() override;
    [[nodiscard]] bool secondFlag() override;
    QWidget* getWidget() override;
    void tabChanged(const TabsInfo& info) override;
    void SetBasaltCallBack(BasaltCallBack callback, void* userData) override;

public slots:
    // The host's answer; -1 while the host has handed over no callback.
    int onCommonRequest(RequestType type, const QVariant& data) override;

private:
    // Guarded: once the host's main page has destroyed the frame, getWidget answers null rather than a
    // freed pointer.
    QPointer<camwise::WebCamMainFrame> m_pMainFrame;
    BasaltCallBack m_callback = nullptr;
    void* m_userData = nullptr;
};
