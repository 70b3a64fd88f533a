#pragma once
// Press handling shared by CSlider and WebCamCSlider: which presses a slider refuses, and where the
// handle must go for its centre to lie under the press.
class QMouseEvent;
class QSlider;
class QStyleOptionSlider;

namespace camwise {

// True when the press must be ignored: an empty range, another button already held, or a button
// the style does not use for paging (the left one in the common styles).
bool refuseSliderPress(const QSlider* slider, const QStyleOptionSlider& option, const QMouseEvent* event);

// The value that puts the handle's centre under the press.
int sliderValueUnderPress(const QSlider* slider, const QStyleOptionSlider& option, const QMouseEvent* event);

} // namespace camwise
