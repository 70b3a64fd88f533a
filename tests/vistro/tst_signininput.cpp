// Keys and marks on every page of the sign-in dialog, through its widgets: Return in any field or
// question box acts as the page's main button, and a field marked refused is the only red one and
// turns valid again as soon as the user edits it.
#include <QTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "BasaltTestSupport.h"
#include "LoginMainPage.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "PasswordProtectionPage.h"
#include "RegisteredLocalAccountPage.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"

using namespace commontoolsfw;
using namespace signin;
using basalt::ProtectAnswerList;
using basalt::UserManager;

namespace {

const QString kResetTo = QStringLiteral("N3w-passw0rd!");

// The line edits of a page that show red.
QStringList refused(QWidget* page)
{
    QStringList names;
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        if (markOf(edit) == QLatin1String("false")) {
            names << edit->objectName();
        }
    }
    return names;
}

} // namespace

// Each data row runs in a freshly built dialog, and the account store is opened before and closed
// after every row by init and cleanup.
class TestSignInInput : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    // Return in each box of each page does what the page's main button does. On the answer page
    // that checks answers, the box is the one a wrong answer sent the focus to, corrected.
    void returnInAnyBox_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("box");
        // The auto sign-in box too: Return signs in and leaves the user's tick as it is.
        for (const char* box : {"userNameLineEdit", "passwordLineEdit", "autoLoginCheckBox"}) {
            QTest::addRow("login: %s", box) << "login" << box;
        }
        for (const char* box : {"userNameLineEdit", "passwordLineEdit", "confirmPasswordLineEdit"}) {
            QTest::addRow("registration: %s", box) << "register" << box;
        }
        for (const char* box : {"question1Combox", "question2Combox", "question3Combox", "answer1LineEdit",
                                "answer2LineEdit", "answer3LineEdit"}) {
            QTest::addRow("set questions: %s", box) << "set questions" << box;
        }
        for (const char* box : kAnswerEdits) {
            QTest::addRow("verify answers, after a wrong one: %s", box) << "verify answers" << box;
        }
        for (const char* box : {"passwordLineEdit", "confirmPasswordLineEdit"}) {
            QTest::addRow("reset: %s", box) << "reset" << box;
        }
    }
    void returnInAnyBox()
    {
        QFETCH(QString, state);
        QFETCH(QString, box);
        // Only the register and set-questions rows start with no account, because they register
        // "bob" themselves; every other row needs kName already signed in with kAnswers.
        if (state != "register" && state != "set questions") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const auto [login, registration, questions] = pagesOf(&dialog);
        QWidget* target = nullptr;
        auto* autoLogin = child<QCheckBox>(login, "autoLoginCheckBox");
        if (state == "login") {
            login->setUserAndPassword(kName, kPassword);
            autoLogin->setChecked(true);
            target = child<QWidget>(login, qPrintable(box));
        } else if (state == "register" || state == "set questions") {
            fillRegistration(registration, "bob", kPassword, kPassword);
            if (state == "register") {
                target = child<QWidget>(registration, qPrintable(box));
            } else {
                // Set-questions reaches its page the way a user does, through the next-step button
                // of a filled registration form.
                child<QPushButton>(registration, "nextStepBtn")->click();
                QCOMPARE(currentPage(&dialog), int(PageQuestions));
                fillAnswers(questions, kAnswers, true);
                target = child<QWidget>(questions, qPrintable(box));
            }
        } else {
            // An empty password with a known name, then the forgot-password button, opens the
            // questions page in its answer-checking mode.
            login->setUserAndPassword(kName, QString());
            child<QPushButton>(login, "frogotPasswordBtn")->click();
            QCOMPARE(currentPage(&dialog), int(PageQuestions));
            if (state == "verify answers") {
                // Turns the box name into an answer index, e.g. "answer2LineEdit".mid(6, 1) is
                // "2", giving index 1.
                const int index = box.mid(6, 1).toInt() - 1;
                ProtectAnswerList wrong = kAnswers;
                // Appending "x" makes just that one answer wrong, so the refusal should send focus
                // to exactly that box.
                wrong[index].second += "x";
                fillAnswers(questions, wrong, false);
                child<QPushButton>(questions, "okBtn")->click();
                target = child<QLineEdit>(questions, qPrintable(box));
                QCOMPARE(QApplication::focusWidget(), target);
                // Backspace removes the trailing "x", leaving the right answer; the page check
                // after it shows the edit alone submitted nothing.
                QTest::keyClick(target, Qt::Key_Backspace); // corrected where the focus went
                QCOMPARE(currentPage(&dialog), int(PageQuestions));
            } else {
                fillAnswers(questions, kAnswers, false);
                child<QPushButton>(questions, "okBtn")->click();
                // Right answers move on to the registration page, here used for resetting the
                // password.
                QCOMPARE(currentPage(&dialog), int(PageRegister));
                child<QLineEdit>(registration, "passwordLineEdit")->setText(kResetTo);
                child<QLineEdit>(registration, "confirmPasswordLineEdit")->setText(kResetTo);
                target = child<QWidget>(registration, qPrintable(box));
            }
        }
        // Focus is set and checked first so that the Return key press lands on the box under test
        // rather than on whatever held focus before.
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);

        // Expected results: Return on registration moves on to questions, right answers move on to
        // reset mode, and login, set-questions and reset close the dialog as accepted.
        if (state == "register") {
            QCOMPARE(currentPage(&dialog), int(PageQuestions));
        } else if (state == "verify answers") {
            QCOMPARE(currentPage(&dialog), int(PageRegister));
            QCOMPARE(registration->mode(), int(RegisteredLocalAccountPage::ResetPassword));
        } else {
            QCOMPARE(dialog.result(), int(QDialog::Accepted)); // logged in, signed up or reset
        }
        if (state == "reset") {
            QVERIFY(m_users->login(kName, kResetTo, 0).success);
        }
        if (state == "login") {
            QVERIFY(autoLogin->isChecked());
        }
    }

    // Only the field a tip speaks of shows red, and it clears at the user's first edit.
    void refusedFieldClearsOnEdit_data()
    {
        // Each row names a failure and the single field that should then be the only red one.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("field");
        QTest::newRow("login: empty name") << "login empty name"
                                           << "userNameLineEdit";
        QTest::newRow("login: wrong password") << "login wrong password"
                                               << "passwordLineEdit";
        QTest::newRow("login: locked, after a wrong password") << "login locked"
                                                               << "userNameLineEdit";
        QTest::newRow("forgotten password of an unknown name, after a wrong password") << "unknown name"
                                                                                       << "userNameLineEdit";
        QTest::newRow("registration: empty name") << "register empty name"
                                                  << "userNameLineEdit";
        QTest::newRow("registration: passwords differ") << "register passwords differ"
                                                        << "confirmPasswordLineEdit";
        QTest::newRow("registration: name taken") << "register name taken"
                                                  << "userNameLineEdit";
        QTest::newRow("questions: same question twice") << "same question"
                                                        << "answer3LineEdit";
        QTest::newRow("questions: wrong answer") << "wrong answer"
                                                 << "answer2LineEdit";
    }
    void refusedFieldClearsOnEdit()
    {
        QFETCH(QString, failure);
        QFETCH(QString, field);
        // True for the login rows, the unknown-name row and the wrong-answer row; "register name
        // taken" gets an account through the second condition so that kName is already in use.
        const bool account = !failure.startsWith("register") && failure != "same question";
        if (account || failure == "register name taken") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const auto [login, registration, questions] = pagesOf(&dialog);
        // Stays the login page for the login-side rows; the other branches move it to the page
        // where the failure shows.
        QWidget* where = login;
        if (failure.startsWith("login") || failure == "unknown name") {
            // Every login-side row except the empty-name one first makes a wrong-password attempt
            // that marks the password box, so the final check also shows that this mark moved to
            // the name box.
            if (failure != "login empty name") {
                login->setUserAndPassword(kName, "wrong");
                QVERIFY(login->login());
                QCOMPARE(refused(login), QStringList{"passwordLineEdit"});
            }
            if (failure == "login empty name") {
                login->setUserAndPassword(QString(), kPassword);
                QVERIFY(!login->login());
            } else if (failure == "login locked") {
                for (int i = 1; i < UserManager::kMaxLoginAttempts; ++i) {
                    login->setUserAndPassword(kName, "wrong");
                    QVERIFY(login->login());
                }
            } else if (failure == "unknown name") {
                // "carol" has no account, so asking to reset her password is refused at the name
                // box.
                login->setUserAndPassword("carol", "wrong");
                child<QPushButton>(login, "frogotPasswordBtn")->click();
            }
        } else if (failure.startsWith("register") || failure == "same question") {
            if (failure == "register name taken") {
                // Only this row starts with an account, and it reaches registration through the
                // login page's button; the account-less rows fill the registration page directly.
                child<QPushButton>(login, "registerAccountBtn")->click();
            }
            where = registration;
            // The name is left empty only for the empty-name row, and the confirmation differs in
            // its last character only for the passwords-differ row.
            fillRegistration(registration, failure == "register empty name" ? QString() : kName,
                             "B0b-passw0rd",
                             failure == "register passwords differ" ? "B0b-passw0rx" : "B0b-passw0rd");
            child<QPushButton>(registration, "nextStepBtn")->click();
            if (failure == "same question") {
                QCOMPARE(currentPage(&dialog), int(PageQuestions));
                where = questions;
                child<QLineEdit>(questions, "answer1LineEdit")->setText("a");
                // A first refusal marks answer 2, so the repeated question submitted next has to
                // move the mark to answer 3.
                child<QPushButton>(questions, "okBtn")->click(); // answer 2 empty
                QCOMPARE(refused(questions), QStringList{"answer2LineEdit"});
                // Question index 0 is given for the first and third rows, so the third repeats the
                // first.
                fillAnswers(questions, {{0, "a"}, {1, "b"}, {0, "c"}}, true);
                child<QPushButton>(questions, "okBtn")->click();
            }
        } else {
            login->setUserAndPassword(kName, QString());
            child<QPushButton>(login, "frogotPasswordBtn")->click();
            where = questions;
            // Only the second answer is wrong; the first and third match kAnswers.
            fillAnswers(questions, {{0, kAnswers[0].second}, {0, "nope"}, {0, kAnswers[2].second}}, false);
            child<QPushButton>(questions, "okBtn")->click();
        }

        // A tip must be showing, and the field it points at must be the only red one and must hold
        // focus.
        QVERIFY(!gantry::CToolTip::Text().isEmpty());
        QCOMPARE(refused(where), QStringList{field});
        auto* edit = child<QLineEdit>(where, qPrintable(field));
        QCOMPARE(QApplication::focusWidget(), edit);
        // A single typed character has to clear every red mark on the page.
        QTest::keyClicks(edit, "x");
        QCOMPARE(refused(where), QStringList());
    }

private:
    Users m_users;
};

VISTRO_TEST_MAIN(TestSignInInput)
#include "tst_signininput.moc"
