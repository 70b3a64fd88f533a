#pragma once
// Line edits with an icon at the left; the icon switches to its active picture while the edit
// has the focus.
#include "gantry/GantryExport.h"
#include <QLineEdit>

class QLabel;
class QToolButton;

namespace gantry {

class GANTRY_API LeftIconLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LeftIconLineEdit(QWidget* parent = nullptr);
    ~LeftIconLineEdit() override;

    // The normal picture and the picture while focused (file or resource paths).
    void setIcon(const QString& normal, const QString& active);
    void setIconSize(const QSize& size);
    QSize iconSize() const { return m_iconSize; }

signals:
    void signalFocusIn();
    void signalFocusOut();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Space kept free at the right for subclasses' buttons.
    void setRightReserve(int pixels);

private:
    void refreshIcon();
    void updateMargins();

    QLabel* m_pIcon = nullptr;
    QString m_strNormal;
    QString m_strActive;
    QSize m_iconSize{20, 20};
    int m_iRightReserve = 0;
};

// Password edit: the text is hidden until the show-password button at the right is toggled.
class GANTRY_API PasswordLineEdit : public LeftIconLineEdit
{
    Q_OBJECT
public:
    explicit PasswordLineEdit(QWidget* parent = nullptr);
    ~PasswordLineEdit() override;

    // The button's picture while the text is hidden, and while it is shown.
    void setCheckBtnIcon(const QString& whileHidden, const QString& whileShown);
    void setPasswordVisible(bool visible);
    [[nodiscard]] bool isPasswordVisible() const;
    QToolButton* checkButton() const { return m_pCheckBtn; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshCheckIcon();

    QToolButton* m_pCheckBtn = nullptr;
    QString m_strHiddenIcon;
    QString m_strShownIcon;
};

} // namespace gantry
