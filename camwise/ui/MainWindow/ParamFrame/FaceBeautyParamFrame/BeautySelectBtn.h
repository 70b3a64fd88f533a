#pragma once
// A selectable picture tile of the filter and make-up pages: the picture fills the inner button, a
// caption strip lies over its bottom, and a click reports the tile's number. GUI thread only.
#include <memory>

#include <QPushButton>

class QLabel;

namespace Ui {
class BeautySelectBtn;
}

namespace camwise {

class BeautySelectBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit BeautySelectBtn(QWidget* parent = nullptr);
    ~BeautySelectBtn() override;

    // The number the tile reports; 0 until set.
    void setBtnNum(int num) { m_iBtnNum = num; }
    int btnNum() const { return m_iBtnNum; }
    void setImage(const QString& path);
    void setCaption(const QString& text);
    void setSelected(bool selected);

    Ui::BeautySelectBtn* form() const { return ui.get(); }
    QLabel* captionLabel() const { return m_pCaptionLabel; }

signals:
    void signalSelectedBtnClicked(int btnNum);

public slots:
    void onBtnClicked();

private:
    std::unique_ptr<Ui::BeautySelectBtn> ui;
    QLabel* m_pCaptionLabel = nullptr;
    int m_iBtnNum = 0;
};

} // namespace camwise
