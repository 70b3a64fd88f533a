/*
 * Gives the button slider flat buttons and the slider style, forwards range and value to the inner
 * slider, and relays its valueChanged as signalValueChanged through a stored connection.
 * CSpecialBtnSlider can replace that relay with reports at drag release and at button clicks.
 */
#include "CBtnSlider.h"

#include "WebCamCSlider.h"
#include "quillet/CPushButton.h"

namespace camwise {

// A 2 px groove with rounded 4 px pages: the filled side is accent-coloured and the rest grey,
// both greyer when disabled. The 24 px handle has negative margins so it overhangs the thin
// groove.
const char* const CBtnSlider::kSliderStyle =
    "QSlider::sub-page:horizontal{background:#5864FF;height:4px;border-radius:2px;}"
    "QSlider::groove:horizontal{height:2px;margin:0 0;left:12px;right:9px;border-radius:1px;}"
    "QSlider::add-page:horizontal{background:#999999;height:4px;border-radius:2px;}"
    "QSlider::add-page:horizontal:disabled{background:#666666;}"
    "QSlider::sub-page:horizontal:disabled{background:#999999;height:4px;}"
    "QSlider::handle:horizontal{width:24px;height:24px;margin:-14px -14px;}";

CBtnSlider::CBtnSlider(QWidget* parent) : WebCamCButtonSlider(parent, 1)
{
    addButton()->setStyleSheet(QStringLiteral("border:none;"));
    minusButton()->setStyleSheet(QStringLiteral("border:none;"));
    slider()->setStyleSheet(QString::fromLatin1(kSliderStyle));
    // The handle is kept so setReleaseMode can cut this one relay and leave other connections to
    // valueChanged in place.
    m_valueRelay = connect(slider(), &QSlider::valueChanged, this, &CBtnSlider::signalValueChanged);
}

CBtnSlider::~CBtnSlider() = default;

void CBtnSlider::setRange(int minimum, int maximum)
{
    slider()->setRange(minimum, maximum);
}

void CBtnSlider::setValue(int value)
{
    slider()->setValue(value);
}

int CBtnSlider::minimum() const
{
    return slider()->minimum();
}

int CBtnSlider::value() const
{
    return slider()->value();
}

CSpecialBtnSlider::CSpecialBtnSlider(QWidget* parent) : CBtnSlider(parent) {}

CSpecialBtnSlider::~CSpecialBtnSlider() = default;

void CSpecialBtnSlider::setReleaseMode()
{
    // After this, plain value changes, including those from setValue, no longer emit
    // signalValueChanged. Only the release signal and the clicks below do.
    disconnect(m_valueRelay);
    // UniqueConnection makes a repeated call harmless: each report is still emitted once, not
    // twice.
    connect(slider(), &WebCamCSlider::SignalValueChangedReleased, this, &CBtnSlider::signalValueChanged,
            Qt::UniqueConnection);
    connect(addButton(), &QPushButton::clicked, this, &CSpecialBtnSlider::onBtnClicked, Qt::UniqueConnection);
    connect(minusButton(), &QPushButton::clicked, this, &CSpecialBtnSlider::onBtnClicked,
            Qt::UniqueConnection);
}

void CSpecialBtnSlider::onBtnClicked()
{
    // Reports the slider's value as it stands when this slot runs.
    emit signalValueChanged(value());
}

} // namespace camwise
