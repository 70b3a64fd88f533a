#pragma once
// The styled button slider: no value box, flat buttons, the accent-coloured groove. Its value
// changes come out as signalValueChanged; CSpecialBtnSlider can report them only at release.
#include "WebCamCButtonSlider.h"

namespace camwise {

class CBtnSlider : public WebCamCButtonSlider
{
    Q_OBJECT
public:
    explicit CBtnSlider(QWidget* parent = nullptr);
    ~CBtnSlider() override;

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int minimum() const;
    int value() const;

    static const char* const kSliderStyle;

signals:
    void signalValueChanged(int iValue);

protected:
    QMetaObject::Connection m_valueRelay;
};

class CSpecialBtnSlider : public CBtnSlider
{
    Q_OBJECT
public:
    explicit CSpecialBtnSlider(QWidget* parent = nullptr);
    ~CSpecialBtnSlider() override;

    // From now on a drag reports its value once, at release, and each button click reports the
    // value after its step.
    void setReleaseMode();

public slots:
    void onBtnClicked();
};

} // namespace camwise
