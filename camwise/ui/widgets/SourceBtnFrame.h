#pragma once
// The row of four buttons with which the user picks the current preview window. A click writes the
// process-wide current window number (settings/CurrentWindow.h), which the widgets read from there.
#include <memory>

#include <QFrame>

#include "basalt/ITranslationSupport.h"
#include "settings/CurrentWindow.h"

namespace Ui {
class SourceBtnFrame;
}

namespace camwise {

class SourceBtnFrame : public QFrame, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    explicit SourceBtnFrame(QWidget* parent = nullptr);
    ~SourceBtnFrame() override;

    // Checks button 1 to 4 without a click: neither the number nor any signal changes. Other ids
    // do nothing.
    void setChecked(int id);
    // The checked button's id, 0 when none.
    int checkedId() const;

    void retranslate() override;

signals:
    void signialSourceBtnClicked(int id);

public slots:
    // Makes id the current window and announces it; the current window again does nothing.
    void onSourceBtnClicked(int id);

private:
    void setButtonTexts();

    std::unique_ptr<Ui::SourceBtnFrame> m_pUi;
};

} // namespace camwise
