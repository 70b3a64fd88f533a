/*
 * Emits a signal when the pointer enters or leaves the button, then passes the event on to
 * QPushButton.
 */
#include "TipInfoBtn.h"

namespace camwise {

TipInfoBtn::TipInfoBtn(QWidget* parent) : QPushButton(parent) {}

TipInfoBtn::~TipInfoBtn() = default;

void TipInfoBtn::enterEvent(QEvent* event)
{
    emit showTipInfoFrame();
    QPushButton::enterEvent(event);
}

void TipInfoBtn::leaveEvent(QEvent* event)
{
    emit hideTipInfoFrame();
    QPushButton::leaveEvent(event);
}

} // namespace camwise
