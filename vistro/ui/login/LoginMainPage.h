#pragma once
// The sign-in dialog: the modal gate a local user passes at start-up. A frameless 860 x 480 window
// whose right column stacks the login page (0), the registration page (1) and the security-question
// page (2); it routes the pages' signals, talks to the account store for sign-up, the stored
// questions and their check, and accepts itself only after a successful login. Closing it in any
// other way (close button, Escape) rejects it. GUI thread only.
#include <memory>

#include <QDialog>
#include <QPoint>

#include "basalt/ITranslationSupport.h"
#include "basalt/UserManager.h"

namespace Ui {
class LoginMainPage;
}

namespace commontoolsfw {

class LoggingInPage;
class LoginPage;
class PasswordProtectionPage;
class PasswordTip;
class RegisteredLocalAccountPage;

class LoginMainPage : public QDialog, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit LoginMainPage(QWidget* parent = nullptr);
    ~LoginMainPage() override;

    void retranslate() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initPages();
    void initConnections();
    void onRegister();
    void onForgotPassword();
    void onLoginOver(bool res);
    void onNextStep(const QString& strName, const QString& strPassword);
    void onLoginAfterReset(const QString& strName, const QString& strPassword);
    void onPasswordFocusChanged(bool bFocusIn);
    void onProtectionOk(const basalt::ProtectAnswerList& result);
    bool accountExists(const QString& userName) const;

    std::unique_ptr<Ui::LoginMainPage> ui;
    PasswordTip* m_pPasswordTip = nullptr;
    LoginPage* m_pLoginPage = nullptr;
    PasswordProtectionPage* m_pQuestionPage = nullptr;
    RegisteredLocalAccountPage* m_pRegisterPage = nullptr;
    LoggingInPage* m_pLoggingInPage = nullptr;
    QPoint m_dragOffset;
    bool m_bDragging = false;
    // The question page was opened by the forgot-password link; its back button leads to the login.
    bool verifying = false;
    // The account the forgot-password link was followed for (the name typed on the login page).
    QString m_strResetAccount;
    // Closed or accepted: a login that ends afterwards no longer accepts the dialog.
    bool m_bFinished = false;
};

} // namespace commontoolsfw
