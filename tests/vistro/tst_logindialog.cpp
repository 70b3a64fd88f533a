// The sign-in dialog end to end against a real account store in a test folder: the opening page,
// registration through the security questions to the first login, the forgotten password through
// the answers and the reset to the login, the answer limit, the way back from each page, the
// password tip's place, rejection by Escape and the close button, and that no password or answer
// reaches a stored file or the log.
#include <QTest>
#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <future>

#include "BasaltTestSupport.h"
#include "LoginMainPage.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "PasswordProtectionPage.h"
#include "PasswordTip.h"
#include "RegisteredLocalAccountPage.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/ErrorInfoMgr.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"
#include "keelson/LogTestControl.h"

using namespace commontoolsfw;
using namespace signin;
using basalt::ProtectAnswerList;
using basalt::UserManager;

namespace {

// Differs from kPassword, so the reset tests can tell the old password from the new one.
const QString kNewPassword = "Zebra#Quartz7";

// The expected tip texts come from the store's own error table, so the tests follow its wording;
// subCode carries an extra value such as the lock seconds.
QString storeText(int code, int subCode = 0)
{
    return basalt::ErrorInfoMgr().getTipMessageByCode(code, subCode, QString());
}

// The same password goes into both fields, so only the name or the store can stop the next step;
// the dialog decides which page follows.
void submitRegistration(QWidget* dialog, const QString& name, const QString& password)
{
    auto* registration = page<RegisteredLocalAccountPage>(dialog);
    fillRegistration(registration, name, password, password);
    child<QPushButton>(registration, "nextStepBtn")->click();
}

// choose is true only where the page sets the questions; when answers are verified the questions
// are preset and their boxes disabled.
void answerQuestions(QWidget* dialog, const ProtectAnswerList& answers, bool choose)
{
    auto* questions = page<PasswordProtectionPage>(dialog);
    fillAnswers(questions, answers, choose);
    child<QPushButton>(questions, "okBtn")->click();
}

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT
private slots:
    // Each test works on an opened account store, which cleanup closes again.
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    void opensOn_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<int>("userType");
        QTest::addColumn<int>("expected");
        // Registration comes first only for a local user (type 0) without any account; an existing
        // account or user type 1 opens the login page.
        QTest::newRow("first start of a local user: registration") << false << 0 << int(PageRegister);
        QTest::newRow("an account exists: login") << true << 0 << int(PageLogin);
        QTest::newRow("single sign-on user: login") << false << 1 << int(PageLogin);
    }
    void opensOn()
    {
        QFETCH(bool, account);
        QFETCH(int, userType);
        QFETCH(int, expected);
        if (account) {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        m_users->setSoftwareUserType(userType);
        LoginMainPage dialog;
        dialog.show();
        // The dialog has a fixed 860×480 size and no system frame, so it brings its own close
        // button.
        QCOMPARE(dialog.size(), QSize(860, 480));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(currentPage(&dialog), expected);
        if (expected == PageRegister) {
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            QCOMPARE(registration->mode(), int(RegisteredLocalAccountPage::Register));
            // On the very first start there is no page to return to, so the back button is hidden.
            QVERIFY(!child<QPushButton>(registration, "backBtn")->isVisible()); // nowhere to go back to
        }
    }

    void registrationThroughQuestionsToFirstLogin()
    {
        LoginMainPage dialog;
        dialog.show();
        // The name is padded with spaces; the stored user name compared below is kName without
        // them.
        submitRegistration(&dialog, " " + kName + " ", kPassword);
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        QCOMPARE(page<PasswordProtectionPage>(&dialog)->mode(), int(PasswordProtectionPage::SetQuestions));
        answerQuestions(&dialog, kAnswers, true);

        // Setting the questions completes the sign-up: the dialog accepts and hides, and it shows
        // the login page for its next opening.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(currentPage(&dialog), int(PageLogin));
        QCOMPARE(QString::fromStdString(m_users->currentUserConfig().strUserName), kName);
        // All three chosen questions are stored with the account, each with its question index;
        // the store must report -1 for the full right set of answers.
        QCOMPARE(m_users->currentUserProtectQuestions().size(), size_t(3));
        QCOMPARE(m_users->currentUserProtectQuestions()[1].first, kAnswers[1].first);
        QCOMPARE(m_users->verifyProtectAnswers(kAnswers), -1);
        // The password taken over from the registration page is cleared once the sign-up is done.
        QVERIFY(page<PasswordProtectionPage>(&dialog)->password().isEmpty()); // not held after sign-up
    }

    // A taken name is reported on the registration page, before any question is asked; when the
    // store refuses the sign-up itself, the form is kept and the reason shown.
    void registrationOfATakenName()
    {
        // The name is taken before the dialog opens, so the dialog starts on the login page and
        // the registration page is reached through its button.
        QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        LoginMainPage dialog;
        dialog.show();
        child<QPushButton>(page<LoginPage>(&dialog), "registerAccountBtn")->click();
        QCOMPARE(currentPage(&dialog), int(PageRegister));
        submitRegistration(&dialog, kName, "An0ther!pw");
        // The taken name keeps the dialog on the registration page, with the store's own message
        // as the tip.
        QCOMPARE(currentPage(&dialog), int(PageRegister));
        QCOMPARE(tipText(), storeText(basalt::ErrorUserExists));
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        // The name field is marked through a property read by markOf, "false" meaning rejected.
        QCOMPARE(markOf(child<QLineEdit>(registration, "userNameLineEdit")), QString("false"));

        // Taken between the name and the questions: back to the name, input kept.
        submitRegistration(&dialog, "bob", "B0b-passw0rd");
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        // Another sign-up takes "bob" while the dialog waits on the questions page, so the store
        // refuses the dialog's sign-up at its last step.
        QVERIFY(m_users->signIn("bob", "Other-pw1", kAnswers));
        answerQuestions(&dialog, kAnswers, true);
        QCOMPARE(currentPage(&dialog), int(PageRegister));
        QCOMPARE(registration->userName(), QString("bob"));
        QCOMPARE(tipText(), storeText(basalt::ErrorUserExists));
        // The refused sign-up does not accept the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void forgottenPasswordThroughAnswersAndResetToLogin()
    {
        makeCurrentUser();
        LoginMainPage dialog;
        dialog.show();
        QCOMPARE(currentPage(&dialog), int(PageLogin));
        // The login page opens with the current user's name filled in.
        QCOMPARE(child<QLineEdit>(page<LoginPage>(&dialog), "userNameLineEdit")->text(), kName);
        child<QPushButton>(page<LoginPage>(&dialog), "frogotPasswordBtn")->click();
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        auto* questions = page<PasswordProtectionPage>(&dialog);
        QCOMPARE(questions->mode(), int(PasswordProtectionPage::VerifyAnswers));
        // Verification shows the stored questions: the second box holds the index stored for the
        // second answer and the boxes cannot be changed.
        QCOMPARE(child<QComboBox>(questions, "question2Combox")->currentIndex(), kAnswers[1].first);
        QVERIFY(!child<QComboBox>(questions, "question1Combox")->isEnabled());

        // Exact comparison, and only the first wrong answer is marked.
        ProtectAnswerList wrong = kAnswers;
        // Two answers are wrong; only the second, the first wrong one, is marked, and the third
        // keeps its "true" mark.
        wrong[1].second = "vanamobile";
        wrong[2].second = "something else";
        answerQuestions(&dialog, wrong, false);
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        QCOMPARE(markOf(child<QLineEdit>(questions, "answer2LineEdit")), QString("false"));
        QCOMPARE(markOf(child<QLineEdit>(questions, "answer3LineEdit")), QString("true"));
        QCOMPARE(tipText(), QString("WrongAnswerToSecurityQuestion"));

        // With the right answers the dialog moves to the registration page in reset mode for the
        // same account.
        answerQuestions(&dialog, kAnswers, false);
        QCOMPARE(currentPage(&dialog), int(PageRegister));
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        QCOMPARE(registration->mode(), int(RegisteredLocalAccountPage::ResetPassword));
        QCOMPARE(registration->userName(), kName);
        auto* password = child<QLineEdit>(registration, "passwordLineEdit");
        password->setText(kNewPassword);
        child<QLineEdit>(registration, "confirmPasswordLineEdit")->setText(kNewPassword);
        child<QPushButton>(registration, "nextStepBtn")->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(currentPage(&dialog), int(PageLogin));
        // The new password is cleared from the page after the reset; the old password no longer
        // logs in, the new one does.
        QVERIFY(registration->password().isEmpty());
        QVERIFY(!m_users->login(kName, kPassword, 0).success);
        QVERIFY(m_users->login(kName, kNewPassword, 0).success);
    }

    // The store counts wrong answers: after the limit even the right ones are refused for a while.
    void answersAreLimited()
    {
        makeCurrentUser();
        LoginMainPage dialog;
        dialog.show();
        child<QPushButton>(page<LoginPage>(&dialog), "frogotPasswordBtn")->click();
        ProtectAnswerList wrong = kAnswers;
        wrong[0].second = "no idea";
        // The loop runs kMaxAnswerAttempts − 1 times, each giving the normal wrong-answer tip; the
        // next wrong try reaches the limit.
        for (int i = 1; i < UserManager::kMaxAnswerAttempts; ++i) {
            answerQuestions(&dialog, wrong, false);
            QCOMPARE(tipText(), QString("WrongAnswerToSecurityQuestion"));
        }
        answerQuestions(&dialog, wrong, false);
        // The lock message is the store's text for the lock code with the lock time in seconds as
        // its subcode.
        const QString locked = storeText(basalt::ErrorAnswersLocked, UserManager::kAnswerLockSeconds);
        QCOMPARE(tipText(), locked);
        answerQuestions(&dialog, kAnswers, false);
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        // Even the right answers stay on the questions page; only the first 20 characters are
        // compared, so the rest of the message may differ from the first lock notice.
        QVERIFY(tipText().startsWith(locked.left(20)));
        // The store itself refuses the reset while the answers are locked.
        QVERIFY(!m_users->resetPassword(kName, kNewPassword));
    }

    // The forgotten password is the one of the account whose name is typed, whoever was signed in
    // last: its questions are asked, only its password changes, and the login page then holds its
    // name. A name without an account is told so on the login page.
    void forgottenPasswordConcernsTheTypedAccount_data()
    {
        QTest::addColumn<bool>("currentIsAlice"); // alice signed in last; else nobody yet
        QTest::addColumn<QString>("typed");
        // The typed name carries spaces; the registration page below must hold "bob" without them.
        QTest::newRow("another account than the current user") << true << " bob ";
        QTest::newRow("nobody signed in yet") << false << "bob";
        QTest::newRow("unknown name") << true << "carol";
    }
    void forgottenPasswordConcernsTheTypedAccount()
    {
        QFETCH(bool, currentIsAlice);
        QFETCH(QString, typed);
        const ProtectAnswerList bobAnswers{{0, "Rex"}, {5, "Oslo"}, {9, "Blue"}};
        if (currentIsAlice) {
            makeCurrentUser();
        } else {
            // Without the login of makeCurrentUser the account exists but nobody is the current
            // user yet.
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        QVERIFY(m_users->signIn("bob", "B0b-passw0rd", bobAnswers));
        LoginMainPage dialog;
        dialog.show();
        auto* login = page<LoginPage>(&dialog);
        // Only the name is typed; the password field stays empty.
        login->setUserAndPassword(typed, QString());
        child<QPushButton>(login, "frogotPasswordBtn")->click();
        // A name without an account keeps the dialog on the login page, marks the name field and
        // shows the store's not-found text.
        if (typed == "carol") {
            QCOMPARE(currentPage(&dialog), int(PageLogin));
            QCOMPARE(tipText(), storeText(basalt::ErrorUserNotFound));
            QCOMPARE(markOf(child<QLineEdit>(login, "userNameLineEdit")), QString("false"));
            return;
        }
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        auto* questions = page<PasswordProtectionPage>(&dialog);
        // Each question box shows bob's stored question indexes 0, 5 and 9, not alice's.
        for (int i = 0; i < 3; ++i) {
            const QString box = QString("question%1Combox").arg(i + 1);
            QCOMPARE(child<QComboBox>(questions, qPrintable(box))->currentIndex(), bobAnswers[i].first);
        }
        answerQuestions(&dialog, kAnswers, false); // alice's answers do not open bob's account
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        answerQuestions(&dialog, bobAnswers, false);
        QCOMPARE(currentPage(&dialog), int(PageRegister));
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        QCOMPARE(registration->userName(), QString("bob"));
        child<QLineEdit>(registration, "passwordLineEdit")->setText(kNewPassword);
        child<QLineEdit>(registration, "confirmPasswordLineEdit")->setText(kNewPassword);
        child<QPushButton>(registration, "nextStepBtn")->click();

        QCOMPARE(currentPage(&dialog), int(PageLogin));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // After the reset bob becomes the store's current user, and the login page holds his name.
        QCOMPARE(QString::fromStdString(m_users->currentUserConfig().strUserName), QString("bob"));
        QVERIFY(m_users->login("bob", kNewPassword, 0).success);
        QVERIFY(m_users->login(kName, kPassword, 0).success); // alice's password is untouched
    }

    void backButtons()
    {
        makeCurrentUser();
        LoginMainPage dialog;
        dialog.show();
        // Taken before any navigation; the same questions page serves both ways in, and its back
        // button returns to where it was entered from.
        auto* questions = page<PasswordProtectionPage>(&dialog);
        child<QPushButton>(page<LoginPage>(&dialog), "frogotPasswordBtn")->click();
        child<QPushButton>(questions, "backBtn")->click();
        QCOMPARE(currentPage(&dialog), int(PageLogin)); // came from the forgot-password link

        child<QPushButton>(page<LoginPage>(&dialog), "registerAccountBtn")->click();
        submitRegistration(&dialog, "bob", "B0b-passw0rd");
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        child<QPushButton>(questions, "backBtn")->click();
        QCOMPARE(currentPage(&dialog), int(PageRegister)); // came from the registration
        // The registration page's back button leads to the login page, since this time it was
        // entered from there.
        child<QPushButton>(page<RegisteredLocalAccountPage>(&dialog), "backBtn")->click();
        QCOMPARE(currentPage(&dialog), int(PageLogin));
    }

    void escapeAndCloseReject_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape key") << true;
        QTest::newRow("close button") << false;
    }
    void escapeAndCloseReject()
    {
        QFETCH(bool, escape);
        makeCurrentUser();
        LoginMainPage dialog;
        // The zero-delay timer fires once exec's event loop runs, so the key or click reaches the
        // modal dialog; both paths must end exec with Rejected.
        QTimer::singleShot(0, &dialog, [&] {
            if (escape) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                child<QPushButton>(&dialog, "closeBtn")->click();
            }
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // Rejecting the dialog leaves the current user unchanged.
        QVERIFY(m_users->currentUserConfig().strUserName == kName.toStdString());
    }

    void successfulLoginEndsExecWithAccepted()
    {
        makeCurrentUser();
        LoginMainPage dialog;
        // The login runs inside exec, and its success must end exec with Accepted.
        QTimer::singleShot(0, &dialog, [&] {
            page<LoginPage>(&dialog)->setUserAndPassword(kName, kPassword);
            child<QPushButton>(page<LoginPage>(&dialog), "loginBtn")->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    // Closing while a login runs is final: the login that then succeeds does not accept.
    void closedDuringLoginStaysRejected()
    {
        makeCurrentUser();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The hook waits on released, so the login cannot finish before the close below; the
        // shared future is copied into the hook.
        test::LoginTaskHook hook([released] { released.wait(); });
        LoginMainPage dialog;
        QTimer::singleShot(0, &dialog, [&] {
            // The close is scheduled once the login has started; the promise may be set only once,
            // and this test starts a single login.
            connect(page<LoginPage>(&dialog), &LoginPage::signalStartLogin, &dialog, [&] {
                QTimer::singleShot(0, &dialog, [&] {
                    // The close comes first and the login is released after it, so its later
                    // success must not turn the dialog's result into Accepted.
                    child<QPushButton>(&dialog, "closeBtn")->click();
                    release.set_value();
                });
            });
            page<LoginPage>(&dialog)->setUserAndPassword(kName, kPassword);
            page<LoginPage>(&dialog)->login();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    // The tip stands 8 px left of the password box, tops aligned, wherever the window is, also on
    // a screen left of and above the primary one; it shows only while the box has the focus.
    void passwordTipBesideThePasswordBox_data()
    {
        QTest::addColumn<QPoint>("windowPos");
        QTest::newRow("primary screen") << QPoint(120, 80);
        // A window placed on a screen at negative coordinates checks the tip's place where global
        // and local coordinates differ in sign.
        QTest::newRow("screen at negative coordinates") << QPoint(-1700, -950);
    }
    void passwordTipBesideThePasswordBox()
    {
        QFETCH(QPoint, windowPos);
        LoginMainPage dialog;
        dialog.move(windowPos);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The window must really sit at the requested place, or the row would not test its screen.
        QCOMPARE(dialog.mapToGlobal(QPoint(0, 0)), windowPos);
        auto* tip = page<PasswordTip>(&dialog);
        // The tip is hidden until the password box has the focus.
        QVERIFY(!tip->isVisible());
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        QLineEdit* box = registration->passwordEdit();
        QLineEdit* name = child<QLineEdit>(registration, "userNameLineEdit");
        name->setFocus();
        QTest::keyClicks(name, "alice");
        box->setFocus();
        QTRY_VERIFY(tip->isVisible());
        const QPoint boxInDialog = box->mapTo(&dialog, QPoint(0, 0));
        // The tip's right edge ends 8 px left of the box: for a box at x 500 in the dialog,
        // right() + 1 is 492, so right() is 491.
        QCOMPARE(tip->geometry().right() + 1, boxInDialog.x() - 8);
        QCOMPARE(tip->y(), boxInDialog.y());
        // The same 8 px gap is checked in global coordinates, which covers the negative-screen
        // row.
        QCOMPARE(tip->mapToGlobal(QPoint(tip->width() + 8, 0)), box->mapToGlobal(QPoint(0, 0)));

        QTest::keyClicks(box, "Xecila1!"); // the tip follows the typing
        // The tip's rule labels follow the typed text through their isok property: for this input
        // label3 reads "false" and label2 "true".
        QCOMPARE(child<QLabel>(tip, "label3")->property("isok").toString(), QString("false"));
        QCOMPARE(child<QLabel>(tip, "label2")->property("isok").toString(), QString("true"));

        name->setFocus();
        // QTRY waits for the focus change to reach the tip through the event loop.
        QTRY_VERIFY(!tip->isVisible());
    }

    // Passwords and answers go through the whole dialog, right and wrong: none of them may reach
    // a file in the store folder or a log line.
    void noPasswordOrAnswerInFilesOrLog()
    {
        // Captures the log for the whole test; the check below that it is not empty keeps an empty
        // capture from passing.
        keelson::LogCapture log;
        const QString wrongPassword = "Wr0ng-Guess!";
        const QString wrongAnswer = "Nebula Solaris";
        {
            LoginMainPage dialog;
            dialog.show();
            submitRegistration(&dialog, kName, kPassword);
            // Auto-login is switched on before the sign-up finishes, so the scan also covers what
            // is stored with it on.
            child<QCheckBox>(page<LoginPage>(&dialog), "autoLoginCheckBox")->setChecked(true);
            answerQuestions(&dialog, kAnswers, true);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        {
            LoginMainPage dialog;
            dialog.show();
            // A wrong password is tried first, so it also goes through the login path before the
            // reset.
            page<LoginPage>(&dialog)->setUserAndPassword(kName, wrongPassword);
            page<LoginPage>(&dialog)->login();
            child<QPushButton>(page<LoginPage>(&dialog), "frogotPasswordBtn")->click();
            ProtectAnswerList wrong = kAnswers;
            wrong[2].second = wrongAnswer;
            answerQuestions(&dialog, wrong, false);
            answerQuestions(&dialog, kAnswers, false);
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            child<QLineEdit>(registration, "passwordLineEdit")->setText(kNewPassword);
            child<QLineEdit>(registration, "confirmPasswordLineEdit")->setText(kNewPassword);
            child<QPushButton>(registration, "nextStepBtn")->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // Every secret the dialog saw: the right, wrong and new passwords, the wrong answer and
        // each right answer.
        QStringList secrets{kPassword, wrongPassword, kNewPassword, wrongAnswer};
        for (const auto& answer : kAnswers) {
            secrets << answer.second;
        }
        int files = 0;
        // All files of the store folder, hidden ones too, in every subfolder.
        QDirIterator it(m_users.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            for (const QString& secret : secrets) {
                // Each secret is looked for both as UTF-8 and in its Base64 form.
                QVERIFY2(!content.contains(secret.toUtf8()) && !content.contains(secret.toUtf8().toBase64()),
                         qPrintable(file.fileName() + " holds " + secret));
            }
        }
        // At least one file must exist, or the scan would pass without checking anything.
        QVERIFY(files > 0);
        const std::string logged = log.dump();
        QVERIFY(!logged.empty());
        for (const QString& secret : secrets) {
            QVERIFY2(logged.find(secret.toStdString()) == std::string::npos,
                     qPrintable("the log holds " + secret));
        }
    }

private:
    // An account that logged in before, so it is the store's current user.
    void makeCurrentUser()
    {
        // Signs the account up, logs it in and stores its name as the current user's
        // configuration, so the dialog opens on the login page with this name.
        QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        QVERIFY(m_users->login(kName, kPassword, 0).success);
        QVERIFY(m_users->updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, false}));
    }

    // Gives each test an account store in its own folder, opened in init and closed in cleanup.
    Users m_users;
};

VISTRO_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
