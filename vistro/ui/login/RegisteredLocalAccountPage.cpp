/*
 * Runs the account page. initUi sets up icons, the name validator and texts, and initConnections
 * wires the buttons, the Return key and the edits. Each change to the name or password reruns
 * updateStrength, so the meter follows the input. The button and Return both run
 * onNextStepClicked, which lets input through only if checkInput accepts it. m_mode, set by
 * setMode, decides the texts and whether the result leaves by signalNextStep or replaces the
 * stored password and leaves by signalLogin.
 */
#include "RegisteredLocalAccountPage.h"

#include <QIcon>
#include <QStyle>
#include <algorithm>

#include "LoginUtil.h"
#include "basalt/ErrorInfoMgr.h"
#include "basalt/UserManager.h"
#include "keelson/EncryptLevel.h"
#include "quillet/CValidator.h"
#include "ui_RegisteredLocalAccountPage.h"

namespace commontoolsfw {

namespace {

// Takes the string by value so it can be reversed in place; "abc" gives "cba".
QString reversed(QString text)
{
    std::reverse(text.begin(), text.end());
    return text;
}

// The strength as keelson::EncryptLevel computes it from the name and password, both converted
// with toStdString; checkInput treats anything below 1 as unacceptable.
int strengthOf(const QString& userName, const QString& password)
{
    return keelson::EncryptLevel::GetEnCryptLevel(userName.toStdString(), password.toStdString());
}

} // namespace

RegisteredLocalAccountPage::RegisteredLocalAccountPage(QWidget* parent)
    : QWidget(parent), ui(new Ui::RegisteredLocalAccountPage)
{
    ui->setupUi(this);
    initUi();
    initConnections();
}

RegisteredLocalAccountPage::~RegisteredLocalAccountPage()
{
    // The password box loses the focus while the widgets go; this page must not hear of it then.
    ui->passwordLineEdit->disconnect(this);
    ui->userNameLineEdit->disconnect(this);
}

void RegisteredLocalAccountPage::initUi()
{
    // The strength word starts hidden; showLevel only changes its text.
    ui->levelTextLabel->hide();
    ui->backBtn->setIcon(QIcon(QStringLiteral(":/images/images/LoginPage/back.svg")));
    ui->backBtn->setIconSize(QSize(20, 20));
    ui->userNameLineEdit->setIcon(":/images/images/LoginPage/user_nor.svg",
                                  ":/images/images/LoginPage/user.svg");
    ui->userNameLineEdit->setIconSize(QSize(28, 28));
    ui->userNameLineEdit->setMaxLength(basalt::UserManager::kMaxNameLength);
    // The login page refuses these characters, so an account must not be created with them.
    ui->userNameLineEdit->setValidator(new quillet::CRegExpValidator(
        QRegExp(deniedUserNameCharacters(), Qt::CaseSensitive, QRegExp::RegExp), this));
    // The password boxes take any length, so that a pasted password is never cut unseen: one
    // longer than the store keeps is refused with the rule's words instead.
    for (gantry::PasswordLineEdit* edit : {ui->passwordLineEdit, ui->confirmPasswordLineEdit}) {
        edit->setIcon(":/images/images/LoginPage/password_nor.svg", ":/images/images/LoginPage/password.svg");
        edit->setIconSize(QSize(28, 28));
        edit->setCheckBtnIcon(":/images/images/LoginPage/common_password_visible.svg",
                              ":/images/images/LoginPage/common_password_unvisible.svg");
    }
    retranslate();
}

void RegisteredLocalAccountPage::initConnections()
{
    connect(ui->backBtn, &QPushButton::clicked, this, &RegisteredLocalAccountPage::signalBack);
    connect(ui->nextStepBtn, &QPushButton::clicked, this, &RegisteredLocalAccountPage::onNextStepClicked);
    // Return in any field does what the button below them does.
    setReturnAction(this, [this] { onNextStepClicked(); });
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(ui->userNameLineEdit), static_cast<QLineEdit*>(ui->passwordLineEdit),
          static_cast<QLineEdit*>(ui->confirmPasswordLineEdit)}) {
        clearRefusalOnEdit(edit);
    }
    connect(ui->userNameLineEdit, &QLineEdit::textChanged, this, &RegisteredLocalAccountPage::updateStrength);
    // Every change to the password also emits signalPasswordFocusChanged(true) as well as updating
    // the meter, so focus-in is sent again on each keystroke and not only when the box gains
    // focus.
    connect(ui->passwordLineEdit, &QLineEdit::textChanged, this, [this] {
        updateStrength();
        emit signalPasswordFocusChanged(true);
    });
    connect(ui->passwordLineEdit, &gantry::PasswordLineEdit::signalFocusIn, this,
            [this] { emit signalPasswordFocusChanged(true); });
    connect(ui->passwordLineEdit, &gantry::PasswordLineEdit::signalFocusOut, this,
            [this] { emit signalPasswordFocusChanged(false); });
}

