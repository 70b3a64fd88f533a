#include "LoginMainPage.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "LoggingInPage.h"
#include "LoginPage.h"
#include "LoginUtil.h"
#include "PasswordProtectionPage.h"
#include "PasswordTip.h"
#include "RegisteredLocalAccountPage.h"
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"
#include "ui_LoginMainPage.h"

namespace commontoolsfw {

namespace {

enum StackPage
{
    PageLogin = 0,
    PageRegister = 1,
    PageQuestions = 2,
};

// Gap between the password tip's right edge and the password box.
const int kTipGap = 8;

QString storeMessage(int code)
{
    return basalt::ErrorInfoMgr().getTipMessageByCode(code, 0, QString());
}

} // namespace

LoginMainPage::LoginMainPage(QWidget* parent) : QDialog(parent), ui(new Ui::LoginMainPage)
{
    ui->setupUi(this);
    initPages();
    initConnections();
}

LoginMainPage::~LoginMainPage()
{
    // The pages outlive this part of the dialog for a moment (focus moves as they go): nothing they
    // signal may reach it any more.
    for (QObject* sender :
         {static_cast<QObject*>(m_pLoginPage), static_cast<QObject*>(m_pRegisterPage),
          static_cast<QObject*>(m_pQuestionPage), static_cast<QObject*>(ui->stackedWidget)}) {
        sender->disconnect(this);
    }
}

void LoginMainPage::initPages()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(860, 480);
    setWindowIcon(QIcon(":/images/images/logo.ico"));
    ui->minBtn->setFocusPolicy(Qt::NoFocus);
    ui->closeBtn->setFocusPolicy(Qt::NoFocus);

    m_pLoginPage = new LoginPage(this);
    m_pQuestionPage = new PasswordProtectionPage(this);
    m_pRegisterPage = new RegisteredLocalAccountPage(this);
    m_pLoggingInPage = new LoggingInPage(this);
    m_pPasswordTip = new PasswordTip(this);
    m_pPasswordTip->hide();

    ui->stackedWidget->insertWidget(PageLogin, m_pLoginPage);
    ui->stackedWidget->insertWidget(PageRegister, m_pRegisterPage);
    ui->stackedWidget->insertWidget(PageQuestions, m_pQuestionPage);
    ui->stackedWidget->setCurrentIndex(PageLogin);

    retranslate();

    // Return belongs to the field that has the focus (each page's last field acts as its main
    // button); no button of the dialog takes it as a default button.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    std::vector<basalt::UserInfo> users;
    (void)loginUsers()->getAllUserRecord(users); // a list it could not give stays empty
    if (users.empty() && loginUsers()->currentUserConfig().userType == basalt::UserTypeLocal) {
        // First start: there is nobody to log in yet.
        m_pRegisterPage->setMode(RegisteredLocalAccountPage::Register);
        m_pRegisterPage->clearInput();
        ui->stackedWidget->setCurrentIndex(PageRegister);
        m_pRegisterPage->setBackVisible(false);
    }
}

void LoginMainPage::initConnections()
{
    connect(m_pLoginPage, &LoginPage::signalRegister, this, &LoginMainPage::onRegister);
    connect(m_pLoginPage, &LoginPage::signalFrogotPassword, this, &LoginMainPage::onForgotPassword);
    connect(m_pLoginPage, &LoginPage::signalLoginOver, this, &LoginMainPage::onLoginOver);
    connect(m_pRegisterPage, &RegisteredLocalAccountPage::signalBack, this,
            [this] { ui->stackedWidget->setCurrentIndex(PageLogin); });
    connect(m_pRegisterPage, &RegisteredLocalAccountPage::signalNextStep, this, &LoginMainPage::onNextStep);
    connect(m_pRegisterPage, &RegisteredLocalAccountPage::signalLogin, this,
            &LoginMainPage::onLoginAfterReset);
    connect(m_pRegisterPage, &RegisteredLocalAccountPage::signalPasswordFocusChanged, this,
            &LoginMainPage::onPasswordFocusChanged);
    connect(m_pQuestionPage, &PasswordProtectionPage::signalBack, this,
            [this] { ui->stackedWidget->setCurrentIndex(verifying ? PageLogin : PageRegister); });
    connect(m_pQuestionPage, &PasswordProtectionPage::signalOk, this, &LoginMainPage::onProtectionOk);
    // The tip belongs to the registration page only, whatever took the page away.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index != PageRegister) {
            m_pPasswordTip->hide();
        }
    });
    connect(ui->minBtn, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->closeBtn, &QPushButton::clicked, this, &QWidget::close);
}

void LoginMainPage::retranslate()
{
    ui->retranslateUi(this);
    setWindowTitle(tr("ToolsFramework"));
    ui->toolsNameLabel->setText(windowTitle());
}

void LoginMainPage::done(int result)
{
    m_bFinished = true;
    QDialog::done(result);
}

void LoginMainPage::showEvent(QShowEvent* event)
{
    m_bFinished = false;
    QDialog::showEvent(event);
}

