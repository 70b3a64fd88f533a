#pragma once
// The help balloon of the parameter pages: a borderless, translucent tool window painting a light
// rounded balloon with a pointer at its top edge, around a text wrapped at 275 pixels. The page
// fills it with setTipText, places it under its TipInfoBtn and shows or hides it.
// Where no compositor shows the clear margin (quillet::WindowShadowsShown), the window is cut to the
// balloon's outline, pointer included, and painted opaque inside it, so no black band shows.
#include <memory>

#include <QFrame>
#include <QPainterPath>
#include <QRegion>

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

    // The balloon with its pointer on the top edge, for a window of the size, and the pixels it fills.
    static QPainterPath outline(const QSize& size);
    static QRegion outlineRegion(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Masks the window to the balloon when no compositor runs; the whole window when one does.
    void fitToScreen();

    std::unique_ptr<Ui::TipInfoFrame> m_pUi;
};

} // namespace camwise
