#pragma once
// Message bar: a small non-modal bar (a top-level tool window of its parent) with a state icon, a
// text and an optional close button. Without a close button it hides itself after five seconds.
#include "quillet/QuilletExport.h"
#include <QFrame>

class QLabel;
class QTimer;
class QToolButton;

namespace quillet {

QUILLET_API void CheckDialogTimeOutsForTest();

enum AlertState
{
    AlertSuccess = 0,
    AlertError = 1,
    AlertWarning = 2,
    AlertInformation = 3,
};

class QUILLET_API CNomalMessage : public QFrame
{
    Q_OBJECT
public:
    explicit CNomalMessage(QWidget* parent = nullptr);
    ~CNomalMessage() override;

    void setCloseEable(bool enable);
    [[nodiscard]] bool closeEnable() const { return m_bCloseEnable; }
    // Values outside the enumeration show the information state.
    void setState(int state);
    int state() const { return m_iState; }
    void setMsgText(const QString& text);
    QString msgText() const;

    static const int kSelfHideMs = 5000;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void armSelfHide();
    void onTick();
    friend void CheckDialogTimeOutsForTest();

    bool m_bCloseEnable = true;
    int m_iState = AlertInformation;
    QLabel* m_pIcon = nullptr;
    QLabel* m_pText = nullptr;
    QToolButton* m_pCloseBtn = nullptr;
    QTimer* m_pTick = nullptr;
    qint64 m_iDeadline = 0;
};

} // namespace quillet

using quillet::AlertState;
using quillet::CNomalMessage;
