#pragma once
// Fixture of the camera-control page's tests: the pages' world with the page attached to the preview
// area as the central frame attaches it, cameras whose properties the test chooses, and helpers that
// read the SDK's journal and click the page's switches as a user does.
#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>
#include <utility>
#include <vector>

#include "CSlider.h"
#include "CamCtrlParamFrame.h"
#include "DevRecordAccess.h"
#include "PagesWorld.h"
#include "trellis/TrellisChannelTestControl.h"
#include "ui_CamCtrlParamFrame.h"
#include "usbsim/Camera.h"

namespace camctrltest {

using namespace pagestest;

// Private types 4, 11, 12, 13, 18 and 19 in the serial's capability field.
constexpr const char* kFullCaps = "04015180";
// The same without best view (18) and speaker follow (19).
constexpr const char* kNoAiCaps = "04015000";

inline usbsim::Property prop(int min, int max, int def, uint8_t mode, int value, uint8_t valueMode)
{
    usbsim::Property p;
    p.min = min;
    p.max = max;
    p.def = def;
    p.mode = mode;
    p.value = value;
    p.valueMode = valueMode;
    return p;
}

inline usbsim::DeviceDesc controlCamera(const std::string& caps = kFullCaps,
                                        std::vector<std::pair<int, usbsim::Property>> properties = {})
{
    usbsim::DeviceDesc d = camera(1, {format(usbsim::StreamMjpeg, 640, 480, {30})}, caps);
    d.properties = std::move(properties);
    return d;
}

// Writes to the camera as "command detail", in order.
inline QStringList sets()
{
    QStringList out;
    for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
        out << QStringLiteral("%1 %2").arg(entry.command).arg(QString::fromStdString(entry.detail));
    }
    return out;
}

// Property writes of the page's five properties only.
inline QStringList propertySets()
{
    QStringList out;
    for (const QString& entry : sets()) {
        const int command = entry.section(' ', 0, 0).toInt();
        if (command == USB_SET_ZOOM || command == USB_SET_TILT || command == USB_SET_PAN ||
            command == USB_SET_FOCUS || command == USB_SET_EXPOSURE) {
            out << entry;
        }
    }
    return out;
}

inline void clickSwitch(QCheckBox* box)
{
    // On the indicator, where a user clicks an empty-text switch.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Colour classes of the test scene's bars and background.
inline QString colourClass(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > 190 && g > 190 && b > 190) {
        return "white";
    }
    if (b > 170 && r < 90 && g < 90) {
        return "blue";
    }
    if (r < 80 && g < 80 && b < 80) {
        return "dark";
    }
    return QStringLiteral("other(%1,%2,%3)").arg(r).arg(g).arg(b);
}

} // namespace camctrltest

namespace camctrltest {

class CamCtrlWorld
{
protected:
    PagesWorld world;
    std::unique_ptr<camwise::CamCtrlParamFrame> page;

    Ui::CamCtrlParamFrame* ui() const { return page->form(); }

    // The world with the page attached to the preview area as the central frame attaches it.
    bool setUp(const std::vector<usbsim::DeviceDesc>& cameras)
    {
        if (!world.setUp(cameras)) {
            return false;
        }
        page = std::make_unique<camwise::CamCtrlParamFrame>();
        world.area->attach(page.get());
        page->show();
        return true;
    }

    // Starts Camera 1 in window 1 (the page fills on the start event) and empties the journal.
    bool preview()
    {
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        trellis::test::ClearJournal();
        return dev && dev->isPreviewing();
    }

    camwise::UsbDev* dev() const { return world.cameraNamed("Camera 1"); }

    std::shared_ptr<usbsim::Camera> simCamera(const usbsim::DeviceDesc& desc) const
    {
        return std::dynamic_pointer_cast<usbsim::Camera>(usbsim::Bus::Instance()->findSame(desc));
    }

    // Keeps a private value in the camera's record, as the last read left it, and refreshes the page.
    void refreshWith(std::initializer_list<std::pair<int, int>> values)
    {
        camwise::test::DevRecordAccess::edit(*dev(), [&](const auto& f) {
            for (const auto& value : values) {
                *f.privateCap().valueSlot(value.first) = value.second;
            }
        });
        page->onSourceBtnChanged(1);
    }

    void tearDown()
    {
        trellis::test::ClearFaults();
        if (page) {
            world.area->detach(page.get());
            page.reset();
        }
        world.tearDown();
    }
};

} // namespace camctrltest
