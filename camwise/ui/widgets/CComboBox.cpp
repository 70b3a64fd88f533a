/*
 * Records the current index at each left press before the combo box handles the press, so it names
 * the entry that was current before the popup opened.
 */
#include "CComboBox.h"

#include <QMouseEvent>

namespace camwise {

CComboBox::CComboBox(QWidget* parent) : QComboBox(parent) {}

CComboBox::~CComboBox() = default;

void CComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_iPressIndex = currentIndex();
    }
    QComboBox::mousePressEvent(event);
}

} // namespace camwise
