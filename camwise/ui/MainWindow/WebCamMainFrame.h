#pragma once
// The widget the plug-in hands to the host: the navigation column on the left and the central frame
// on the right. Navigation clicks switch the central frame's page. GUI thread only.
#include <memory>

#include <QVariant>
#include <QWidget>

#include "NaviUnitType.h"
#include "PluginInterface.h"

namespace Ui {
class WebCamMainFrame;
}

namespace camwise {

class WebCamCentralFrame;

class WebCamMainFrame : public QWidget
{
    Q_OBJECT
public:
    explicit WebCamMainFrame(QWidget* parent = nullptr);
    ~WebCamMainFrame() override;

    WebCamCentralFrame* centralFrame() const { return m_pCentralFrame; }
    Ui::WebCamMainFrame* form() const { return ui.get(); }

signals:
    // A request to the host; the plug-in object answers it with the host's result. Nothing in the
    // plug-in raises one today.
    int signalCommonRequest(RequestType type, QVariant message);

public slots:
    void onNaviBarClicked(camwise::NaviUnitType type);

private:
    std::unique_ptr<Ui::WebCamMainFrame> ui;
    WebCamCentralFrame* m_pCentralFrame = nullptr;
};

} // namespace camwise
