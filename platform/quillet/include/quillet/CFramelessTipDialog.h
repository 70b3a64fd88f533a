#pragma once
// Frame of the modal message boxes: a frameless dialog drawn as a rounded panel over a soft shadow,
// with a header (title and close button; dragging the header moves the dialog), an icon beside a
// column of texts, and a row with Cancel and Confirm (Confirm accepts, Cancel and close reject).
// Subclasses fill the texts and decide which buttons show.
#include "quillet/QuilletExport.h"
#include <QDialog>

#include "quillet/CWindowDrag.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class QUILLET_API CFramelessTipDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CFramelessTipDialog(QWidget* parent = nullptr);
    ~CFramelessTipDialog() override;

    static const int kShadowWidth = 10;
    // Height of the strip at the top that drags the dialog.
    static const int kHeaderHeight = 48;

protected:
    // Centres the dialog on its parent's window (when it has one) and runs it.
    int execCentred();

    QLabel* titleLabel() const { return m_pTitle; }
    QLabel* iconLabel() const { return m_pIcon; }
    // Plain-text, word-wrapped label of the message, last in the text column.
    QLabel* textLabel() const { return m_pText; }
    QVBoxLayout* textColumn() const { return m_pTextColumn; }
    QPushButton* confirmButton() const { return m_pConfirmBtn; }
    QPushButton* cancelButton() const { return m_pCancelBtn; }
    QToolButton* closeButton() const { return m_pCloseBtn; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_pTitle = nullptr;
    QLabel* m_pIcon = nullptr;
    QLabel* m_pText = nullptr;
    QVBoxLayout* m_pTextColumn = nullptr;
    QPushButton* m_pConfirmBtn = nullptr;
    QPushButton* m_pCancelBtn = nullptr;
    QToolButton* m_pCloseBtn = nullptr;
    CWindowDrag m_drag;
};

} // namespace quillet
