/*
 * Lays out the title bar: a stretch pushes a 24 x 24 close button to the right edge, aligned to
 * the top, and its click is re-emitted as signalClose.
 */
#include "CustomTitleWidget.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace appinstaller {

CustomTitleWidget::CustomTitleWidget(QWidget* parent) : CFancyTitle(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 16, 16, 0);
    layout->addStretch(1);
    m_pClosePushbutton = new QPushButton(this);
    // The code gives the button no icon; the object name is what style sheets can select it by.
    m_pClosePushbutton->setObjectName(QStringLiteral("m_pClosePushbutton"));
    m_pClosePushbutton->setFixedSize(24, 24);
    layout->addWidget(m_pClosePushbutton, 0, Qt::AlignTop);
    connect(m_pClosePushbutton, &QPushButton::clicked, this, &CustomTitleWidget::signalClose);
}

} // namespace appinstaller
