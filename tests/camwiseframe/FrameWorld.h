#pragma once
// Fixture of the central frame's tests: cameras of the test's own choosing on the simulated bus, the
// plug-in's main frame built over them and shown, the SDK's channels on manual frame delivery and
// Keelson's clock virtual. The frame starts the SDK itself.
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "BasaltTestSupport.h"
#include "CLabel.h"
#include "CPreviewFrame.h"
#include "MessageTip.h"
#include "PreviewContainerFrame.h"
#include "PreviewParamFrame.h"
#include "ScreenSplitBtnFrame.h"
#include "SourceBtnFrame.h"
#include "WebCamCentralFrame.h"
#include "WebCamMainFrame.h"
#include "basalt/FileRead.h"
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "keelson/TimeTestControl.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "ui_PreviewParamFrame.h"
#include "ui_WebCamCentralFrame.h"
#include "usbsim/UsbSim.h"
#include "usbsim/World.h"

namespace frametest {

inline camwise::UsbDevManage* manager()
{
    return CSingleton<camwise::UsbDevManage>::Instance();
}

inline usbsim::DeviceDesc camera(int n)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Camera;
    d.vid = 0x2E1A;
    d.pid = 0x4C01;
    d.serial = "00004000_CAM_" + std::to_string(n);
    d.name = "Camera " + std::to_string(n);
    d.path = "usbsim/camera/" + std::to_string(n);
    d.parentId = "USB\\ROOT\\" + std::to_string(n);
    d.channel = uint8_t(n);
    d.model = "pro";
    return d;
}

class FrameWorld
{
public:
    // storedFolder: the storage setting before the frame is built ("" leaves it unset).
    bool setUp(int cameras, const QString& storedFolder = QStringLiteral("<temporary>"))
    {
        std::vector<usbsim::DeviceDesc> devices;
        for (int n = 1; n <= cameras; ++n) {
            devices.push_back(camera(n));
        }
        return setUpDevices(devices, storedFolder);
    }

    bool setUpDevices(const std::vector<usbsim::DeviceDesc>& devices,
                      const QString& storedFolder = QStringLiteral("<temporary>"))
    {
        trellis::test::Reset();
        trellis::test::SetManualFrames(true);
        clock = std::make_unique<keelson::VirtualClock>();
        store = std::make_unique<basalttest::TemporaryStore>();
        folder = std::make_unique<QTemporaryDir>();
        if (!storedFolder.isEmpty()) {
            if (!basalt::FileRead::Instance()->set("base", "fileStoragePath",
                                                   storedFolder == "<temporary>" ? folder->path()
                                                                                 : storedFolder)) {
                return false;
            }
        }
        for (const auto& desc : devices) {
            usbsim::Bus::Instance()->plug(desc);
        }
        // The current window is process-wide; each test starts at window 1 as the plug-in does.
        camwise::SourceBtnFrame().onSourceBtnClicked(1);
        main = std::make_unique<camwise::WebCamMainFrame>();
        main->resize(1280, 800);
        main->show();
        trellis::test::ClearJournal();
        return QTest::qWaitForWindowExposed(main.get());
    }

    void tearDown()
    {
        closeTips();
        main.reset();
        // The manager retires its records while the SDK still runs; a test then starts from none.
        usbsim::Bus::Instance()->unplugAll();
        manager()->updateDevInfo(false);
        trellis::test::Reset();
        trellis::test::SetManualFrames(false);
        trellis::test::ClearFaults();
        store.reset();
        clock.reset();
        folder.reset();
    }

    camwise::WebCamCentralFrame* frame() const { return main->centralFrame(); }
    Ui::WebCamCentralFrame* ui() const { return frame()->form(); }
    camwise::PreviewContainerFrame* area() const { return frame()->previewArea(); }
    camwise::PreviewParamFrame* previewPage() const
    {
        return static_cast<camwise::PreviewParamFrame*>(frame()->page(camwise::NaviPreview));
    }

    QPushButton* sourceButton(int window) const
    {
        return ui()->sourceBtnFrame->findChild<QPushButton*>(QStringLiteral("source%1Btn").arg(window));
    }
    void clickSource(int window) const { QTest::mouseClick(sourceButton(window), Qt::LeftButton); }
    void clickSplit(int type) const
    {
        QTest::mouseClick(frame()->splitBar()->buttonGroup()->button(type), Qt::LeftButton);
    }

    camwise::UsbDev* cameraNamed(const std::string& name) const
    {
        for (camwise::UsbDev* dev : manager()->getUsbDevList()) {
            if (dev->deviceName() == name) {
                return dev;
            }
        }
        return nullptr;
    }
    // Picks the camera in the preview page's list for the current window, as the keyboard does; true
    // once its preview runs.
    bool startPreview(const std::string& name) const
    {
        QComboBox* list = previewPage()->form()->camCombox;
        list->setCurrentIndex(list->findText(QString::fromStdString(name)));
        camwise::UsbDev* dev = cameraNamed(name);
        return dev && dev->isPreviewing();
    }

    QStringList tips() const
    {
        QStringList out;
        for (auto* tip : area()->findChildren<camwise::MessageTip*>()) {
            if (auto* label = tip->findChild<camwise::CLabel*>("messageLabel")) {
                out << label->strText();
            }
        }
        return out;
    }
    void closeTips() const
    {
        if (main) {
            qDeleteAll(area()->findChildren<camwise::MessageTip*>());
        }
    }

    std::unique_ptr<keelson::VirtualClock> clock;
    std::unique_ptr<basalttest::TemporaryStore> store;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<camwise::WebCamMainFrame> main;
};

} // namespace frametest