void RegisteredLocalAccountPage::setMode(int mode)
{
    m_mode = mode;
    // Only Register lets the name be edited; a mode value other than the two still disables the
    // name but leaves the title and button texts as they were.
    ui->userNameLineEdit->setEnabled(mode == Register);
    if (mode == Register) {
        ui->titleLabel->setText(tr("Register"));
        ui->nextStepBtn->setText(tr("NextStep"));
    } else if (mode == ResetPassword) {
        // Reset mode starts from empty fields, then fills the fixed name: the account given to
        // setResetAccount if there is one, otherwise the current user's configured name.
        clearInput();
        ui->titleLabel->setText(tr("ToResetYourPassword"));
        ui->nextStepBtn->setText(tr("Login"));
        ui->userNameLineEdit->setText(
            m_strResetAccount.isEmpty()
                ? QString::fromStdString(loginUsers()->currentUserConfig().strUserName)
                : m_strResetAccount);
    }
}

void RegisteredLocalAccountPage::clearInput()
{
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(ui->userNameLineEdit), static_cast<QLineEdit*>(ui->passwordLineEdit),
          static_cast<QLineEdit*>(ui->confirmPasswordLineEdit)}) {
        // Each edit is marked valid again before it is emptied, so a refusal from an earlier
        // attempt does not carry over.
        setParamValid(edit, true);
        edit->clear();
    }
    ui->passwordLineEdit->setPasswordVisible(false);
    ui->confirmPasswordLineEdit->setPasswordVisible(false);
}

void RegisteredLocalAccountPage::setBackVisible(bool visible)
{
    ui->backBtn->setVisible(visible);
}

QLineEdit* RegisteredLocalAccountPage::passwordEdit() const
{
    return ui->passwordLineEdit;
}

QString RegisteredLocalAccountPage::password() const
{
    return ui->passwordLineEdit->text();
}

QString RegisteredLocalAccountPage::userName() const
{
    return ui->userNameLineEdit->text();
}

void RegisteredLocalAccountPage::showUserNameError(const QString& text)
{
    refuse(ui->userNameLineEdit, text);
}

void RegisteredLocalAccountPage::updateStrength()
{
    const QString password = ui->passwordLineEdit->text();
    // Example: at level 0, bars is 0 and no bar lights whatever characters were typed; at level 1
    // or more, bars is the count passwordCharacterKinds returns for the password.
    const int level = strengthOf(ui->userNameLineEdit->text(), password);
    // One bar per kind of character the password tip's first rule names, so a password of all four
    // kinds fills the meter; an unacceptable one lights none.
    showLevel(level, level >= 1 ? passwordCharacterKinds(password) : 0);
}

void RegisteredLocalAccountPage::showLevel(int level, int bars)
{
    // All four bars get the same property value, such as "level2" for two kinds; unpolish and
    // polish make the style sheet read the new value.
    const QString value = QString("level%1").arg(bars);
    for (QLabel* bar : {ui->level1Label, ui->level2Label, ui->level3Label, ui->level4Label}) {
        bar->setProperty("level", value);
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
        bar->update();
    }
    // Levels 0, 1 and 2 each have their own word; every other value reads "Strong".
    switch (level) {
    case 0:
        ui->levelTextLabel->setText(tr("InValid"));
        break;
    case 1:
        ui->levelTextLabel->setText(tr("Weak"));
        break;
    case 2:
        ui->levelTextLabel->setText(tr("Medium"));
        break;
    default:
        ui->levelTextLabel->setText(tr("Strong"));
        break;
    }
}

