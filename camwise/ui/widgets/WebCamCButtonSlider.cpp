/*
 * Lays out a minus button, a WebCamCSlider, a read-only value box and a plus button in one row
 * without spacing or margins, and wires the buttons to the slider. A click calls step with +1 or
 * -1. A press starts that button's own ClockTimer, whose timeout calls the same click slot, and
 * the release stops it. Every slider value change, whether from a step or a drag, writes the value
 * into the box, even while the box is hidden.
 */
#include "WebCamCButtonSlider.h"

#include <QHBoxLayout>
#include <QIcon>

#include "ClockTimer.h"
#include "WebCamCSlider.h"
#include "quillet/CLineEdit.h"
#include "quillet/CPushButton.h"

namespace camwise {

// m_bHideEdit is set in the initializer list because initUi reads it to decide whether the box is
// shown.
WebCamCButtonSlider::WebCamCButtonSlider(QWidget* parent, int bHideEdit)
    : QFrame(parent), m_bHideEdit(bHideEdit)
{
    initUi();
}

WebCamCButtonSlider::~WebCamCButtonSlider() = default;

void WebCamCButtonSlider::initUi()
{
    m_pSlider = new WebCamCSlider(Qt::Horizontal, this);
    // The slider takes the frame's height as it is at construction, before any layout has sized
    // the frame.
    m_pSlider->setFixedHeight(height());
    m_pSlider->setShowToolTip(1);

    m_pAddBtn = new quillet::CIconPushButton(QIcon(QStringLiteral(":/Gantry/Common/common_add.svg")), this);
    m_pMinusBtn =
        new quillet::CIconPushButton(QIcon(QStringLiteral(":/Gantry/Common/common_minus.svg")), this);
    for (quillet::CIconPushButton* button : {m_pAddBtn, m_pMinusBtn}) {
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(24, 24);
    }

    m_pValueEdit = new quillet::CLineEdit(this);
    m_pValueEdit->setReadOnly(true);
    m_pValueEdit->setFixedSize(48, 24);
    m_pValueEdit->setAlignment(Qt::AlignCenter);

    m_pLayout = new QHBoxLayout;
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(m_pMinusBtn);
    m_pLayout->addWidget(m_pSlider);
    m_pLayout->addWidget(m_pValueEdit);
    m_pLayout->addWidget(m_pAddBtn);
    m_pLayout->setGeometry(QRect(0, 0, width(), height()));
    setLayout(m_pLayout);

    // A hidden box still receives every value from onSliderValueChanged.
    m_pValueEdit->setVisible(m_bHideEdit == 0);

    connect(m_pAddBtn, &QPushButton::clicked, this, &WebCamCButtonSlider::onAddClicked);
    connect(m_pAddBtn, &QPushButton::pressed, this, &WebCamCButtonSlider::onAddPressed);
    connect(m_pAddBtn, &QPushButton::released, this, &WebCamCButtonSlider::onAddReleased);
    connect(m_pMinusBtn, &QPushButton::clicked, this, &WebCamCButtonSlider::onMinusClicked);
    connect(m_pMinusBtn, &QPushButton::pressed, this, &WebCamCButtonSlider::onMinusPressed);
    connect(m_pMinusBtn, &QPushButton::released, this, &WebCamCButtonSlider::onMinusReleased);
    connect(m_pSlider, &QSlider::valueChanged, this, &WebCamCButtonSlider::onSliderValueChanged);
}

void WebCamCButtonSlider::step(int direction)
{
    if (!m_pSlider || !m_pValueEdit) {
        return;
    }
    // QSlider clamps the new value to its range. With a range of 0..100, a step of 5 and a value
    // of 98, +1 asks for 103 and stores 100. At the maximum the value does not change, so
    // valueChanged is not emitted, but the tool tip below still shows.
    m_pSlider->setValue(m_pSlider->value() + direction * m_pSlider->singleStep());
    // setValue only schedules a repaint, so the tip is placed from the handle rectangle of the
    // previous paint.
    m_pSlider->OnShowToolTip(m_pSlider->value());
}

void WebCamCButtonSlider::onAddClicked()
{
    step(+1);
}

void WebCamCButtonSlider::onMinusClicked()
{
    step(-1);
}

void WebCamCButtonSlider::onAddPressed()
{
    // The timer is made once, as a child of the frame so it is deleted with it, and connected
    // once, so repeated presses never stack connections.
    if (!m_pAddTimer) {
        m_pAddTimer = new ClockTimer(this);
        connect(m_pAddTimer, &ClockTimer::timeout, this, &WebCamCButtonSlider::onAddClicked);
    }
    // start restarts the timer. A 250 ms hold gives two timer steps, then the click at release
    // adds a third.
    m_pAddTimer->start(kRepeatMs);
}

void WebCamCButtonSlider::onMinusPressed()
{
    if (!m_pMinusTimer) {
        m_pMinusTimer = new ClockTimer(this);
        connect(m_pMinusTimer, &ClockTimer::timeout, this, &WebCamCButtonSlider::onMinusClicked);
    }
    m_pMinusTimer->start(kRepeatMs);
}

void WebCamCButtonSlider::onAddReleased()
{
    // The timer is null only if no press ever reached onAddPressed.
    if (m_pAddTimer) {
        m_pAddTimer->stop();
    }
}

void WebCamCButtonSlider::onMinusReleased()
{
    if (m_pMinusTimer) {
        m_pMinusTimer->stop();
    }
}

void WebCamCButtonSlider::onSliderValueChanged(int iValue)
{
    // %1 takes the decimal form, so -5 shows as "-5".
    m_pValueEdit->setText(QStringLiteral("%1").arg(iValue));
}

void WebCamCButtonSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

} // namespace camwise
