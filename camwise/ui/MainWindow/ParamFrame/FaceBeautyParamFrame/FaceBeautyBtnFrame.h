#pragma once
// The row of the beauty container's four page buttons: skin (0), face shape (1), filter (2) and
// make-up (3). A click on a button other than the last one clicked announces its id; the container
// answers by showing that page and checking its button.
//
// GUI thread only.
#include <memory>

#include <QFrame>

#include "basalt/ITranslationSupport.h"

class QAbstractButton;
class QButtonGroup;

namespace Ui {
class FaceBeautyBtnFrame;
}

namespace camwise {

class FaceBeautyBtnFrame : public QFrame, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    static constexpr int kPageCount = 4;

    explicit FaceBeautyBtnFrame(QWidget* parent = nullptr);
    ~FaceBeautyBtnFrame() override;

    // Checks the button of that page; other indexes do nothing.
    void setBtnChecked(int index);
    QAbstractButton* button(int index) const;
    void retranslate() override;

    Ui::FaceBeautyBtnFrame* form() const { return ui.get(); }

signals:
    void signialSourceBtnClicked(int id);

public slots:
    void onSourceBtnClicked(int id);

private:
    void setCaptions();

    std::unique_ptr<Ui::FaceBeautyBtnFrame> ui;
    QButtonGroup* m_pBtnGroup;
    // Kept per frame: a frame built after an earlier one starts from the skin page like the first.
    int m_iLastId = 0;
};

} // namespace camwise
