#pragma once
// The help balloon of the parameter pages: a borderless, translucent tool window painting a light
// rounded balloon with a pointer at its top edge, around a text wrapped at 275 pixels. The page
// fills it with setTipText, places it under its TipInfoBtn and shows or hides it.
#include <memory>

#include <QFrame>

#include "basalt/ITranslationSupport.h"

class QLabel;

namespace Ui {
class TipInfoFrame;
}

namespace camwise {

class TipInfoFrame : public QFrame, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    explicit TipInfoFrame(QWidget* parent = nullptr);
    ~TipInfoFrame() override;

    // Sets the text and fits the balloon to it: 275 pixels wide, as high as the wrapped text.
    void setTipText(const QString& strText);
    QLabel* textLabel() const;

    // Empties the text: the page sets it again, translated, before it next shows the balloon.
    void retranslate() override;

    static const int kTextWidth = 275;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::TipInfoFrame> m_pUi;
};

} // namespace camwise