void RegisteredLocalAccountPage::refuse(QLineEdit* edit, const QString& tip)
{
    // Focus moves to the refused field first so it can be corrected at once; with an empty tip the
    // field is only marked, which is used where the password tip already states the rule.
    edit->setFocus();
    markRefused(this, edit);
    if (!tip.isEmpty()) {
        showWidgetTip(edit, tip);
    }
}

bool RegisteredLocalAccountPage::checkInput()
{
    QLineEdit* nameEdit = ui->userNameLineEdit;
    QLineEdit* passwordEdit = ui->passwordLineEdit;
    QLineEdit* confirmEdit = ui->confirmPasswordLineEdit;
    // Every field starts valid; the checks below then run in order, and the first failure refuses
    // a single field and returns false.
    for (QLineEdit* edit : {nameEdit, passwordEdit, confirmEdit}) {
        setParamValid(edit, true);
    }
    const QString name = nameEdit->text().trimmed();
    const QString password = passwordEdit->text();
    const QString confirm = confirmEdit->text();
    if (name.isEmpty()) {
        refuse(nameEdit, tr("TheUserNameCannotBeEmpty"));
        return false;
    }
    if (password.isEmpty()) {
        refuse(passwordEdit, tr("ThePasswordCannotBeEmptyM3XP9R0P"));
        return false;
    }
    if (passwordTooLong(password)) {
        refuse(passwordEdit, passwordLengthRule());
        return false;
    }
    // No tip for the two password rules: the password tip beside the box shows them.
    if (password.contains(name, Qt::CaseSensitive) || password.contains(reversed(name), Qt::CaseSensitive)) {
        // Example: name "abc" refuses the password "9cba9" because it holds the reversed name. The
        // name is the trimmed text, so spaces around it in the box do not change the test.
        refuse(passwordEdit, QString());
        return false;
    }
    if (confirm.isEmpty()) {
        refuse(confirmEdit, tr("TheConfirmPasswordIsRequired"));
        return false;
    }
    // This runs only once a confirmation is present, so an empty confirmation is reported before a
    // weak password.
    if (strengthOf(name, password) < 1) {
        refuse(passwordEdit, QString());
        return false;
    }
    // The mismatch is checked last, so the password itself has to pass every rule before the user
    // is asked to retype it.
    if (password != confirm) {
        refuse(confirmEdit, tr("TheTwoPassBauIGeHe"));
        return false;
    }
    for (QLineEdit* edit : {nameEdit, passwordEdit, confirmEdit}) {
        setParamValid(edit, true);
    }
    return true;
}

void RegisteredLocalAccountPage::onNextStepClicked()
{
    if (!checkInput()) {
        return;
    }
    // The same trimmed name that checkInput tested goes on; the password goes on as typed,
    // untrimmed.
    const QString name = ui->userNameLineEdit->text().trimmed();
    const QString password = ui->passwordLineEdit->text();
    if (m_mode == Register) {
        emit signalNextStep(name, password);
    } else if (m_mode == ResetPassword) {
        // Only a successful resetPassword leads to signalLogin with the new password.
        if (loginUsers()->resetPassword(name, password)) {
            emit signalLogin(name, password);
        } else {
            // The answers were verified, so this is the store failing; say so instead of doing nothing.
            showWidgetTip(ui->nextStepBtn,
                          basalt::ErrorInfoMgr().getTipMessageByCode(basalt::ErrorUnknown, 0, {}));
        }
    }
}

void RegisteredLocalAccountPage::retranslate()
{
    ui->userNameLineEdit->setPlaceholderText(tr("PleaseEnterAUserNameGbGIvbfd"));
    ui->passwordLineEdit->setPlaceholderText(tr("PleaseEnteBsbueHdw"));
    ui->confirmPasswordLineEdit->setPlaceholderText(tr("PleaseEnterYourPasswordAgain"));
    ui->retranslateUi(this);
    // setMode rewrites the title and button text in the current language; in ResetPassword mode it
    // also empties the fields and fills the name again.
    setMode(m_mode);
}

} // namespace commontoolsfw
