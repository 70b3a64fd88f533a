#pragma once
// Modal message boxes of the shared GUI. Both return 1 when the user confirms and 0 when the
// dialog is cancelled or closed.
#include <QDialog>

class QLabel;
class QPushButton;

namespace gantry {

enum TipPicture
{
    TipPictureNone = 0,
    TipPictureSuccess = 1,
    TipPictureError = 2,
    TipPictureWarning = 3,
    TipPictureHint = 4,
};

class TipDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TipDialog(QWidget* parent = nullptr);
    ~TipDialog() override;

    void setPicture(int picture);
    void setTitle(const QString& title);
    void setText(const QString& text);
    void setButtons(const QString& okText, const QString& cancelText); // empty cancel: no Cancel button
    QString title() const;
    QString text() const;

    int exec() override;

    // One OK button (and the close button).
    static int showMessageInfo(int picture, const QString& title, const QString& text, QWidget* parent = nullptr);
    // OK and Cancel with the given texts.
    static int showMessageInfoOkAndCancelBtn(int picture, const QString& title, const QString& text,
                                             const QString& okText, const QString& cancelText,
                                             QWidget* parent = nullptr);

    static const int kShadowWidth = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_iPicture = TipPictureHint;
    QLabel* m_pPicture = nullptr;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pText = nullptr;
    QPushButton* m_pOkBtn = nullptr;
    QPushButton* m_pCancelBtn = nullptr;
    QPoint m_ptPressOffset;
    bool m_bPressed = false;
};

} // namespace gantry

using gantry::TipDialog;
