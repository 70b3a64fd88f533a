#pragma once
// Page 1 of the sign-in dialog: a new local account (name, password, confirmation; the security
// questions follow on page 2), or a new password for an account after its security answers were
// verified. Shows the password's strength while the user types and drives the password tip
// through signalPasswordFocusChanged.
#include <memory>

#include <QWidget>

#include "basalt/ITranslationSupport.h"

class QLineEdit;

namespace Ui {
class RegisteredLocalAccountPage;
}

namespace commontoolsfw {

class RegisteredLocalAccountPage : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    enum AccountMode
    {
        Register = 0,      // new account; the name is editable; the button reads "NextStep"
        ResetPassword = 1, // the name of the verified account, fixed; the button reads "Login"
    };

    explicit RegisteredLocalAccountPage(QWidget* parent = nullptr);
    ~RegisteredLocalAccountPage() override;

    void setMode(int mode);
    // The account whose password ResetPassword replaces: the one whose security answers were just
    // verified. Empty: the current user.
    void setResetAccount(const QString& userName) { m_strResetAccount = userName; }
    int mode() const { return m_mode; }
    // Empties and marks valid the three edits; both passwords go back to hidden text.
    void clearInput();
    void setBackVisible(bool visible);
    QLineEdit* passwordEdit() const;
    // The texts as typed.
    QString password() const;
    QString userName() const;
    // Marks the user name refused and explains why (text already translated).
    void showUserNameError(const QString& text);

    void retranslate() override;

signals:
    void signalBack();
    void signalNextStep(const QString& strName, const QString& strPassword);
    void signalLogin(const QString& strName, const QString& strPassword);
    void signalPasswordFocusChanged(bool bFocusIn);

private:
    void initUi();
    void initConnections();
    void updateStrength();
    // level: the strength (the hidden text); bars: how many of the four bars light up.
    void showLevel(int level, int bars);
    bool checkInput();
    void onNextStepClicked();
    void refuse(QLineEdit* edit, const QString& tip);

    std::unique_ptr<Ui::RegisteredLocalAccountPage> ui;
    int m_mode = Register;
    QString m_strResetAccount;
};

} // namespace commontoolsfw
