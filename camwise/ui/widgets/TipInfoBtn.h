#pragma once
// The small help button of the parameter pages: it announces the pointer entering and leaving, and
// the page shows or hides its TipInfoFrame balloon in answer.
#include <QPushButton>

namespace camwise {

class TipInfoBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TipInfoBtn(QWidget* parent = nullptr);
    ~TipInfoBtn() override;

signals:
    void showTipInfoFrame();
    void hideTipInfoFrame();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace camwise
