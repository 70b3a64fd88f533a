#pragma once
// Fixture of the picture page's tests: the pages' world (preview page, preview area, virtual clock)
// with one camera that offers the picture page's private types, and the picture page registered with
// the area as the central frame registers it. Helpers read back what reached the camera.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "CComboBox.h"
#include "CSlider.h"
#include "ClockSettle.h"
#include "CountDownWidget.h"
#include "PagesWorld.h"
#include "PicParamFrame.h"
#include "ui_PicParamFrame.h"

namespace pictest {

using namespace pagestest;

// Capability field of the serial: private types 1 (white-balance switch), 2 (picture mode), 3 (WDR),
// 7 (colour gamut), 10 (picture reset) and 12 (anti-flicker).
const char* const kPictureCaps = "88464000";

inline usbsim::DeviceDesc pictureCamera(const std::string& caps = kPictureCaps)
{
    return camera(1, {format(usbsim::StreamMjpeg, 640, 480, {30})}, caps);
}

class PicWorld
{
public:
    bool setUp(const usbsim::DeviceDesc& desc = pictureCamera())
    {
        if (!pages.setUp({desc})) {
            return false;
        }
        page = std::make_unique<camwise::PicParamFrame>();
        pages.area->attach(page.get());
        page->show();
        page->onSourceBtnChanged(1);
        return true;
    }

    // Starts camera 1's preview in window 1 through the preview page; the picture page fills itself
    // from the preview-started event.
    bool startPreview()
    {
        pages.pick(pages.ui()->camCombox, pages.cameraIndex("Camera 1"));
        dev = pages.cameraNamed("Camera 1");
        trellis::test::ClearJournal();
        return dev && dev->isPreviewing();
    }

    void tearDown()
    {
        if (page && pages.area) {
            pages.area->detach(page.get());
        }
        page.reset();
        dev = nullptr;
        pages.tearDown();
    }

    Ui::PicParamFrame* ui() const { return page->form(); }

    static std::shared_ptr<usbsim::Camera> simCamera()
    {
        const auto cameras = usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera);
        return cameras.empty() ? nullptr : std::static_pointer_cast<usbsim::Camera>(cameras.front());
    }
    static int32_t cameraProperty(int index)
    {
        int32_t value = 0;
        uint8_t mode = 0;
        simCamera()->getProperty(index, value, mode);
        return value;
    }

    // Writes of one command that the camera took, as the SDK decoded them ("value=5 mode=2").
    static QStringList writes(int command)
    {
        QStringList out;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            if (entry.command == command && entry.error == 0) {
                out << QString::fromStdString(entry.detail);
            }
        }
        return out;
    }

    // Private values written, in order: "type=value".
    static QStringList privateWrites()
    {
        QStringList out;
        int selected = 0;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            const int value = QString::fromStdString(entry.detail).section('=', 1).toInt();
            if (entry.command == USB_SET_PRIVATE_MODE) {
                selected = value == 0 || value == 0xFF ? 0 : usbsim::Camera::PrivateTypeOfId(value);
            } else if (entry.command == USB_SET_PRIVATE_VALUE && selected > 0) {
                out << QString("%1=%2").arg(selected).arg(value);
                selected = 0;
            }
        }
        return out;
    }

    // White-balance states (private type 1) the page read back, in order.
    static QList<int> whiteBalanceReads()
    {
        QList<int> out;
        bool typeOneSelected = false;
        for (const auto& entry : trellis::test::Journal()) {
            const int value = QString::fromStdString(entry.detail).section('=', 1).toInt();
            if (entry.command == USB_SET_PRIVATE_VALUE) {
                typeOneSelected = value == usbsim::Camera::PrivateIdOfType(1);
            } else if (entry.command == USB_GET_PRIVATE_VALUE && typeOneSelected) {
                out << value;
                typeOneSelected = false;
            }
        }
        return out;
    }

    PagesWorld pages;
    std::unique_ptr<camwise::PicParamFrame> page;
    camwise::UsbDev* dev = nullptr;
};

} // namespace pictest
