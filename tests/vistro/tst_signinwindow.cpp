// The sign-in dialog as a user meets it, through its own widgets in both skins: failure tips that
// cover no field or button and never send typing into the wrong field, the English failure texts
// with their numbers, Return in each page's last field, the icons of the back buttons and of the
// password rules, texts that fit their widgets in every language, and a focus outline unlike the
// refused-field red.
#include <QTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTranslator>

#include "BasaltTestSupport.h"
#include "LoginMainPage.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "PasswordProtectionPage.h"
#include "PasswordTip.h"
#include "RegisteredLocalAccountPage.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"

using namespace commontoolsfw;
using namespace signin;
using basalt::ProtectAnswerList;
using basalt::UserManager;

namespace {

// Renders the widget afresh on every call and reads one pixel at a point in the widget's own
// coordinates, so a reading taken right after a focus change shows the new state.
QColor pixel(QWidget* w, QPoint at)
{
    return w->grab().toImage().pixelColor(at);
}

// Sums the absolute red, green and blue differences, giving 0 to 765; for example #FA3239 against
// pure red is 5 + 50 + 57 = 112, which is below the 150 that focusReadsAsFocus asks between
// distinct states.
int distance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

// Qt calls init and cleanup around every test function and every data row, so each row opens its
// own user store through m_users, while the English texts are installed once for the whole run.
class TestSignInWindow : public QObject
{
    Q_OBJECT
private slots:
    // m_english is a member so the installed translator stays alive for every test that compares
    // English tip texts.
    void initTestCase()
    {
        // The English texts the program ships, as the build compiles them.
        QVERIFY(installTexts(m_english, "en"));
    }
    // A store that fails to open fails the row here, before any dialog is built on top of it.
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    // A failure tip stands beside its field over no control; it stays while the mouse moves to the
    // button, and a click on the next field puts the focus and the typing there.
    void tipsCoverNoControl_data()
    {
        // Six rows: each skin crossed with three failures, named like "dark skin: account locked".
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("failure");
        for (int skin : {0, 1}) {
            const QByteArray s = skin ? "dark skin: " : "light skin: ";
            QTest::newRow(s + "passwords differ") << skin << "passwords";
            QTest::newRow(s + "same question twice") << skin << "questions";
            QTest::newRow(s + "account locked") << skin << "locked";
        }
    }
    // Each row raises one failure tip through clicks, then checks in order where the tip lies,
    // that it survives a mouse move to the button, and that a click on the next field both takes
    // the focus and clears it.
    void tipsCoverNoControl()
    {
        QFETCH(int, skin);
        QFETCH(QString, failure);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        // The account is locked before the dialog exists: kMaxLoginAttempts wrong logins go
        // straight through the store, so the dialog's own login click meets an already locked
        // user.
        if (failure == "locked") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
            for (int i = 0; i < UserManager::kMaxLoginAttempts; ++i) {
                QVERIFY(!m_users->login(kName, "wrong", 0).success);
            }
        }
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        QWidget* main = nullptr;   // the button under the field
        QLineEdit* next = nullptr; // the field the user goes on with
        // The confirmation differs from the password only in its last character, and the English
        // text is compared because m_english answers the translation.
        if (failure == "passwords") {
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            fillRegistration(registration, "bob", "B0b-passw0rd", "B0b-passw0rx");
            main = child<QPushButton>(registration, "nextStepBtn");
            QTest::mouseClick(main, Qt::LeftButton);
            QCOMPARE(gantry::CToolTip::Text(), QString("The two passwords do not match."));
            next = child<QLineEdit>(registration, "passwordLineEdit");
        } else if (failure == "questions") {
            // Matching passwords move the dialog on to the questions page, which the QCOMPARE on
            // currentPage confirms before the questions are touched.
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            fillRegistration(registration, "bob", "B0b-passw0rd", "B0b-passw0rd");
            QTest::mouseClick(child<QPushButton>(registration, "nextStepBtn"), Qt::LeftButton);
            QCOMPARE(currentPage(&dialog), int(PageQuestions));
            auto* questions = page<PasswordProtectionPage>(&dialog);
            // The second question box is set to its first entry and every answer edit gets "x", so
            // the tip the click raises must be the one about the questions repeating, as the
            // QCOMPARE below demands.
            child<QComboBox>(questions, "question2Combox")->setCurrentIndex(0);
            for (const char* edit : kAnswerEdits) {
                child<QLineEdit>(questions, edit)->setText("x");
            }
            main = child<QPushButton>(questions, "okBtn");
            QTest::mouseClick(main, Qt::LeftButton);
            QCOMPARE(gantry::CToolTip::Text(), QString("The security questions must differ."));
            next = child<QLineEdit>(questions, "answer3LineEdit");
        } else {
            auto* login = page<LoginPage>(&dialog);
            login->setUserAndPassword(kName, "wrong");
            main = child<QPushButton>(login, "loginBtn");
            QTest::mouseClick(main, Qt::LeftButton);
            // Only the start of the text is compared, since the rest of the locked message varies
            // with the lock time.
            QVERIFY(gantry::CToolTip::Text().startsWith("The user is locked."));
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(login, "userNameLineEdit"));
            next = child<QLineEdit>(login, "passwordLineEdit");
            // The password box still holds "wrong" from setUserAndPassword, so it is emptied
            // before the user types again.
            next->clear();
        }

