#pragma once
// A passing wheel scrolls the page, not the camera's knobs: a slider, spin box or combo box of a page
// takes the wheel only while it has the focus (a click or Tab gives it; the wheel itself never does).
// Without the focus the wheel event goes on to the control's parents, so the page's scroll area
// scrolls as if the control were not there. GUI thread only.
#include <QObject>

class QWidget;

namespace camwise {

class WheelGuard : public QObject
{
    Q_OBJECT
public:
    // Guards one control: focus by click or Tab only, and the wheel only with the focus.
    static void guard(QWidget* control);
    // Guards every slider (scroll bars aside), spin box and combo box under the page now, and again
    // each time the page is shown, so that controls a page adds later are guarded too.
    static void guardPage(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent);
    static WheelGuard* instance();
    static void guardChildren(QWidget* page);
};

} // namespace camwise
