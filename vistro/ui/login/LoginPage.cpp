#include "LoginPage.h"

#include <QEventLoop>
#include <QMenu>
#include <chrono>
#include <future>

#include "LoginUtil.h"
#include "basalt/AppConfig.h"
#include "basalt/UserManager.h"
#include "keelson/Log.h"
#include "quillet/CValidator.h"
#include "ui_LoginPage.h"

namespace commontoolsfw {

namespace {

// The auto-login starts a moment after the page shows, so that the dialog is drawn first.
const int kAutoLoginDelayMs = 100;
// Shared by every login page of the process: the test action cycles the skins 1, 0, 1, ...
int g_skinCounter = 0;

// A translation without a place for the number is shown as it is, without a warning.
QString withNumber(const QString& text, int number)
{
    return text.contains(QLatin1String("%1")) ? text.arg(number) : text;
}

} // namespace

LoginPage::LoginPage(QWidget* parent) : QWidget(parent), ui(new Ui::LoginPage)
{
    ui->setupUi(this);
    initUi();
    initConnections();
}

LoginPage::~LoginPage() = default;

void LoginPage::initUi()
{
    const basalt::UserConfig config = loginUsers()->currentUserConfig();
    const bool singleSignOn = config.userType == basalt::UserTypeSingleSignOn;
    ui->frogotPasswordBtn->setVisible(!singleSignOn);
    ui->registerAccountBtn->setVisible(!singleSignOn);

    m_pLanguageMenu = new QMenu(this);
    m_pLanguageMenu->setFixedWidth(100);
    languageActionChinese = m_pLanguageMenu->addAction(tr("SimplifiedChinese"));
    languageActionEnglish = m_pLanguageMenu->addAction(tr("English"));
    skinTestAction = m_pLanguageMenu->addAction(QStringLiteral("换皮肤测试"));
    connect(languageActionChinese, &QAction::triggered, this, [this] {
        (void)basalt::AppConfig::Instance()->changeLanguage(basalt::LanguageSimplifiedChinese); // known
        ui->languageChangeBtn->setText(languageActionChinese->text());
    });
    connect(languageActionEnglish, &QAction::triggered, this, [this] {
        (void)basalt::AppConfig::Instance()->changeLanguage(basalt::LanguageEnglish); // known
        ui->languageChangeBtn->setText(languageActionEnglish->text());
    });
    connect(skinTestAction, &QAction::triggered, this, [] {
        ++g_skinCounter;
        (void)basalt::AppConfig::Instance()->changeSkin(g_skinCounter % 2); // both skins are known
    });

    ui->userTypeWidget->hide();

    ui->userNameLineEdit->setIcon(":/images/images/LoginPage/user_nor.svg",
                                  ":/images/images/LoginPage/user.svg");
    ui->userNameLineEdit->setIconSize(QSize(28, 28));
    ui->userNameLineEdit->setMaxLength(basalt::UserManager::kMaxNameLength);
    ui->userNameLineEdit->setText(QString::fromStdString(config.strUserName));
    ui->userNameLineEdit->setValidator(new quillet::CRegExpValidator(
        QRegExp(deniedUserNameCharacters(), Qt::CaseSensitive, QRegExp::RegExp), this));

    ui->passwordLineEdit->setIcon(":/images/images/LoginPage/password_nor.svg",
                                  ":/images/images/LoginPage/password.svg");
    ui->passwordLineEdit->setIconSize(QSize(28, 28));
    ui->passwordLineEdit->setCheckBtnIcon(":/images/images/LoginPage/common_password_unvisible.svg",
                                          ":/images/images/LoginPage/common_password_visible.svg");

    // No password is ever stored: auto-login signs in with the store's token for the remembered user.
    ui->autoLoginCheckBox->setChecked(config.bAutoLogin);
    if (config.bAutoLogin) {
        singleShotOnClock(this, kAutoLoginDelayMs, [this] { onAutoLoginDue(); });
    }
    retranslate();
}

void LoginPage::initConnections()
{
    connect(ui->changeLanguageIconBtn, &QPushButton::clicked, this, &LoginPage::showLanguageMenu);
    connect(ui->languageChangeBtn, &QPushButton::clicked, this, &LoginPage::showLanguageMenu);
    connect(ui->registerAccountBtn, &QPushButton::clicked, this, &LoginPage::signalRegister);
    connect(ui->frogotPasswordBtn, &QPushButton::clicked, this, &LoginPage::onForgotPasswordClicked);
    connect(ui->loginBtn, &QPushButton::clicked, this, &LoginPage::login);
    // Return in either field logs in, as the button does.
    setReturnAction(this, [this] { login(); });
    clearRefusalOnEdit(ui->userNameLineEdit);
    clearRefusalOnEdit(ui->passwordLineEdit);
}

void LoginPage::showLanguageMenu()
{
    QPushButton* button = ui->languageChangeBtn;
    m_pLanguageMenu->popup(button->mapToGlobal(QPoint(0, button->height() + 5)));
}

void LoginPage::onForgotPasswordClicked()
{
    if (ui->userNameLineEdit->text().trimmed().isEmpty()) {
        markRefused(this, ui->userNameLineEdit);
        ui->userNameLineEdit->setFocus();
        showWidgetTip(ui->userNameLineEdit, tr("TheUserNameCannotBeEmpty"));
        return;
    }
    emit signalFrogotPassword();
}

void LoginPage::showUserNameError(const QString& text)
{
    ui->userNameLineEdit->setFocus();
    markRefused(this, ui->userNameLineEdit);
    showWidgetTip(ui->userNameLineEdit, text);
}

bool LoginPage::checkInput(bool passwordRequired)
{
    setParamValid(ui->userNameLineEdit, true);
    setParamValid(ui->passwordLineEdit, true);
    if (ui->userNameLineEdit->text().isEmpty()) {
        setParamValid(ui->userNameLineEdit, false);
        ui->userNameLineEdit->setFocus();
        showWidgetTip(ui->userNameLineEdit, tr("TheUserNameCannotBeEmpty"));
        return false;
    }
    if (passwordRequired && ui->passwordLineEdit->text().isEmpty()) {
        setParamValid(ui->passwordLineEdit, false);
        ui->passwordLineEdit->setFocus();
        showWidgetTip(ui->passwordLineEdit, tr("ThePasswordCannotBeEmptyM3XP9R0P"));
        return false;
    }
    // No account holds a password this long: asking the store would only count a failure.
    if (passwordRequired && passwordTooLong(ui->passwordLineEdit->text())) {
        setParamValid(ui->passwordLineEdit, false);
        ui->passwordLineEdit->setFocus();
        showWidgetTip(ui->passwordLineEdit, passwordLengthRule());
        return false;
    }
    setParamValid(ui->userNameLineEdit, true);
    setParamValid(ui->passwordLineEdit, true);
    return true;
}

bool LoginPage::login()
{
    return runLogin(false);
}

void LoginPage::onAutoLoginDue()
{
    if (m_bLoggingIn) {
        return;
    }
    // The token belongs to the remembered user; once the user typed a password or another name,
    // this is an ordinary login.
    const QString remembered = QString::fromStdString(loginUsers()->currentUserConfig().strUserName);
    const bool byToken = ui->autoLoginCheckBox->isChecked() && ui->passwordLineEdit->text().isEmpty() &&
                         !remembered.isEmpty() && ui->userNameLineEdit->text().trimmed() == remembered;
    runLogin(byToken);
}

bool LoginPage::runLogin(bool byToken)
{
    if (m_bLoggingIn || !checkInput(!byToken)) {
        return false;
    }
    emit signalStartLogin();

    basalt::UserManager* users = loginUsers();
    const QString name = ui->userNameLineEdit->text().trimmed();
    const QString password = byToken ? QString() : ui->passwordLineEdit->text();
    const int userType = users->currentUserConfig().userType;

    // The digest takes a while: it runs on a thread of its own while this loop keeps the dialog
    // drawn. The inputs stay disabled meanwhile, so nothing starts a second login.
    m_bLoggingIn = true;
    setEnabled(false);
    QEventLoop loop;
    std::future<basalt::UserManager::LoginRet> task =
        std::async(std::launch::async, [users, name, password, userType, byToken, &loop] {
            runLoginTaskHook();
            const basalt::UserManager::LoginRet ret =
                byToken ? users->autoLogin(name) : users->login(name, password, userType);
            // Queued, so a task that ends before the loop runs still ends it.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            return ret;
        });
    if (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        loop.exec(QEventLoop::AllEvents);
    }
    const basalt::UserManager::LoginRet ret = task.get();
    setEnabled(true);
    m_bLoggingIn = false;

    emit signalLoginOver(ret.success);

    if (ret.success) {
        // Name, type and the auto-login choice only: the password is never kept.
        basalt::UserConfig config;
        config.strUserName = name.toStdString();
        config.userType = userType;
        config.bAutoLogin = ui->autoLoginCheckBox->isChecked();
        if (!users->updateCurrentUserConfig(config)) {
            KLOG_WARN("Signed in, but the sign-in choices could not be stored");
        }
        return true;
    }

    ui->autoLoginCheckBox->setChecked(false);
    QWidget* edit = nullptr;
    QString tip;
    int dx = 0;
    if (userType == basalt::UserTypeSingleSignOn) {
        edit = ui->passwordLineEdit;
        tip = tr("AuthenticationFailedUHBAqLwG");
        dx = -11;
    } else if (ret.lockSeconds >= 1) {
        edit = ui->userNameLineEdit;
        tip = withNumber(tr("TheUserIsLockedPleasdbRwHpWF"), ret.lockSeconds / 60 + 1);
    } else {
        edit = ui->passwordLineEdit;
        // A refused token needs no tip: the user simply types the password now.
        if (!byToken) {
            tip = withNumber(tr("WrongUsernameOrPasswkBhumPqN"), ret.number);
        }
    }
    edit->setFocus();
    markRefused(this, edit);
    if (!tip.isEmpty()) {
        showWidgetTip(edit, tip, dx);
    }
    return true;
}

void LoginPage::setUserAndPassword(const QString& userName, const QString& password)
{
    ui->userNameLineEdit->setText(userName);
    ui->passwordLineEdit->setText(password);
}

QString LoginPage::userName() const
{
    return ui->userNameLineEdit->text().trimmed();
}

void LoginPage::fillFromCurrentUser()
{
    ui->userNameLineEdit->setText(QString::fromStdString(loginUsers()->currentUserConfig().strUserName));
    ui->passwordLineEdit->clear();
    ui->autoLoginCheckBox->setChecked(false);
}

void LoginPage::retranslate()
{
    ui->retranslateUi(this);
    languageActionChinese->setText(tr("SimplifiedChinese"));
    languageActionEnglish->setText(tr("English"));
    // 100 pixels wide, or as wide as the longest language name needs, so that none is cut.
    m_pLanguageMenu->setFixedWidth(qMax(100, m_pLanguageMenu->sizeHint().width()));
    ui->autoLoginCheckBox->setText(tr("Auto-Login"));
    ui->frogotPasswordBtn->setText(tr("ForgotPassword"));
    if (loginUsers()->currentUserConfig().userType == basalt::UserTypeSingleSignOn) {
        // One sentence with a place for the sign-on system's name, so each language orders its words.
        ui->userNameLineEdit->setPlaceholderText(tr("%1AccountUserName").arg(QStringLiteral("OA")));
    } else {
        ui->userNameLineEdit->setPlaceholderText(tr("UserName"));
    }
    ui->passwordLineEdit->setPlaceholderText(tr("Password"));
    ui->registerAccountBtn->setText(tr("Register"));
    ui->loginBtn->setText(tr("Login"));
}

} // namespace commontoolsfw
