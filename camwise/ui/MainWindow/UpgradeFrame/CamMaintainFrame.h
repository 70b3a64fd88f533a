#pragma once
// The maintenance page: version and serial of the current window's camera, and the firmware upgrade
// from a package the user picks. The upgrade itself is the upgrade dialog's.
//
// Threads: notify may come from the preview container's threads; it only emits the page's own
// signals, which reach the slots on the GUI thread.
#include <memory>

#include <QWidget>

#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"

namespace Ui {
class CamMaintainFrame;
}

namespace camwise {

class UsbDev;
class UpgradeWidget;

class CamMaintainFrame : public QWidget, public basalt::ITranslationSupport, public CPreviewObserver
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit CamMaintainFrame(QWidget* parent = nullptr);
    ~CamMaintainFrame() override;

    void notify(PreviewEvent& event) override;
    void retranslate() override;

    UpgradeWidget* upgradeWidget() const { return m_pUpgradeWidget; }

signals:
    void signalStopPreview();
    void signalClosePreview(int index);
    void signalStartPreview();

public slots:
    void onSourceBtnChanged(int iSourceType);
    void onUpgradeDevice();
    void onStopPreview();
    void onUpgradeStopPreview();
    void onStartPreview();

private:
    void showDeviceInfo(UsbDev* dev);

    std::unique_ptr<Ui::CamMaintainFrame> m_pUi;
    int m_iUserId = -1;
    UpgradeWidget* m_pUpgradeWidget = nullptr;
};

} // namespace camwise
