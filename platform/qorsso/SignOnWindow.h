#pragma once
// The sign-on window of the stand-in single-sign-on program. Single sign-on trusts the desktop
// session: the window names the account the session belongs to and asks whether to sign on with it.
// The dialog's result is the program's exit code: 1 signed on, 0 anything else.
#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class SignOnWindow;
}

namespace qorsso {

class SignOnWindow : public QDialog
{
    Q_OBJECT
public:
    enum Result
    {
        NotSignedOn = 0,
        SignedOn = 1
    };

    explicit SignOnWindow(const QString& account, QWidget* parent = nullptr);
    ~SignOnWindow() override;

    QString account() const { return m_strAccount; }

    // The account of the desktop session (the user the process runs as); empty when unknown.
    static QString sessionAccount();

private:
    std::unique_ptr<Ui::SignOnWindow> ui;
    QString m_strAccount;
};

} // namespace qorsso
