#pragma once
// Fixture of the parameter pages' tests: cameras of the test's own choosing on the simulated bus, a
// preview area on screen wired to a preview page the way the central frame wires them, the SDK's
// channels on manual frame delivery and Keelson's clock virtual.
#include <QComboBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "BasaltTestSupport.h"
#include "CLabel.h"
#include "MessageTip.h"
#include "PreviewContainerFrame.h"
#include "PreviewParamFrame.h"
#include "SourceBtnFrame.h"
#include "basalt/FileRead.h"
#include "devices/DevPrivateCap.h"
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "keelson/TimeTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "ui_PreviewParamFrame.h"
#include "usbsim/UsbSim.h"

namespace pagestest {

inline camwise::UsbDevManage* manager()
{
    return CSingleton<camwise::UsbDevManage>::Instance();
}

// A camera with its own capability table; serial "00004000_..." marks anti-flicker (type 12) support.
inline usbsim::DeviceDesc camera(int n, std::vector<usbsim::VideoFormat> formats = {},
                                 const std::string& caps = "00004000")
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Camera;
    d.vid = 0x2E1A;
    d.pid = 0x4C01;
    d.serial = caps + "_CAM_" + std::to_string(n);
    d.name = "Camera " + std::to_string(n);
    d.path = "usbsim/camera/" + std::to_string(n);
    d.parentId = "USB\\ROOT\\" + std::to_string(n);
    d.channel = uint8_t(n);
    d.model = "pro";
    d.videoFormats = std::move(formats);
    return d;
}

inline usbsim::VideoFormat format(int type, int width, int height, std::vector<int32_t> rates)
{
    usbsim::VideoFormat f;
    f.streamType = type;
    f.width = width;
    f.height = height;
    f.frameRates = std::move(rates);
    return f;
}

class PagesWorld
{
public:
    bool setUp(const std::vector<usbsim::DeviceDesc>& cameras)
    {
        trellis::test::Reset();
        if (!CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit()) {
            return false;
        }
        trellis::test::SetManualFrames(true);
        clock = std::make_unique<keelson::VirtualClock>();
        store = std::make_unique<basalttest::TemporaryStore>();
        folder = std::make_unique<QTemporaryDir>();
        if (!basalt::FileRead::Instance()->set("base", "fileStoragePath", folder->path())) {
            return false;
        }
        manager()->updateDevInfo(false); // records of earlier tests are retired first
        for (const auto& desc : cameras) {
            usbsim::Bus::Instance()->plug(desc);
        }
        sources = std::make_unique<camwise::SourceBtnFrame>();
        sources->onSourceBtnClicked(1);
        // As the central frame builds it: the page first (its constructor enumerates), then the area.
        page = std::make_unique<camwise::PreviewParamFrame>();
        area = std::make_unique<camwise::PreviewContainerFrame>();
        camwise::setPreviewContainer(area.get());
        area->resize(800, 600);
        area->show();
        area->onSplitTypeChanged(7);
        QObject::connect(page.get(), &camwise::PreviewParamFrame::signalPreview, area.get(),
                         &camwise::PreviewContainerFrame::onPreview);
        QObject::connect(page.get(), &camwise::PreviewParamFrame::signalStopPreview, area.get(),
                         &camwise::PreviewContainerFrame::onStopPreview);
        area->attach(page.get());
        manager()->attach(area.get());
        page->show();
        trellis::test::ClearJournal();
        return QTest::qWaitForWindowExposed(area.get());
    }

    void tearDown()
    {
        if (area) {
            area->detach(page.get());
            manager()->detach(area.get());
        }
        page.reset(); // stops the current window's preview through the area
        camwise::setPreviewContainer(nullptr);
        area.reset();
        trellis::test::Reset();
        manager()->updateDevInfo(false);
        trellis::test::SetManualFrames(false);
        sources.reset();
        store.reset();
        clock.reset();
    }

    Ui::PreviewParamFrame* ui() const { return page->form(); }

    camwise::UsbDev* cameraNamed(const std::string& name) const
    {
        for (camwise::UsbDev* dev : manager()->getUsbDevList()) {
            if (dev->deviceName() == name) {
                return dev;
            }
        }
        return nullptr;
    }
    int cameraIndex(const std::string& name) const
    {
        return ui()->camCombox->findText(QString::fromStdString(name));
    }

    // Picks an item of the camera list as the keyboard does: the list's own change signal, no press.
    void pick(QComboBox* list, int index) const { list->setCurrentIndex(index); }
    void switchWindow(int window)
    {
        sources->onSourceBtnClicked(window);
        page->onSourceBtnChanged(window);
    }

    // Video parameter writes (3004) in the journal, as the SDK decoded them.
    static QStringList videoWrites()
    {
        QStringList out;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            if (entry.command == USB_SET_VIDEO_PARAM) {
                out << QString::fromStdString(entry.detail);
            }
        }
        return out;
    }

    QStringList tips() const
    {
        QStringList out;
        for (auto* tip : area->findChildren<camwise::MessageTip*>()) {
            if (auto* label = tip->findChild<camwise::CLabel*>("messageLabel")) {
                out << label->strText();
            }
        }
        return out;
    }
    // The kind of each tip, as its icon shows it ("iconBtnFailed", "iconBtnSuccess", ...).
    QStringList tipKinds() const
    {
        QStringList out;
        for (auto* tip : area->findChildren<camwise::MessageTip*>()) {
            for (int kind : {camwise::MessageTipSuccess, camwise::MessageTipFailed,
                             camwise::MessageTipWarning, camwise::MessageTipQuestion}) {
                if (tip->findChild<QWidget*>(camwise::MessageTip::iconObjectName(kind))) {
                    out << camwise::MessageTip::iconObjectName(kind);
                }
            }
        }
        return out;
    }
    void closeTips() const { qDeleteAll(area->findChildren<camwise::MessageTip*>()); }

    static QStringList items(const QComboBox* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            out << list->itemText(i);
        }
        return out;
    }

    std::unique_ptr<keelson::VirtualClock> clock;
    std::unique_ptr<basalttest::TemporaryStore> store;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<camwise::SourceBtnFrame> sources;
    std::unique_ptr<camwise::PreviewParamFrame> page;
    std::unique_ptr<camwise::PreviewContainerFrame> area;
};

// Private writes that reached the camera, in order, as "type=value" (a 3034 naming the register,
// then the 3042 with the value); read sessions and refused writes are left out.
inline QStringList privateWrites()
{
    QStringList out;
    int pending = 0;
    for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
        const QString detail = QString::fromStdString(entry.detail);
        const int value = detail.section(QLatin1Char('='), 1).toInt();
        if (entry.error != 0) {
            pending = 0;
        } else if (entry.command == USB_SET_PRIVATE_MODE) {
            pending = 0;
            for (int type = 1; type <= 24 && value != 0 && value != 0xFF; ++type) {
                if (camwise::DevPrivateCap::writeId(type) == value) {
                    pending = type;
                }
            }
        } else if (entry.command == USB_SET_PRIVATE_VALUE && pending != 0) {
            out << QStringLiteral("%1=%2").arg(pending).arg(value);
            pending = 0;
        }
    }
    return out;
}

} // namespace pagestest
