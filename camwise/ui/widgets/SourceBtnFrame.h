#pragma once
// The row of four buttons with which the user picks the current preview window, and the
// process-wide current window number (1 to 4) that every page reads.
//
// The number is written only on the GUI thread, by SourceBtnFrame::onSourceBtnClicked, and read
// without a lock on any thread (GUI, device-refresh threads, pool tasks): it is atomic, so a reader
// sees the old or the new value.
#include <memory>

#include <QFrame>

#include "basalt/ITranslationSupport.h"

namespace Ui {
class SourceBtnFrame;
}

namespace camwise {

// The current window number: 1 before any choice, then 1 to 4. No check, no side effect.
int getCurrentSource();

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
