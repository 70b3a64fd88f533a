#pragma once
// Page 0 of the sign-in dialog: user name, password, auto-login, the links to registration and to
// password recovery, the language menu, and the login itself. The login runs on a worker thread
// while the page waits in a local event loop with its inputs disabled; signalLoginOver reports the
// outcome, and a failure is explained by a tip at the edit concerned.
#include <memory>

#include <QWidget>

#include "basalt/ITranslationSupport.h"

class QAction;
class QMenu;

namespace Ui {
class LoginPage;
}

namespace commontoolsfw {

class LoginPage : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit LoginPage(QWidget* parent = nullptr);
    ~LoginPage() override;

    // False when the input check refuses the input (or a login is already running); true once a
    // login has run, whatever its outcome.
    bool login();
    void setUserAndPassword(const QString& userName, const QString& password);
    // The user name as typed, trimmed.
    QString userName() const;
    // The current user's name (the password is never kept), auto-login box cleared.
    void fillFromCurrentUser();
    // Marks the user name refused and explains why (text already translated).
    void showUserNameError(const QString& text);
    bool isLoggingIn() const { return m_bLoggingIn; }

    void retranslate() override;

signals:
    void signalRegister();
    void signalFrogotPassword();
    void signalStartLogin();
    void signalLoginOver(bool res);

private:
    void initUi();
    void initConnections();
    bool checkInput(bool passwordRequired);
    void showLanguageMenu();
    void onForgotPasswordClicked();
    void onAutoLoginDue();
    // byToken: sign the remembered user in by the store's auto-login token instead of a password.
    bool runLogin(bool byToken);

    std::unique_ptr<Ui::LoginPage> ui;
    QMenu* m_pLanguageMenu = nullptr;
    QAction* languageActionChinese = nullptr;
    QAction* languageActionEnglish = nullptr;
    QAction* skinTestAction = nullptr;
    bool m_bLoggingIn = false;
};

} // namespace commontoolsfw