        // The tip's global rectangle is checked against every control the dialog lets the user
        // reach; the failure message names the control it overlaps.
        const QRect tip = gantry::CToolTip::Geometry();
        QVERIFY(!tip.isNull());
        for (QWidget* w : reachableControls(&dialog)) {
            QVERIFY2(!tip.intersects(globalRect(w)), qPrintable(w->objectName()));
        }
        // Processing events after the move lets the hover reach the button; the tip must still
        // show so it can be read while the pointer sits on the button.
        QTest::mouseMove(main);
        QCoreApplication::processEvents();
        QVERIFY(!gantry::CToolTip::Text().isEmpty()); // still there to be read

        // One click on the next field must both move the focus there and close the tip.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), next);
        QVERIFY(gantry::CToolTip::Text().isEmpty());
        // The user name is remembered only for the locked row, so the typing below can be shown
        // not to have landed in it.
        const QString before = failure == "locked" ? page<LoginPage>(&dialog)->userName() : QString();
        // Keys go to whatever widget holds the focus rather than to next, so a focus that drifted
        // elsewhere shows up as next lacking the text.
        QTest::keyClicks(QApplication::focusWidget(), "S3cret!x");
        QVERIFY(next->text().contains("S3cret!x"));
        if (failure == "locked") {
            // Beside the name staying as it was, the echo mode check keeps the typed secret hidden
            // on screen.
            QCOMPARE(page<LoginPage>(&dialog)->userName(), before); // nothing typed in the clear
            QCOMPARE(next->echoMode(), QLineEdit::Password);
        }
    }

    // The English failure tips give the attempts left and the minutes of the lock.
    void failureTipsGiveTheNumbers()
    {
        // The account exists before the dialog opens, so the dialog starts with the user able to
        // log in.
        QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        LoginMainPage dialog;
        dialog.show();
        auto* login = page<LoginPage>(&dialog);
        login->setUserAndPassword(kName, "wrong");
        QVERIFY(login->login());
        // After one wrong try the tip counts the tries left; with a limit of 5 it would read
        // "Attempts left: 4.".
        QCOMPARE(gantry::CToolTip::Text(), QString("Wrong user name or password. Attempts left: %1.")
                                               .arg(UserManager::kMaxLoginAttempts - 1));
        // The loop makes kMaxLoginAttempts - 1 further wrong tries, bringing the total to the
        // limit, so the last tip is the lock message.
        for (int i = 1; i < UserManager::kMaxLoginAttempts; ++i) {
            login->setUserAndPassword(kName, "wrong");
            QVERIFY(login->login());
        }
        // The minutes are whole seconds divided by 60 plus one: a lock of 300 seconds reads "6
        // min", one of 90 seconds reads "2 min".
        QCOMPARE(
            gantry::CToolTip::Text(),
            QString("The user is locked. Try again in %1 min.").arg(UserManager::kLoginLockSeconds / 60 + 1));
    }

    // Return in a page's last field does what the page's main button does.
    void returnInTheLastField()
    {
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // With an empty user store the dialog opens on the registration page.
        QCOMPARE(currentPage(&dialog), int(PageRegister));
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        fillRegistration(registration, kName, kPassword, kPassword);
        auto* confirm = child<QLineEdit>(registration, "confirmPasswordLineEdit");
        // Return is sent to the confirmation field, the page's last, which has the focus as a
        // user's last typing would leave it.
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(currentPage(&dialog), int(PageQuestions));

        auto* questions = page<PasswordProtectionPage>(&dialog);
        // fillAnswers fills the questions page; Return in its third answer must finish sign-up and
        // sign-in, so the dialog's result becomes Accepted without exec.
        fillAnswers(questions, kAnswers, true);
        auto* last = child<QLineEdit>(questions, "answer3LineEdit");
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted)); // signed up and signed in

        // And the login page's password box signs in.
        LoginMainPage again;
        // A second dialog built after the account exists checks the login page's own last field
        // the same way.
        again.show();
        QVERIFY(QTest::qWaitForWindowActive(&again));
        auto* login = page<LoginPage>(&again);
        login->setUserAndPassword(kName, kPassword);
        auto* password = child<QLineEdit>(login, "passwordLineEdit");
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(again.result(), int(QDialog::Accepted));
    }

    // A failure tip raised by Return in a page's last field stays up: the edit hands the key on to
    // its parents, and that same press must not count as the user acting. The next key does.
    void returnKeepsTheFailureTip_data()
    {
        // Each row pairs a failure with the exact English tip that Return must raise and keep.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("tip");
        QTest::newRow("login: wrong password") << "login"
                                               << QString("Wrong user name or password. Attempts left: %1.")
                                                      .arg(UserManager::kMaxLoginAttempts - 1);
        QTest::newRow("registration: passwords differ") << "passwords"
                                                        << "The two passwords do not match.";
        QTest::newRow("questions: same question twice") << "questions"
                                                        << "The security questions must differ.";
    }
    void returnKeepsTheFailureTip()
    {
        QFETCH(QString, failure);
        QFETCH(QString, tip);
        // Only the login row needs an account beforehand; the other rows start from an empty store
        // and so from the registration page.
        if (failure == "login") {
            QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        }
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* last = nullptr;
        if (failure == "login") {
            auto* login = page<LoginPage>(&dialog);
            login->setUserAndPassword(kName, "wrong");
            last = child<QLineEdit>(login, "passwordLineEdit");
        } else {
            auto* registration = page<RegisteredLocalAccountPage>(&dialog);
            child<QLineEdit>(registration, "userNameLineEdit")->setText("bob");
            child<QLineEdit>(registration, "passwordLineEdit")->setText("B0b-passw0rd");
            last = child<QLineEdit>(registration, "confirmPasswordLineEdit");
            // The passwords row mismatches the confirmation; the questions row matches it so a
            // click moves on to the questions page.
            last->setText(failure == "passwords" ? "B0b-passw0rx" : "B0b-passw0rd");
            if (failure == "questions") {
                QTest::mouseClick(child<QPushButton>(registration, "nextStepBtn"), Qt::LeftButton);
                QCOMPARE(currentPage(&dialog), int(PageQuestions));
                auto* questions = page<PasswordProtectionPage>(&dialog);
                child<QComboBox>(questions, "question2Combox")->setCurrentIndex(0);
                for (const char* edit : kAnswerEdits) {
                    child<QLineEdit>(questions, edit)->setText("x");
                }
                last = child<QLineEdit>(questions, "answer3LineEdit");
            }
        }
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(gantry::CToolTip::Text(), tip);
        // Processing the queued events is where a tip closed by the same Return press would
        // vanish, so the text is compared again afterwards.
        QCoreApplication::processEvents();
        QCOMPARE(gantry::CToolTip::Text(), tip);
        // The next key, sent to whichever widget holds the focus, counts as the user acting and
        // must close the tip.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QCOMPARE(gantry::CToolTip::Text(), QString());
    }

    // Checks that the back buttons of the registration and questions pages and the questions
    // page's info label carry images, and that the password rule icons change with the rule's
    // state.
    void iconsAreShown()
    {
        LoginMainPage dialog;
        dialog.show();
        for (QWidget* p : {static_cast<QWidget*>(page<RegisteredLocalAccountPage>(&dialog)),
                           static_cast<QWidget*>(page<PasswordProtectionPage>(&dialog))}) {
            QVERIFY(!child<QPushButton>(p, "backBtn")->icon().isNull());
        }
        const QPixmap info = child<QLabel>(page<PasswordProtectionPage>(&dialog), "tipInfoIconLabel")
                                 ->pixmap(Qt::ReturnByValue);
        QVERIFY(!info.isNull());

        PasswordTip tip;
        // With this password the first rule is unmet and the other two met, so icon one must
        // differ from icon two while icons two and three match.
        tip.checkPassword("bob", "abcdefgh"); // one kind only; long enough; no name inside
        QImage met[3];
        for (int i = 0; i < 3; ++i) {
            // The labels are named iconLabel1 to iconLabel3, matching rules one to three.
            const QPixmap icon =
                child<QLabel>(&tip, qPrintable(QString("iconLabel%1").arg(i + 1)))->pixmap(Qt::ReturnByValue);
            QVERIFY(!icon.isNull());
            met[i] = icon.toImage();
        }
        QVERIFY(met[0] != met[1]); // unmet and met look different
        QCOMPARE(met[1], met[2]);
    }

    // In every language every visible text of the dialog's pages, field hints included, fits its
    // widget, in both skins; the single-sign-on login page too.
    void textsFit_data()
    {
        // 36 rows: three languages, two skins and six dialog states, named like "ru, dark skin:
        // reset".
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("state");
        for (const char* language : {"en", "zh", "ru"}) {
            for (int skin : {0, 1}) {
                const QByteArray s = QByteArray(language) + (skin ? ", dark skin: " : ", light skin: ");
                for (const char* state :
                     {"login", "single sign-on", "register", "reset", "set questions", "verify answers"}) {
                    QTest::newRow(s + state) << language << skin << state;
                }
            }
        }
    }
    void textsFit()
    {
        QFETCH(QString, language);
        QFETCH(int, skin);
        QFETCH(QString, state);
        QTranslator translator;
        QVERIFY(installTexts(translator, language)); // the last one installed answers first
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        // The account is created and logged in and its config stored before the dialog opens; the
        // single-sign-on row also switches the user type first.
        QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        if (state == "single sign-on") {
            m_users->setSoftwareUserType(basalt::UserTypeSingleSignOn);
        }
        QVERIFY(m_users->login(kName, kPassword, 0).success);
        QVERIFY(m_users->updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, false}));
        LoginMainPage dialog;
        dialog.show();
        auto* stack = child<QStackedWidget>(&dialog, "stackedWidget");
        auto* registration = page<RegisteredLocalAccountPage>(&dialog);
        auto* questions = page<PasswordProtectionPage>(&dialog);
        // The states are reached by setting each page's mode and switching the stack directly
        // rather than by clicking through the pages.
        if (state == "register" || state == "reset") {
            registration->setMode(state == "register" ? RegisteredLocalAccountPage::Register
                                                      : RegisteredLocalAccountPage::ResetPassword);
            stack->setCurrentIndex(PageRegister);
            registration->passwordEdit()->setFocus();
            registration->passwordEdit()->setText("x"); // brings the password tip up
        } else if (state != "login" && state != "single sign-on") {
            questions->setMode(state == "set questions" ? PasswordProtectionPage::SetQuestions
                                                        : PasswordProtectionPage::VerifyAnswers);
            stack->setCurrentIndex(PageQuestions);
        }
        // Letting pending events run first lets the pages lay out before any widget is measured.
        QCoreApplication::processEvents();
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            // isVisible is false for a widget whose page is hidden, so only the current page's
            // widgets are measured.
            if (!w->isVisible()) {
                continue;
            }
            w->ensurePolished();
            const QString where = w->objectName() + " of " + w->parentWidget()->objectName();
            // A label that wraps passes when the height it needs at its width fits its height; one
            // that does not wrap needs its text's single-line advance within its contents width.
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                const QRect box = label->contentsRect();
                if (label->wordWrap()) {
                    QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(where));
                } else {
                    const int needed = label->fontMetrics().horizontalAdvance(label->text());
                    QVERIFY2(needed <= box.width(), qPrintable(QString("%1: %2 needs %3 of %4")
                                                                   .arg(where, label->text())
                                                                   .arg(needed)
                                                                   .arg(box.width())));
                }
            } else if (auto* button = qobject_cast<QAbstractButton*>(w);
                       button && !button->text().isEmpty()) {
                // Any button with text must be at least as wide as the width its size hint asks
                // for.
                QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(where));
            } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->placeholderText().isEmpty()) {
                // The hint shares the field with the icon and the show-password button; the line
                // edit keeps 2 pixels of its own on each side of its text.
                QStyleOptionFrame option;
                option.initFrom(edit);
                option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
                const QRect contents =
                    edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
                const QMargins margins = edit->textMargins();
                // For example, contents 200 pixels wide with text margins of 24 and 30 leave 200 -
                // 24 - 30 - 4 = 142 pixels for the hint.
                const int room = contents.width() - margins.left() - margins.right() - 4;
                QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) <= room,
                         qPrintable(where + ": " + edit->placeholderText()));
            } else if (auto* box = qobject_cast<QComboBox*>(w)) {
                // Every question must read whole once chosen, beside the box's arrow.
                QStyleOptionComboBox option;
                option.initFrom(box);
                // The edit field is the combo box area left beside the arrow, so every item's
                // advance is measured against that, not the box's full width.
                const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                 QStyle::SC_ComboBoxEditField, box);
                for (int i = 0; i < box->count(); ++i) {
                    const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
                    QVERIFY2(needed <= field.width(), qPrintable(QString("%1: %2 needs %3 of %4")
                                                                     .arg(where, box->itemText(i))
                                                                     .arg(needed)
                                                                     .arg(field.width())));
                }
            }
        }
        // Only the login states show the login page, whose first child menu must be as wide as its
        // size hint.
        if (state == "login" || state == "single sign-on") {
            auto* menu = page<LoginPage>(&dialog)->findChild<QMenu*>();
            QVERIFY(menu);
            menu->ensurePolished();
            QVERIFY2(menu->sizeHint().width() <= menu->width(),
                     qPrintable(QString("%1 > %2").arg(menu->sizeHint().width()).arg(menu->width())));
        }
    }

    // The focus outline is neither the refused-field red nor the resting border, in both skins, on
    // the fields and on the question boxes.
    void focusReadsAsFocus_data()
    {
        // One row per skin.
        QTest::addColumn<int>("skin");
        QTest::newRow("light skin") << 0;
        QTest::newRow("dark skin") << 1;
    }
    void focusReadsAsFocus()
    {
        QFETCH(int, skin);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        QVERIFY(m_users->signIn(kName, kPassword, kAnswers));
        LoginMainPage dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* login = page<LoginPage>(&dialog);
        auto* name = child<QLineEdit>(login, "userNameLineEdit");
        auto* password = child<QLineEdit>(login, "passwordLineEdit");
        // The sample point is the middle of the name field's top row, where the border is drawn.
        const QPoint border(name->width() / 2, 0);
        // The password field takes the focus first so the name field's border is sampled at rest.
        password->setFocus();
        const QColor resting = pixel(name, border);
        name->setFocus();
        QVERIFY(name->hasFocus());
        const QColor focused = pixel(name, border);
        login->setUserAndPassword(QString(), QString());
        // The empty name is refused while the name field keeps the focus, so the third sample
        // shows the refused colour rather than the focused one.
        QVERIFY(!login->login()); // refuses the empty name, which keeps the focus
        QVERIFY(name->hasFocus());
        const QColor refused = pixel(name, border);
        // Focused must differ by more than 150 from both refused and resting, and refused must lie
        // within 30 of #FA3239.
        QVERIFY2(distance(focused, refused) > 150, qPrintable(focused.name() + " " + refused.name()));
        QVERIFY2(distance(focused, resting) > 150, qPrintable(focused.name() + " " + resting.name()));
        QVERIFY2(distance(refused, QColor("#FA3239")) < 30, qPrintable(refused.name()));

        // A question box reached with Tab shows the focus as the fields do.
        auto* questions = page<PasswordProtectionPage>(&dialog);
        // The questions page is shown directly in SetQuestions mode, without a sign-up.
        questions->setMode(PasswordProtectionPage::SetQuestions);
        child<QStackedWidget>(&dialog, "stackedWidget")->setCurrentIndex(PageQuestions);
        auto* answer = child<QLineEdit>(questions, "answer1LineEdit");
        auto* question = child<QComboBox>(questions, "question2Combox");
        const QPoint edge(question->width() / 2, 0);
        answer->setFocus();
        const QColor questionResting = pixel(question, edge);
        // Tab from the first answer must land on the second question box; a different tab order
        // fails hasFocus here.
        QTest::keyClick(answer, Qt::Key_Tab);
        QVERIFY(question->hasFocus());
        const QColor questionFocused = pixel(question, edge);
        // The focused question box must match the fields' focus colour within 30 and differ from
        // its own resting border by more than 150.
        QVERIFY2(distance(questionFocused, focused) < 30,
                 qPrintable(questionFocused.name() + " " + focused.name()));
        QVERIFY2(distance(questionFocused, questionResting) > 150,
                 qPrintable(questionFocused.name() + " " + questionResting.name()));
    }

private:
    // Installed once in initTestCase and kept for the run so its English texts stay available to
    // every test.
    QTranslator m_english;
    // Opened by init and closed by cleanup around each test function and data row.
    Users m_users;
};

VISTRO_TEST_MAIN(TestSignInWindow)
#include "tst_signinwindow.moc"
