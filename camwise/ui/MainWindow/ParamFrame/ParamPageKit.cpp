/*
 * Implements the helpers every parameter page shares: finding the camera through the current
 * window, placing tips and balloons over the preview area, and the property write path. A
 * PropertySlider ties a slider and a number field to one property set command. fill() loads the
 * range and the cached value from the camera record with both widgets' signals blocked, so it
 * never writes. A user's slider move updates the field and calls writeProperty. Typing in the
 * field only moves the slider, so every write starts from a slider value change. writeProperty
 * caches a value only once the device accepts it, which keeps the next fill() in step with the
 * camera.
 */
#include "ParamPageKit.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include "MessageTip.h"
#include "PageShared.h"
#include "PreviewContainerFrame.h"
#include "TipInfoFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "settings/CurrentWindow.h"

namespace camwise {
namespace parampage {

const char* const kWaitingGif = ":/Gantry/images/Gantry/Dialog/Loading.gif";

UsbDev* currentCamera()
{
    return manager()->getUsbDev(getCurrentSource());
}

QWidget* previewArea()
{
    return getPreviewContainer();
}

void showTip(int kind, const MessageTip::Text& text)
{
    MessageTip::showMessage(false, kind, text, previewArea());
}

// Example: a 80 x 30 button whose top-left is at global (100,200), with a balloon 120 wide, gives
// bottom centre (140,230) and corner (80,230).
QPoint balloonPosition(const QWidget* button, int balloonWidth)
{
    const QPoint bottomCentre = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
    return QPoint(bottomCentre.x() - balloonWidth / 2, bottomCentre.y());
}

void showBalloon(TipInfoFrame* balloon, const QWidget* button, const QString& text)
{
    balloon->setTipText(text);
    balloon->move(balloonPosition(button, balloon->width()));
    balloon->show();
}

int propertyCapIndex(uint32_t setCommand)
{
    // The range check comes first, so the unsigned subtraction cannot wrap. Example:
    // USB_SET_BRIGHTNESS + 4 gives 2, while USB_SET_BRIGHTNESS + 3 (odd) gives -1.
    if (setCommand < USB_SET_BRIGHTNESS || (setCommand - USB_SET_BRIGHTNESS) % 2 != 0) {
        return -1;
    }
    const int index = static_cast<int>((setCommand - USB_SET_BRIGHTNESS) / 2);
    return index < USB_PROPERTY_COUNT ? index : -1;
}

bool writeProperty(UsbDev* dev, uint32_t setCommand, int value)
{
    if (!dev) {
        return false;
    }
    tagUSB_VIDEO_PROPERTY property{};
    property.lValue = value;
    property.byMode = 2;
    if (!manager()->setParamInfo(dev, &property, setCommand)) {
        return false;
    }
    // Cached only after the device accepted the value, so fill() later shows what the camera
    // holds.
    manager()->storePropertyValue(dev, setCommand, value);
    return true;
}

PropertySlider::PropertySlider(QWidget* label, QSlider* slider, QLineEdit* field, uint32_t setCommand,
                               QWidget* page)
    : QObject(page), m_pLabel(label), m_pSlider(slider), m_pField(field), m_setCommand(setCommand),
      m_pPage(page)
{
    connect(m_pSlider, &QSlider::valueChanged, this, &PropertySlider::onSliderValueChanged);
    connect(m_pField, &QLineEdit::textChanged, this, &PropertySlider::onFieldTextChanged);
}

void PropertySlider::setEnabled(bool enabled)
{
    if (m_pLabel) {
        m_pLabel->setEnabled(enabled);
    }
    m_pSlider->setEnabled(enabled);
    m_pField->setEnabled(enabled);
}

void PropertySlider::clear()
{
    // Blocked so that resetting the widgets writes nothing and neither widget feeds the other.
    const QSignalBlocker sliderBlock(m_pSlider);
    const QSignalBlocker fieldBlock(m_pField);
    setEnabled(false);
    m_pSlider->setValue(m_pSlider->minimum());
    m_pField->setText(QString::number(m_pSlider->minimum()));
}

bool PropertySlider::fill(UsbDev* dev)
{
    clear();
    const int index = propertyCapIndex(m_setCommand);
    // Clearing first means each early return leaves the row disabled at its minimum.
    if (!dev || index < 0 || UsbDev::propertyIndex(m_setCommand) < 0 || dev->propertyCap(index).byMode == 0) {
        return false;
    }
    const tagUSB_PROPERTY cap = dev->propertyCap(index);
    const QSignalBlocker sliderBlock(m_pSlider);
    const QSignalBlocker fieldBlock(m_pField);
    // The range is set before setValue; otherwise the cached value would be clamped to the
    // previous camera's range.
    m_pSlider->setRange(cap.lMin, cap.lMax);
    // The field keeps only the latest validator: an older one would otherwise stay with the page.
    delete m_pField->validator();
    m_pField->setValidator(new QIntValidator(cap.lMin, cap.lMax, m_pPage));
    const int32_t cached = dev->propertyValue(m_setCommand).lValue;
    m_pSlider->setValue(cached);
    m_pField->setText(QString::number(cached));
    setEnabled(true);
    return true;
}

void PropertySlider::onSliderValueChanged(int value)
{
    {
        // Scoped so that only the field's echo is silenced; the write below runs unblocked. The
        // write goes to the current camera, not to the one passed to fill().
        const QSignalBlocker fieldBlock(m_pField);
        m_pField->setText(QString::number(value));
    }
    writeProperty(currentCamera(), m_setCommand, value);
}

void PropertySlider::onFieldTextChanged(const QString& text)
{
    // An empty or non-numeric text counts as 0; the slider clamps and writes only on a change.
    m_pSlider->setValue(text.toInt());
}

} // namespace parampage
} // namespace camwise
