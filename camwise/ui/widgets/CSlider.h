#pragma once
// The slider of the parameter pages: a press on the groove puts the handle's centre under the
// pointer at once (one valueChanged), instead of paging; a press on the handle drags as usual.
// SignalValueChangedReleased reports a value that a press-and-release actually changed.
#include <QSlider>

namespace camwise {

class CSlider : public QSlider
{
    Q_OBJECT
public:
    explicit CSlider(QWidget* parent = nullptr);
    CSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~CSlider() override;

    // Off on every slider the forms build.
    void setShowToolTip(bool show);
    bool showToolTip() const { return m_bShowToolTip; }
    // The value at the last accepted press; -1 before any.
    int pressValue() const { return m_iPressValue; }

signals:
    void SignalValueChangedReleased(int iValue);
    void SignalFocusOut();

public slots:
    // Shows the value as a tool tip at the pointer, when enabled and the pointer is over the slider.
    virtual void OnShowToolTip(int iValue);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    void init();

    bool m_bShowToolTip = false;
    int m_iPressValue = -1;
};

} // namespace camwise
