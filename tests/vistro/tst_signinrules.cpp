// The password rules wherever a password is typed: registration, login and reset refuse a pasted
// password past the store's limit whole and visibly in the rule's own words (never cut to fit, never
// counted as a failed login), and the strength bars light up as the rules see the password. The
// security answers follow the same rule at registration and reset.
#include <QTest>

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

#include "BasaltTestSupport.h"
#include "LoginMainPage.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "PasswordProtectionPage.h"
#include "RegisteredLocalAccountPage.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"
#include "quillet/QuilletSkin.h"

using namespace commontoolsfw;
using namespace signin;
using basalt::UserManager;

namespace {

// The length rule as the password tip words it, in the English the program ships.
const QString kLengthRule = QStringLiteral("8 to 128 characters");
// The answers' length rule in the English the program ships.
const QString kAnswerRule = QStringLiteral("An answer has at most 128 characters.");

// As a password manager hands it over: through the clipboard, in one go.
void paste(QLineEdit* edit, const QString& text)
{
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
}

// A password of all four kinds of character, of the given length.
QString passwordOf(int length)
{
    return QString("Aa1-").repeated(64).left(length);
}

} // namespace

class TestSignInRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(installTexts(m_english, "en")); }
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    void passwordLengthLimit_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("length");
        for (const char* place : {"registration", "login", "reset"}) {
            for (int length : {127, 128, 129, 132}) {
                QTest::addRow("%s, %d characters pasted", place, length) << place << length;
            }
        }
    }
    void passwordLengthLimit()
    {
        QFETCH(QString, place);
        QFETCH(int, length);
        const QString password = passwordOf(length);
        const bool accepted = length <= UserManager::kMaxPasswordLength;
        if (place == "login") {
            // Refused or not, the account holds what registration used to keep of a long password.
            QVERIFY(m_users->signIn(kName, password.left(UserManager::kMaxPasswordLength), kAnswers));
        } else if (place == "reset") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        QLineEdit* box = nullptr;
        if (place == "login") {
            auto* login = page<LoginPage>(&dialog);
            login->setUserAndPassword(kName, QString());
            box = child<QLineEdit>(login, "passwordLineEdit");
            paste(box, password);
            QTest::mouseClick(child<QPushButton>(login, "loginBtn"), Qt::LeftButton);
        } else {
            if (place == "reset") {
                page<LoginPage>(&dialog)->setUserAndPassword(kName, QString());
                child<QPushButton>(page<LoginPage>(&dialog), "frogotPasswordBtn")->click();
                auto* questions = page<PasswordProtectionPage>(&dialog);
                fillAnswers(questions, kAnswers, false);
                child<QPushButton>(questions, "okBtn")->click();
                QCOMPARE(registration->mode(), int(RegisteredLocalAccountPage::ResetPassword));
            } else {
                child<QLineEdit>(registration, "userNameLineEdit")->setText("bob");
            }
            QCOMPARE(currentPage(&dialog), int(PageRegister));
            box = child<QLineEdit>(registration, "passwordLineEdit");
            paste(box, password);
            paste(child<QLineEdit>(registration, "confirmPasswordLineEdit"), password);
            QTest::mouseClick(child<QPushButton>(registration, "nextStepBtn"), Qt::LeftButton);
        }

        if (accepted) {
            if (place == "registration") {
                QCOMPARE(currentPage(&dialog), int(PageQuestions));
                QCOMPARE(page<PasswordProtectionPage>(&dialog)->password(), password);
            } else {
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
                QVERIFY(m_users->login(kName, password, 0).success);
            }
            return;
        }
        // Refused in the rule's words, at the box that holds the whole password.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(box->text(), password);
        QCOMPARE(markOf(box), QString("false"));
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(gantry::CToolTip::Text(), kLengthRule);
        QCOMPARE(currentPage(&dialog), place == "login" ? int(PageLogin) : int(PageRegister));
        if (place == "login") {
            // Nothing was asked of the store, so no attempt was used up.
            QCOMPARE(m_users->login(kName, "wrong", 0).number, UserManager::kMaxLoginAttempts - 1);
        } else if (place == "reset") {
            QVERIFY(m_users->login(kName, kPassword, 0).success);
        } else {
            std::vector<basalt::UserInfo> users;
            QVERIFY(m_users->getAllUserRecord(users));
            QVERIFY(users.empty());
        }
    }

    // A security answer past the store's limit, pasted at registration or at reset: refused whole at
    // its box in the rule's words, never cut to fit (a cut answer would never match again) and never
    // put to the store (no attempt used up).
    void answerLengthLimit_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("length");
        for (const char* place : {"registration", "reset"}) {
            for (int length : {127, 128, 129, 132}) {
                QTest::addRow("%s, %d characters pasted", place, length) << place << length;
            }
        }
    }
    void answerLengthLimit()
    {
        QFETCH(QString, place);
        QFETCH(int, length);
        const QString answer = QString("Solaris Nebula ").repeated(10).left(length);
        const bool accepted = length <= UserManager::kMaxAnswerLength;
        if (place == "reset") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* questions = page<PasswordProtectionPage>(&dialog);
        if (place == "reset") {
            page<LoginPage>(&dialog)->setUserAndPassword(kName, QString());
            child<QPushButton>(page<LoginPage>(&dialog), "frogotPasswordBtn")->click();
            fillAnswers(questions, kAnswers, false);
        } else {
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            child<QLineEdit>(registration, "userNameLineEdit")->setText(kName);
            child<QLineEdit>(registration, "passwordLineEdit")->setText(kPassword);
            child<QLineEdit>(registration, "confirmPasswordLineEdit")->setText(kPassword);
            QTest::mouseClick(child<QPushButton>(registration, "nextStepBtn"), Qt::LeftButton);
            fillAnswers(questions, kAnswers, true);
        }
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        auto* box = child<QLineEdit>(questions, kAnswerEdits[1]);
        paste(box, answer);
        QCOMPARE(box->text(), answer); // the box cuts nothing off
        QTest::mouseClick(child<QPushButton>(questions, "okBtn"), Qt::LeftButton);

        int attemptsLeft = 0;
        if (accepted) {
            if (place == "registration") {
                // The account keeps the whole answer: it verifies as typed, and a cut one does not.
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
                basalt::ProtectAnswerList answers = kAnswers;
                answers[1].second = answer;
                QCOMPARE(m_users->verifyProtectAnswers(kName, answers), -1);
            } else {
                // Put to the store, which finds it wrong and counts the attempt.
                QVERIFY(gantry::CToolTip::Text() != kAnswerRule);
                QCOMPARE(m_users->verifyProtectAnswers(kName, kAnswers, &attemptsLeft), -1);
            }
            return;
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(currentPage(&dialog), int(PageQuestions));
        QCOMPARE(box->text(), answer);
        QCOMPARE(markOf(box), QString("false"));
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(gantry::CToolTip::Text(), kAnswerRule);
        if (place == "registration") {
            std::vector<basalt::UserInfo> users;
            QVERIFY(m_users->getAllUserRecord(users));
            QVERIFY(users.empty());
        } else {
            // The store was not asked: a wrong answer now is the first one counted.
            basalt::ProtectAnswerList wrong = kAnswers;
            wrong[1].second = QStringLiteral("wrong");
            QCOMPARE(m_users->verifyProtectAnswers(kName, wrong, &attemptsLeft), 1);
            QCOMPARE(attemptsLeft, UserManager::kMaxAnswerAttempts - 1);
        }
    }

    // The four bars: one per kind of character for an acceptable password, so all four kinds fill
    // the meter; none for a password the rules refuse. Counted by the colours on the screen.
    void strengthMeterAgreesWithTheRules_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("lit");
        for (int skin : {0, 1}) {
            const QByteArray s = skin ? "dark skin: " : "light skin: ";
            QTest::newRow(s + "one kind") << skin << "abcdefgh" << 0;
            QTest::newRow(s + "too short") << skin << "aB1!" << 0;
            QTest::newRow(s + "two kinds") << skin << "abcdefg1" << 2;
            QTest::newRow(s + "three kinds") << skin << "abcdeF1g" << 3;
            QTest::newRow(s + "four kinds") << skin << "abcD1!gh" << 4;
            QTest::newRow(s + "four kinds, longest") << skin << passwordOf(128) << 4;
            QTest::newRow(s + "four kinds, too long") << skin << passwordOf(129) << 0;
            QTest::newRow(s + "the name inside") << skin << "xbobD1!gh" << 0;
        }
    }
    void strengthMeterAgreesWithTheRules()
    {
        QFETCH(int, skin);
        QFETCH(QString, password);
        QFETCH(int, lit);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        LoginMainPage dialog;
        dialog.show();
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        QTest::keyClicks(child<QLineEdit>(registration, "userNameLineEdit"), "bob");
        paste(child<QLineEdit>(registration, "passwordLineEdit"), password);
        // An unlit bar shows the skin's groove colour.
        const QColor groove = quillet::SkinColor(QStringLiteral("groove"));
        int count = 0;
        for (const char* name : {"level1Label", "level2Label", "level3Label", "level4Label"}) {
            auto* bar = child<QLabel>(registration, name);
            QCOMPARE(bar->property("level").toString(), QString("level%1").arg(lit));
            const QImage image = bar->grab().toImage();
            const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
            count += colour != groove;
        }
        QCOMPARE(count, lit);
    }

private:
    QTranslator m_english;
    Users m_users;
};

VISTRO_TEST_MAIN(TestSignInRules)
#include "tst_signinrules.moc"
