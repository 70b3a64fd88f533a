/*
 * Builds the sign-on dialog around the given account, and its two buttons end it with SignedOn or
 * NotSignedOn. With an empty account the sign-on button is disabled, so the dialog can only end
 * with NotSignedOn.
 */
#include "SignOnWindow.h"

#include <pwd.h>
#include <unistd.h>

#include <QPushButton>

#include "ui_SignOnWindow.h"

namespace qorsso {

SignOnWindow::SignOnWindow(const QString& account, QWidget* parent)
    : QDialog(parent), ui(new Ui::SignOnWindow), m_strAccount(account)
{
    ui->setupUi(this);
    if (account.isEmpty()) {
        // No session account to vouch for: nothing to sign on with.
        ui->accountLabel->setText(tr("The desktop session has no account to sign on with."));
        ui->signOnBtn->setEnabled(false);
    } else {
        ui->accountLabel->setText(tr("Sign on to Vistro as %1?").arg(account));
    }
    connect(ui->signOnBtn, &QPushButton::clicked, this, [this] { done(SignedOn); });
    connect(ui->cancelBtn, &QPushButton::clicked, this, [this] { done(NotSignedOn); });
}

SignOnWindow::~SignOnWindow() = default;

QString SignOnWindow::sessionAccount()
{
    // Looks up the real user id; a missing entry or name gives an empty account, and the name is
    // cut to 256 characters.
    const struct passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_name) {
        return QString();
    }
    return QString::fromLocal8Bit(entry->pw_name).left(256);
}

} // namespace qorsso
