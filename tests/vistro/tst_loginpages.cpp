// The sign-in dialog's account pages on their own: the password-rule tip, the registration page's
// checks, strength bars and password reset, the security-question page, and the user-name filter
// that the login and registration pages share.
#include <QSignalSpy>
#include <QTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "BasaltTestSupport.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "PasswordProtectionPage.h"
#include "PasswordTip.h"
#include "RegisteredLocalAccountPage.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"

using namespace commontoolsfw;
using namespace signin;
using basalt::ProtectAnswerList;

class TestLoginPages : public QObject
{
    Q_OBJECT
private slots:
    // The store is opened for each test, but only the password-reset test puts an account in it.
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    // The rules by column: kinds needs at least two kinds of character (lower case, upper case,
    // digit, other); length needs at least eight characters; noName forbids a copy of the user
    // name, forwards or backwards.
    void passwordRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("kinds");
        QTest::addColumn<bool>("length");
        QTest::addColumn<bool>("noName");
        QTest::newRow("lower case only") << "alice"
                                         << "abcdefgh" << false << true << true;
        QTest::newRow("upper case only") << "alice"
                                         << "ABCDEFGH" << false << true << true;
        QTest::newRow("lower and a digit") << "alice"
                                           << "abcdefg1" << true << true << true;
        QTest::newRow("lower and upper") << "alice"
                                         << "abcdEfgh" << true << true << true;
        QTest::newRow("lower and another character") << "alice"
                                                     << "abcdefg!" << true << true << true;
        QTest::newRow("seven characters") << "alice"
                                          << "Abc1234" << true << false << true;
        QTest::newRow("eight characters") << "alice"
                                          << "Abc12345" << true << true << true;
        // "xalice12" holds the name and "ecila12X" holds it reversed; each of these fails only the
        // noName rule.
        QTest::newRow("contains the name") << "alice"
                                           << "xalice12" << true << true << false;
        QTest::newRow("contains the name backwards") << "alice"
                                                     << "ecila12X" << true << true << false;
        // The name match is case-sensitive: ALICE does not count as alice.
        QTest::newRow("name in another case passes") << "alice"
                                                     << "ALICE12x" << true << true << true;
        // With an empty name the noName rule is never met, whatever the password holds.
        QTest::newRow("empty name is never met") << ""
                                                 << "Abc12345" << true << true << false;
        // Letters such as ä, ö, ü and ß fall in the "other" kind. A password made only of them has
        // one kind; one of them mixed with lower case gives two kinds.
        QTest::newRow("non-ASCII letters are other characters") << "alice"
                                                                << "äöüßäöüß" << false << true << true;
        QTest::newRow("lower and non-ASCII") << "alice"
                                             << "abcdefgä" << true << true << true;
    }
    void passwordRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, kinds);
        QFETCH(bool, length);
        QFETCH(bool, noName);
        PasswordTip tip;
        tip.checkPassword(name, password);
        // Each rule i has two labels, iconLabel(i+1) and label(i+1), and both carry the same isok
        // value as the text "true" or "false".
        const bool expected[] = {kinds, length, noName};
        for (int i = 0; i < 3; ++i) {
            const QString want = expected[i] ? "true" : "false";
            QCOMPARE(child<QLabel>(&tip, qPrintable(QString("iconLabel%1").arg(i + 1)))
                         ->property("isok")
                         .toString(),
                     want);
            QCOMPARE(
                child<QLabel>(&tip, qPrintable(QString("label%1").arg(i + 1)))->property("isok").toString(),
                want);
        }
        // The tip keeps a fixed size of 350 by 126, whatever the result.
        QCOMPARE(tip.size(), QSize(350, 126));
    }

    // The checks run in a fixed order; the first that fails marks its edit and, where it has one,
    // shows its tip. Nothing is emitted until all pass.
    void registrationChecksInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refused"); // edit marked invalid; empty: accepted
        QTest::addColumn<QString>("tip");
        // The name check trims, so an empty name and a name of three blanks are refused with the
        // same tip, whatever the passwords hold.
        QTest::newRow("empty name") << ""
                                    << ""
                                    << ""
                                    << "userNameLineEdit"
                                    << "TheUserNameCannotBeEmpty";
        QTest::newRow("blank name") << "   "
                                    << "Str0ng!pw"
                                    << "Str0ng!pw"
                                    << "userNameLineEdit"
                                    << "TheUserNameCannotBeEmpty";
        // An empty password is reported before anything about the confirmation.
        QTest::newRow("empty password") << "alice"
                                        << ""
                                        << ""
                                        << "passwordLineEdit"
                                        << "ThePasswordCannotBeEmptyM3XP9R0P";
        // The name rule on the password runs before the confirmation is looked at, so the empty
        // confirmation in this row is not reported. Failures of the password rules have no tip
        // text of their own.
        QTest::newRow("password holds the name, before the confirmation") << "alice"
                                                                          << "Xalice12!"
                                                                          << ""
                                                                          << "passwordLineEdit"
                                                                          << "";
        QTest::newRow("password holds the name backwards") << "alice"
                                                           << "Xecila12!"
                                                           << "Xecila12!"
                                                           << "passwordLineEdit"
                                                           << "";
        QTest::newRow("empty confirmation") << "alice"
                                            << "Str0ng!pw"
                                            << ""
                                            << "confirmPasswordLineEdit"
                                            << "TheConfirmPasswordIsRequired";
        // Kind and length failures mark only the password edit. "Ab1!" has four kinds of character
        // but is only four characters long.
        QTest::newRow("one kind of character") << "alice"
                                               << "abcdefgh"
                                               << "abcdefgh"
                                               << "passwordLineEdit"
                                               << "";
        QTest::newRow("too short") << "alice"
                                   << "Ab1!"
                                   << "Ab1!"
                                   << "passwordLineEdit"
                                   << "";
        // The confirmation is compared as typed; "Str0ng!pX" differs from the password only in its
        // last character.
        QTest::newRow("confirmation differs") << "alice"
                                              << "Str0ng!pw"
                                              << "Str0ng!pX"
                                              << "confirmPasswordLineEdit"
                                              << "TheTwoPassBauIGeHe";
        // The password holds ALICE, which the case-sensitive name rule allows. The name is
        // accepted with its blanks and sent trimmed.
        QTest::newRow("name in another case is allowed") << " alice "
                                                         << "ALICE12!x"
                                                         << "ALICE12!x"
                                                         << ""
                                                         << "";
    }
    void registrationChecksInOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, refused);
        QFETCH(QString, tip);
        RegisteredLocalAccountPage page;
        page.show();
        // The window must be active for the focus check on the refused edit.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSignalSpy next(&page, &RegisteredLocalAccountPage::signalNextStep);
        child<QLineEdit>(&page, "userNameLineEdit")->setText(name);
        child<QLineEdit>(&page, "passwordLineEdit")->setText(password);
        child<QLineEdit>(&page, "confirmPasswordLineEdit")->setText(confirm);
        child<QPushButton>(&page, "nextStepBtn")->click();

        // Every edit other than the refused one must be marked "true"; when refused is empty, all
        // three are.
        for (const char* edit : {"userNameLineEdit", "passwordLineEdit", "confirmPasswordLineEdit"}) {
            QCOMPARE(markOf(child<QLineEdit>(&page, edit)), QString(edit == refused ? "false" : "true"));
        }
        QCOMPARE(tipText(), tip);
        if (refused.isEmpty()) {
            QCOMPARE(next.count(), 1);
            // The signal carries the trimmed name and the password unchanged.
            QCOMPARE(next.at(0).at(0).toString(), name.trimmed());
            QCOMPARE(next.at(0).at(1).toString(), password);
        } else {
            QCOMPARE(next.count(), 0);
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(&page, qPrintable(refused)));
        }
    }

    void strengthBarsFollowTyping_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("level");
        // The level is one string property shared by all four bar labels. A password with one kind
        // of character gives level0, while two, three and four kinds give level2, level3 and
        // level4.
        QTest::newRow("not acceptable") << "alice"
                                        << "abcdefgh"
                                        << "level0";
        QTest::newRow("two kinds") << "alice"
                                   << "abcdefg1"
                                   << "level2";
        QTest::newRow("three kinds") << "alice"
                                     << "abcdeF1g"
                                     << "level3";
        QTest::newRow("four kinds") << "alice"
                                    << "abcD1!gh"
                                    << "level4";
        // The name "abcD" sits inside the password, so the level drops to level0 even though all
        // four kinds are present.
        QTest::newRow("name typed into the password") << "abcD"
                                                      << "abcD1!gh"
                                                      << "level0";
    }
    void strengthBarsFollowTyping()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, level);
        RegisteredLocalAccountPage page;
        page.show();
        QSignalSpy focus(&page, &RegisteredLocalAccountPage::signalPasswordFocusChanged);
        // The password is typed one key at a time, and signalPasswordFocusChanged is emitted once
        // per keystroke, so its count must equal the password length.
        QTest::keyClicks(child<QLineEdit>(&page, "passwordLineEdit"), password);
        QCOMPARE(focus.count(), password.size()); // every keystroke moves the tip along
        // The name is typed after the password, and the expected level already reflects it, so the
        // bars are recomputed when the name changes too.
        QTest::keyClicks(child<QLineEdit>(&page, "userNameLineEdit"), name); // the name counts too
        for (const char* bar : {"level1Label", "level2Label", "level3Label", "level4Label"}) {
            QCOMPARE(child<QLabel>(&page, bar)->property("level").toString(), level);
        }
        // The text label under the bars stays hidden in every row.
        QVERIFY(!child<QLabel>(&page, "levelTextLabel")->isVisible());
    }

    void passwordResetOnlyAfterVerifiedAnswers()
    {
        // The account is created, logged in and saved as the current config, so the reset page has
        // a user to fill in.
        QVERIFY(m_users->signIn("alice", "Old-passw0rd", kAnswers));
        QVERIFY(m_users->login("alice", "Old-passw0rd", 0).success);
        QVERIFY(m_users->updateCurrentUserConfig(basalt::UserConfig{"alice", "", 0, false}));

        RegisteredLocalAccountPage page;
        page.show();
        // This leftover text shows that switching the mode clears the password.
        child<QLineEdit>(&page, "passwordLineEdit")->setText("leftover");
        // In reset mode the page takes the name from the store's current user and disables the
        // name edit, and the next button reads Login.
        page.setMode(RegisteredLocalAccountPage::ResetPassword);
        QLineEdit* name = child<QLineEdit>(&page, "userNameLineEdit");
        QCOMPARE(name->text(), QString("alice"));
        QVERIFY(!name->isEnabled());
        QVERIFY(page.password().isEmpty());
        QCOMPARE(child<QPushButton>(&page, "nextStepBtn")->text(), QString("Login"));

        QSignalSpy login(&page, &RegisteredLocalAccountPage::signalLogin);
        child<QLineEdit>(&page, "passwordLineEdit")->setText("N3w-passw0rd");
        child<QLineEdit>(&page, "confirmPasswordLineEdit")->setText("N3w-passw0rd");
        // The new password passes the page's own checks, but the store refuses the change until
        // the answers are verified, so no signalLogin is emitted and a tip is shown.
        child<QPushButton>(&page, "nextStepBtn")->click();
        QCOMPARE(login.count(), 0); // answers not verified: the store refuses, and the page says so
        QVERIFY(!tipText().isEmpty());

        // verifyProtectAnswers returns -1 when all of kAnswers match. After that, the same click,
        // with the fields still filled, goes through.
        QCOMPARE(m_users->verifyProtectAnswers(kAnswers), -1);
        child<QPushButton>(&page, "nextStepBtn")->click();
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(0).toString(), QString("alice"));
        QCOMPARE(login.at(0).at(1).toString(), QString("N3w-passw0rd"));
        // The store now accepts the new password.
        QVERIFY(m_users->login("alice", "N3w-passw0rd", 0).success);

        // A language change re-applies the mode, which clears the input.
        page.retranslate();
        // The disabled name edit keeps its text across the retranslation.
        QVERIFY(page.password().isEmpty());
        QCOMPARE(name->text(), QString("alice"));
    }

    void questionChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("refused"); // answer index marked invalid; -1: emitted
        QTest::addColumn<QString>("tip");
        const QStringList ok{"one", "two", "three"};
        const int set = PasswordProtectionPage::SetQuestions;
        const int verify = PasswordProtectionPage::VerifyAnswers;
        // A repeated question marks the answer edit of the later box in the pair: ids 4,4,5 mark
        // index 1, while 4,5,4 and 1,5,5 mark index 2.
        QTest::newRow("same question in boxes 1 and 2")
            << set << QList<int>{4, 4, 5} << ok << 1 << "TheSecurityQuestionsCannotBeSame";
        QTest::newRow("same question in boxes 1 and 3")
            << set << QList<int>{4, 5, 4} << ok << 2 << "TheSecurityQuestionsCannotBeSame";
        QTest::newRow("same question in boxes 2 and 3")
            << set << QList<int>{1, 5, 5} << ok << 2 << "TheSecurityQuestionsCannotBeSame";
        // An answer made of blanks is refused like an empty one, and only the first such answer,
        // index 1, is marked.
        QTest::newRow("blank answer")
            << set << QList<int>{0, 1, 2} << QStringList{"one", "   ", ""} << 1 << "AnswerCannotBeEmpty";
        // Accepted answers keep their blanks. The ids are the combo indices and may come in any
        // order.
        QTest::newRow("answers are sent as typed")
            << set << QList<int>{14, 0, 7} << QStringList{" one ", "two", "three "} << -1 << "";
        // In verify mode the boxes are disabled and the same question may appear in all three;
        // only the answers are checked.
        QTest::newRow("verifying does not compare the questions")
            << verify << QList<int>{3, 3, 3} << ok << -1 << "";
        QTest::newRow("verifying still needs every answer")
            << verify << QList<int>{3, 3, 3} << QStringList{"one", "two", ""} << 2 << "AnswerCannotBeEmpty";
    }
    void questionChecks()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, answers);
        QFETCH(int, refused);
        QFETCH(QString, tip);
        PasswordProtectionPage page;
        page.show();
        // resetInput clears the page before the mode is set. The boxes are filled afterwards even
        // in verify mode, because setCurrentIndex still works on a disabled box.
        page.resetInput();
        page.setMode(mode);
        QSignalSpy ok(&page, &PasswordProtectionPage::signalOk);
        const char* boxes[] = {"question1Combox", "question2Combox", "question3Combox"};
        const char* edits[] = {"answer1LineEdit", "answer2LineEdit", "answer3LineEdit"};
        for (int i = 0; i < 3; ++i) {
            QComboBox* box = child<QComboBox>(&page, boxes[i]);
            // The question boxes are enabled only while questions are being set.
            QCOMPARE(box->isEnabled(), mode == PasswordProtectionPage::SetQuestions);
            box->setCurrentIndex(ids[i]);
            child<QLineEdit>(&page, edits[i])->setText(answers[i]);
        }
        child<QPushButton>(&page, "okBtn")->click();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(markOf(child<QLineEdit>(&page, edits[i])), QString(i == refused ? "false" : "true"));
        }
        QCOMPARE(tipText(), tip);
        if (refused >= 0) {
            QCOMPARE(ok.count(), 0);
            return;
        }
        QCOMPARE(ok.count(), 1);
        // The signal carries a ProtectAnswerList of three pairs, each holding the chosen combo
        // index and the answer text as typed.
        const ProtectAnswerList sent = ok.at(0).at(0).value<ProtectAnswerList>();
        QCOMPARE(sent.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].first, ids[i]);
            QCOMPARE(sent[i].second, answers[i]);
        }
    }

    void questionPageShowsStoredQuestions()
    {
        // The page is never shown here; the checks read only its children, answers() and the tip.
        PasswordProtectionPage page;
        QComboBox* boxes[] = {child<QComboBox>(&page, "question1Combox"),
                              child<QComboBox>(&page, "question2Combox"),
                              child<QComboBox>(&page, "question3Combox")};
        // Each box lists 15 questions, so the last item sits at index 14.
        QCOMPARE(boxes[0]->count(), 15);
        QCOMPARE(boxes[2]->itemText(14), QString("15TheDestinationOfYourFirstFlight"));
        // setQuestions selects the given ids in the three boxes in order, and answers() reads them
        // back as the pairs' first values.
        page.setQuestions({9, 3, 12});
        QCOMPARE(page.answers()[1].first, 3);
        // A list of two ids is ignored, so box 1 keeps 9 from the previous call.
        page.setQuestions({5, 6}); // only exactly three ids are taken
        QCOMPARE(page.answers()[0].first, 9);
        page.showWrongAnswer(7); // out of range: nothing
        QCOMPARE(tipText(), QString());

        // A language change while choosing starts the choice again.
        page.setMode(PasswordProtectionPage::SetQuestions);
        // A question is chosen and an answer typed first, so the retranslation can be seen to
        // reset them: the box returns to index 0 and the answer is emptied.
        boxes[0]->setCurrentIndex(8);
        child<QLineEdit>(&page, "answer1LineEdit")->setText("typed");
        page.retranslate();
        QCOMPARE(boxes[0]->currentIndex(), 0);
        QVERIFY(child<QLineEdit>(&page, "answer1LineEdit")->text().isEmpty());
        // The OK button reads Login while questions are being set and OK while answers are being
        // verified.
        QCOMPARE(child<QPushButton>(&page, "okBtn")->text(), QString("Login"));
        page.setMode(PasswordProtectionPage::VerifyAnswers);
        QCOMPARE(child<QPushButton>(&page, "okBtn")->text(), QString("OK"));
    }

    // Both pages keep the same characters out of user names, so every account can log in again.
    void userNameFilter_data()
    {
        // Names are judged by the validator on userNameLineEdit of both pages, without any click.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "alice" << true;
        QTest::newRow("dots, dashes, digits, underscore") << "Zhang.San-01_x" << true;
        QTest::newRow("non-ASCII") << "Jürgen" << true;
        // The refused characters are blank, backslash, slash, colon, asterisk, question mark,
        // less-than, bar, greater-than, percent and both quotes. Each gets its own row, with the
        // character placed between "ab" and "cd".
        const QString denied = " \\/:*?<|>%'\"";
        for (const QChar c : denied) {
            QTest::newRow(qPrintable(QString("refuses '%1'").arg(c))) << QString("ab%1cd").arg(c) << false;
        }
    }
    void userNameFilter()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        LoginPage login;
        RegisteredLocalAccountPage registration;
        // Both pages are built but not shown, and each must hold a validator on its name edit.
        for (QWidget* page : {static_cast<QWidget*>(&login), static_cast<QWidget*>(&registration)}) {
            const QValidator* validator = child<QLineEdit>(page, "userNameLineEdit")->validator();
            QVERIFY(validator);
            QString text = name;
            // The cursor sits at the end, as it would after typing. Intermediate and Acceptable
            // both count as accepted; only Invalid counts as refused.
            int pos = text.size();
            QCOMPARE(validator->validate(text, pos) != QValidator::Invalid, accepted);
        }
    }

private:
    // The account store in the test folder, opened and closed around each test.
    Users m_users;
};

VISTRO_TEST_MAIN(TestLoginPages)
#include "tst_loginpages.moc"
