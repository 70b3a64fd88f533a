/*
 * Two helpers for a slider's mouse press, both using the style option the caller built for the
 * slider. One filters out presses; the other turns the press point into a value.
 */
#include "SliderPress.h"

#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace camwise {

bool refuseSliderPress(const QSlider* slider, const QStyleOptionSlider& option, const QMouseEvent* event)
{
    if (slider->minimum() == slider->maximum()) {
        return true;
    }
    // The XOR is nonzero when any button besides the one just pressed is held.
    if (event->buttons() ^ event->button()) {
        return true;
    }
    const int pageButtons = slider->style()->styleHint(QStyle::SH_Slider_PageSetButtons, &option, slider);
    // The style hint is a mask of mouse buttons.
    return (pageButtons & event->button()) == 0;
}

int sliderValueUnderPress(const QSlider* slider, const QStyleOptionSlider& option, const QMouseEvent* event)
{
    QStyle* style = slider->style();
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    // The top-left the handle would have if centred on the press. Handle at x 40 and width 20
    // (centre 49), press at 100: corner.x is 91.
    const QPoint corner = event->pos() - handle.center() + handle.topLeft();

    int pos = 0;
    int lowest = 0;
    int highest = 0;
    if (slider->orientation() == Qt::Horizontal) {
        const int length = handle.width();
        pos = corner.x();
        lowest = groove.x();
        // The last top-left position that keeps the whole handle inside the groove.
        highest = groove.right() - length + 1;
    } else {
        const int length = handle.height();
        pos = corner.y();
        lowest = groove.y();
        highest = groove.bottom() - length + 1;
    }
    // Maps the offset into the range from 0 to highest - lowest. option.upsideDown reverses the
    // direction.
    return QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), pos - lowest,
                                           highest - lowest, option.upsideDown);
}

} // namespace camwise
