#pragma once
// The picture and caption at the head of a beauty slider row. The page that uses it fixes its size.
// GUI thread only.
#include <memory>

#include <QPixmap>
#include <QWidget>

namespace Ui {
class PublicFaceWidget;
}

namespace camwise {

class PublicFaceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PublicFaceWidget(QWidget* parent = nullptr);
    ~PublicFaceWidget() override;

    // Shown scaled to the picture label's size.
    void setPicture(const QPixmap& pixmap);
    // Caption and its tool tip.
    void setLabelText(const QString& text);

    Ui::PublicFaceWidget* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::PublicFaceWidget> ui;
};

} // namespace camwise