void LoginMainPage::paintEvent(QPaintEvent* event)
{
    // A translucent window gets no background of its own; the style sheet's is drawn here.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

bool LoginMainPage::accountExists(const QString& userName) const
{
    std::vector<basalt::UserInfo> users;
    (void)loginUsers()->getAllUserRecord(users); // a list it could not give stays empty
    const std::string name = userName.trimmed().toStdString();
    for (const basalt::UserInfo& user : users) {
        if (user.strUserName == name) {
            return true;
        }
    }
    return false;
}

void LoginMainPage::onRegister()
{
    m_pRegisterPage->setMode(RegisteredLocalAccountPage::Register);
    m_pRegisterPage->clearInput();
    ui->stackedWidget->setCurrentIndex(PageRegister);
}

void LoginMainPage::onForgotPassword()
{
    // The reset concerns the account whose name was typed: its questions are asked and only its
    // password can be replaced, never the remembered user's when another name was typed.
    const QString account = m_pLoginPage->userName();
    const basalt::ProtectAnswerList stored = loginUsers()->userProtectQuestions(account);
    if (stored.size() != size_t(basalt::UserManager::kProtectQuestionCount)) {
        KLOG_WARN("Forgot password: no account with security questions under the typed name");
        m_pLoginPage->showUserNameError(storeMessage(basalt::ErrorUserNotFound));
        return;
    }
    m_strResetAccount = account;
    m_pQuestionPage->resetInput();
    m_pQuestionPage->setMode(PasswordProtectionPage::VerifyAnswers);
    QList<int> ids;
    for (const auto& question : stored) {
        ids << question.first;
    }
    m_pQuestionPage->setQuestions(ids);
    ui->stackedWidget->setCurrentIndex(PageQuestions);
    verifying = true;
}

void LoginMainPage::onLoginOver(bool res)
{
    if (res && !m_bFinished) {
        accept();
    }
}

void LoginMainPage::onNextStep(const QString& strName, const QString& strPassword)
{
    // Say so now rather than after the questions were chosen and answered.
    if (accountExists(strName)) {
        m_pRegisterPage->showUserNameError(storeMessage(basalt::ErrorUserExists));
        return;
    }
    m_pQuestionPage->setAccount(strName, strPassword);
    m_pQuestionPage->setMode(PasswordProtectionPage::SetQuestions);
    ui->stackedWidget->setCurrentIndex(PageQuestions);
    verifying = false;
}

void LoginMainPage::onLoginAfterReset(const QString& strName, const QString& strPassword)
{
    ui->stackedWidget->setCurrentIndex(PageLogin);
    m_pLoginPage->fillFromCurrentUser();
    m_pLoginPage->setUserAndPassword(strName, strPassword);
    m_pRegisterPage->clearInput();
    m_pLoginPage->login();
}

void LoginMainPage::onPasswordFocusChanged(bool bFocusIn)
{
    if (!bFocusIn || ui->stackedWidget->currentIndex() != PageRegister) {
        m_pPasswordTip->hide();
        return;
    }
    // Mapped within the dialog, so the place is right wherever the window stands on the desktop.
    const QPoint box = m_pRegisterPage->passwordEdit()->mapTo(this, QPoint(0, 0));
    m_pPasswordTip->move(box.x() - kTipGap - m_pPasswordTip->width(), box.y());
    m_pPasswordTip->checkPassword(m_pRegisterPage->userName(), m_pRegisterPage->password());
    m_pPasswordTip->show();
    m_pPasswordTip->raise();
}

void LoginMainPage::onProtectionOk(const basalt::ProtectAnswerList& result)
{
    basalt::UserManager* users = loginUsers();
    const int mode = m_pQuestionPage->mode();
    if (mode == PasswordProtectionPage::SetQuestions) {
        const QString name = m_pQuestionPage->userName();
        const QString password = m_pQuestionPage->password();
        if (users->signIn(name, password, result)) {
            m_pQuestionPage->setAccount(QString(), QString());
            m_pRegisterPage->clearInput();
            ui->stackedWidget->setCurrentIndex(PageLogin);
            m_pLoginPage->setUserAndPassword(name, password);
            m_pLoginPage->login();
        } else if (accountExists(name)) {
            // Taken meanwhile: back to the name, with the input kept.
            ui->stackedWidget->setCurrentIndex(PageRegister);
            m_pRegisterPage->showUserNameError(storeMessage(basalt::ErrorUserExists));
        } else {
            m_pQuestionPage->showError(storeMessage(basalt::ErrorUnknown));
        }
        return;
    }
    if (mode == PasswordProtectionPage::VerifyAnswers) {
        // The store holds the answers as digests only: it checks them and counts the attempts.
        int attemptsLeft = 0;
        int lockSeconds = 0;
        const int wrong = users->verifyProtectAnswers(m_strResetAccount, result, &attemptsLeft, &lockSeconds);
        if (wrong == -1) {
            m_pRegisterPage->setResetAccount(m_strResetAccount);
            m_pRegisterPage->setMode(RegisteredLocalAccountPage::ResetPassword);
            ui->stackedWidget->setCurrentIndex(PageRegister);
        } else if (lockSeconds > 0) {
            m_pQuestionPage->showError(basalt::ErrorInfoMgr().getTipMessageByCode(basalt::ErrorAnswersLocked,
                                                                                  lockSeconds, QString()));
        } else {
            m_pQuestionPage->showWrongAnswer(
                qBound(0, wrong, basalt::UserManager::kProtectQuestionCount - 1));
        }
    }
}

void LoginMainPage::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = event->globalPos() - pos();
        event->accept();
        m_bDragging = true;
    }
}

void LoginMainPage::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && m_bDragging) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

void LoginMainPage::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    m_bDragging = false;
}

} // namespace commontoolsfw
