#pragma once
// A WebCamCSlider between a minus and a plus button, with an optional read-only value box. A click
// steps the slider by its single step; holding a button repeats the step every 100 ms (and the click
// at release adds one more). Each step shows the new value as a tool tip over the handle.
#include <QFrame>

class QHBoxLayout;

namespace quillet {
class CIconPushButton;
class CLineEdit;
} // namespace quillet

namespace camwise {

class ClockTimer;
class WebCamCSlider;

class WebCamCButtonSlider : public QFrame
{
    Q_OBJECT
public:
    // bHideEdit 0 shows the value box; any other value hides it.
    explicit WebCamCButtonSlider(QWidget* parent = nullptr, int bHideEdit = 0);
    ~WebCamCButtonSlider() override;

    WebCamCSlider* slider() const { return m_pSlider; }
    quillet::CIconPushButton* addButton() const { return m_pAddBtn; }
    quillet::CIconPushButton* minusButton() const { return m_pMinusBtn; }
    quillet::CLineEdit* valueEdit() const { return m_pValueEdit; }

    static const int kRepeatMs = 100;

protected slots:
    void onAddClicked();
    void onMinusClicked();
    void onAddPressed();
    void onMinusPressed();
    void onAddReleased();
    void onMinusReleased();
    void onSliderValueChanged(int iValue);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUi();
    void step(int direction);

    WebCamCSlider* m_pSlider = nullptr;
    quillet::CIconPushButton* m_pAddBtn = nullptr;
    quillet::CIconPushButton* m_pMinusBtn = nullptr;
    QHBoxLayout* m_pLayout = nullptr;
    quillet::CLineEdit* m_pValueEdit = nullptr;
    int m_bHideEdit = 0;
    // children of the frame, created on the first press of their button
    ClockTimer* m_pAddTimer = nullptr;
    ClockTimer* m_pMinusTimer = nullptr;
};

} // namespace camwise
