// The login page against a real account store in a test folder: the input checks, the failure tips
// for local and single-sign-on users with the lock minutes, what a login stores, auto-login by the
// store's token, the wait with its inputs disabled, and the language and skin menu.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <future>

#include "BasaltTestSupport.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"
#include "keelson/TimeTestControl.h"

using namespace commontoolsfw;
using basalt::UserManager;
using namespace signin;

namespace {

// The English texts of the tips that carry a number have a place for it; so do these.
class NumberedTexts : public QTranslator
{
public:
    // Returns the source text plus " %1" only for the two numbered tips, so the expected tips read
    // the key, a space and the count, as in "... 4". Every other text gets an empty result, which
    // Qt treats as "no translation", so the other tips are compared by their source keys.
    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        const QByteArray key(sourceText);
        if (key == "WrongUsernameOrPasswkBhumPqN" || key == "TheUserIsLockedPleasdbRwHpWF") {
            return QString::fromLatin1(sourceText) + " %1";
        }
        return QString();
    }
    // No file is loaded into this translator, so it overrides isEmpty to report that it holds
    // texts.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT
private slots:
    // The translator stays installed for every test of the case, so each tip compared below is a
    // source key, with a number appended only for the two numbered ones.
    void initTestCase() { QCoreApplication::installTranslator(&m_texts); }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_texts); }
    // The account store is opened before each test and closed after it.
    void init() { QVERIFY(m_users.open()); }
    void cleanup() { m_users.close(); }

    void emptyInputIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("tip");
        // One row per empty field: the name row still passes kPassword and the password row still
        // passes kName, so only one field is missing.
        QTest::newRow("no user name") << "" << kPassword << "userNameLineEdit"
                                      << "TheUserNameCannotBeEmpty";
        QTest::newRow("no password") << kName << ""
                                     << "passwordLineEdit"
                                     << "ThePasswordCannotBeEmptyM3XP9R0P";
    }
    void emptyInputIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, refused);
        QFETCH(QString, tip);
        LoginPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page)); // the focus is checked below
        QSignalSpy started(&page, &LoginPage::signalStartLogin);
        page.setUserAndPassword(name, password);
        // login() returns false when the input check stops it before any attempt, and in that case
        // signalStartLogin must not have been emitted.
        QVERIFY(!page.login());
        QCOMPARE(started.count(), 0);
        // The refused edit is expected to be marked "false" and to hold the focus, and the
        // matching tip must be shown.
        QCOMPARE(markOf(child<QLineEdit>(&page, qPrintable(refused))), QString("false"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&page, qPrintable(refused)));
        QCOMPARE(tipText(), tip);
    }

    void forgotPasswordNeedsAName()
    {
        LoginPage page;
        page.show();
        QSignalSpy forgot(&page, &LoginPage::signalFrogotPassword);
        // A name of three blanks is refused like an empty one, so this check trims the name before
        // testing it.
        page.setUserAndPassword("   ", QString());
        child<QPushButton>(&page, "frogotPasswordBtn")->click();
        QCOMPARE(forgot.count(), 0);
        QCOMPARE(tipText(), QString("TheUserNameCannotBeEmpty"));
        // Any non-blank name lets the signal through; no account is created in this test, so the
        // name does not have to exist in the store.
        page.setUserAndPassword("bob", QString());
        child<QPushButton>(&page, "frogotPasswordBtn")->click();
        QCOMPARE(forgot.count(), 1);
    }

    // Tips after a failed login: attempts left at the password, a lock in whole minutes (rounded
    // up past the minute) at the user name, and the sign-on text for single-sign-on users.
    void failureTips_data()
    {
        QTest::addColumn<int>("userType");
        QTest::addColumn<int>("earlierFailures");
        QTest::addColumn<int>("laterSeconds"); // clock advanced after the earlier failures
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("tip");
        // A first wrong password leaves four attempts, so the fifth failure locks the account; the
        // rows below set this up with four and five earlier failures.
        QTest::newRow("wrong password") << 0 << 0 << 0 << kName << "wrong"
                                        << "passwordLineEdit"
                                        << "WrongUsernameOrPasswkBhumPqN 4";
        // An unknown name gets the same tip and the same count as a wrong password for an existing
        // account.
        QTest::newRow("unknown user") << 0 << 0 << 0 << "nobody"
                                      << "wrong"
                                      << "passwordLineEdit"
                                      << "WrongUsernameOrPasswkBhumPqN 4";
        // Four earlier failures plus this one make five. That fifth failure already answers with
        // the lock tip, and it marks the user name instead of the password.
        QTest::newRow("the failure that locks") << 0 << 4 << 0 << kName << "wrong"
                                                << "userNameLineEdit"
                                                << "TheUserIsLockedPleasdbRwHpWF 6";
        // Once the account is locked, even kPassword is refused with the same lock tip.
        QTest::newRow("locked: right password refused")
            << 0 << 5 << 0 << kName << kPassword << "userNameLineEdit"
            << "TheUserIsLockedPleasdbRwHpWF 6";
        // The expected minutes fit a 300 s lock read as whole minutes left plus one. 241 s later
        // leaves 59 s, so 59/60 + 1 = 1. 240 s later leaves 60 s, so 60/60 + 1 = 2. Right after
        // locking, 300/60 + 1 = 6.
        QTest::newRow("59 s left read 1 minute") << 0 << 5 << 241 << kName << kPassword << "userNameLineEdit"
                                                 << "TheUserIsLockedPleasdbRwHpWF 1";
        QTest::newRow("60 s left read 2 minutes") << 0 << 5 << 240 << kName << kPassword << "userNameLineEdit"
                                                  << "TheUserIsLockedPleasdbRwHpWF 2";
        // For single-sign-on users the tip carries no count, and it is the password edit that is
        // refused.
        QTest::newRow("single sign-on") << 1 << 0 << 0 << kName << "wrong"
                                        << "passwordLineEdit"
                                        << "AuthenticationFailedUHBAqLwG";
    }
    void failureTips()
    {
        QFETCH(int, userType);
        QFETCH(int, earlierFailures);
        QFETCH(int, laterSeconds);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, refused);
        QFETCH(QString, tip);
        // The clock exists before the earlier failures, so their times and the later advance are
        // measured on the same clock.
        keelson::VirtualClock clock;
        createAccount();
        m_users->setSoftwareUserType(userType);
        // The earlier failures go straight through the store, so the page learns of them only from
        // the store's counts.
        for (int i = 0; i < earlierFailures; ++i) {
            QVERIFY(!m_users->login(name, "wrong", 0).success);
        }
        // laterSeconds is converted to milliseconds; the 1000LL keeps the product in 64 bits.
        clock.advance(laterSeconds * 1000LL);

        LoginPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page)); // the focus is checked below
        QSignalSpy over(&page, &LoginPage::signalLoginOver);
        // Auto-login is ticked first so the test can see a failed login untick it.
        child<QCheckBox>(&page, "autoLoginCheckBox")->setChecked(true);
        page.setUserAndPassword(name, password);
        // A true result only means the attempt ran; the outcome is the false argument of
        // signalLoginOver.
        QVERIFY(page.login()); // it ran
        QCOMPARE(over.count(), 1);
        QCOMPARE(over.at(0).at(0).toBool(), false);
        QCOMPARE(markOf(child<QLineEdit>(&page, qPrintable(refused))), QString("false"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&page, qPrintable(refused)));
        QCOMPARE(tipText(), tip);
        QVERIFY(!child<QCheckBox>(&page, "autoLoginCheckBox")->isChecked());
        QVERIFY(page.isEnabled()); // usable for another attempt
        // A failed attempt leaves no current user in the store.
        QVERIFY(m_users->currentUserConfig().strUserName.empty());
    }

    void successStoresTrimmedNameAndAutoLogin_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("auto-login on") << true;
        QTest::newRow("auto-login off") << false;
    }
    void successStoresTrimmedNameAndAutoLogin()
    {
        QFETCH(bool, autoLogin);
        createAccount();
        LoginPage page;
        page.show();
        QSignalSpy over(&page, &LoginPage::signalLoginOver);
        // The name keeps its blanks until the login: the empty check does not trim.
        page.setUserAndPassword("  " + kName + " ", kPassword);
        child<QCheckBox>(&page, "autoLoginCheckBox")->setChecked(autoLogin);
        // On success, login() returns true and signalLoginOver carries true; the store keeps the
        // trimmed name together with the box's state.
        QVERIFY(page.login());
        QCOMPARE(over.count(), 1);
        QVERIFY(over.at(0).at(0).toBool());
        const basalt::UserConfig stored = m_users->currentUserConfig();
        QCOMPARE(QString::fromStdString(stored.strUserName), kName);
        QCOMPARE(stored.bAutoLogin, autoLogin);
        QVERIFY(stored.strPassword.empty()); // the password is never kept
        // AutoLogin.key in the store folder exists only when auto-login was ticked; the token test
        // below removes this file to make the token stale.
        QCOMPARE(QFile::exists(m_users.folder() + "/AutoLogin.key"), autoLogin);
    }

    // With auto-login remembered, the page signs in by the store's token a moment after it opens;
    // no password is filled in. A token that no longer matches leaves the page waiting for one.
    void autoLoginByToken_data()
    {
        QTest::addColumn<bool>("keepToken");
        QTest::newRow("token in place") << true;
        QTest::newRow("token file gone") << false;
    }
    void autoLoginByToken()
    {
        QFETCH(bool, keepToken);
        createAccount();
        QVERIFY(m_users->login(kName, kPassword, 0).success);
        // The account is remembered under kName with auto-login set, which is what the page reads
        // when it is constructed below.
        QVERIFY(m_users->updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, true}));
        if (!keepToken) {
            QVERIFY(QFile::remove(m_users.folder() + "/AutoLogin.key"));
        }
        m_users.restart();

        // The virtual clock is created before the page, so the page's delayed sign-in runs on it.
        // qWait(0) handles pending events without firing the sign-in, and advancing 100 ms does
        // fire it.
        keelson::VirtualClock clock;
        LoginPage page;
        page.show();
        QSignalSpy over(&page, &LoginPage::signalLoginOver);
        // When it is built, the page fills in the remembered name and ticks the box but leaves the
        // password empty; the sign-in relies on the token alone.
        QCOMPARE(child<QLineEdit>(&page, "userNameLineEdit")->text(), kName);
        QVERIFY(child<QLineEdit>(&page, "passwordLineEdit")->text().isEmpty());
        QVERIFY(child<QCheckBox>(&page, "autoLoginCheckBox")->isChecked());
        QTest::qWait(0);
        QCOMPARE(over.count(), 0); // not before its moment
        clock.advance(100);
        // QTRY_COMPARE keeps processing events until the delayed login has finished.
        QTRY_COMPARE(over.count(), 1);
        QCOMPARE(over.at(0).at(0).toBool(), keepToken);
        QCOMPARE(m_users->currentUserConfig().bAutoLogin, keepToken);
        // With a stale token, the page drops auto-login in the store and on the box, and asks for
        // the password without showing a tip.
        if (!keepToken) {
            QCOMPARE(tipText(), QString());
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(&page, "passwordLineEdit"));
            QVERIFY(!child<QCheckBox>(&page, "autoLoginCheckBox")->isChecked());
        }
    }

    // While the store checks the password the page waits with its inputs disabled, and a second
    // login cannot start.
    void inputsDisabledWhileLoginRuns()
    {
        createAccount();
        // The promise holds the store's login task until the test has looked at the page; the
        // shared_future is copied into the hook so the task can block on it.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The hook's function blocks until release is set, so the login task cannot finish before
        // the checks below have run.
        test::LoginTaskHook hook([released] { released.wait(); });
        LoginPage page;
        page.show();
        page.setUserAndPassword(kName, kPassword);
        bool checked = false;
        // signalStartLogin is emitted as the attempt begins. The zero-time timer then fires while
        // login() is still waiting and running the event loop. At that moment the page must report
        // a running login, be disabled and refuse a second login.
        connect(&page, &LoginPage::signalStartLogin, this, [&] {
            QTimer::singleShot(0, this, [&] {
                QVERIFY(page.isLoggingIn());
                QVERIFY(!page.isEnabled());
                QVERIFY(!page.login());
                checked = true;
                // Releasing the hook lets the task finish; without this line, login() would never
                // return.
                release.set_value();
            });
        });
        QSignalSpy over(&page, &LoginPage::signalLoginOver);
        // login() returns only after the task is done, so by then the timer checks have run and
        // signalLoginOver has been emitted once, with true.
        QVERIFY(page.login());
        QVERIFY(checked);
        QCOMPARE(over.count(), 1);
        QVERIFY(over.at(0).at(0).toBool());
        QVERIFY(page.isEnabled());
        QVERIFY(!page.isLoggingIn());
    }

    void singleSignOnHidesLocalLinks()
    {
        // The user type is read when a page is built, so each page below is constructed only after
        // its type is set.
        m_users->setSoftwareUserType(basalt::UserTypeSingleSignOn);
        LoginPage page;
        page.show();
        QVERIFY(!child<QPushButton>(&page, "frogotPasswordBtn")->isVisible());
        QVERIFY(!child<QPushButton>(&page, "registerAccountBtn")->isVisible());
        QCOMPARE(child<QLineEdit>(&page, "userNameLineEdit")->placeholderText(),
                 QString("OAAccountUserName"));
        m_users->setSoftwareUserType(basalt::UserTypeLocal);
        // A second page, built for a local user, shows the forgot-password link and the plain
        // user-name hint.
        LoginPage local;
        local.show();
        QVERIFY(child<QPushButton>(&local, "frogotPasswordBtn")->isVisible());
        QCOMPARE(child<QLineEdit>(&local, "userNameLineEdit")->placeholderText(), QString("UserName"));
    }

    void languageAndSkinMenu()
    {
        LoginPage page;
        page.show();
        // The page holds a single QMenu with three actions: Simplified Chinese, English and the
        // skin switch.
        QMenu* menu = page.findChild<QMenu*>();
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        // AppConfig is one shared instance, so the language and skin chosen here remain after the
        // test: English and skin 0.
        basalt::AppConfig* config = basalt::AppConfig::Instance();
        actions[0]->trigger();
        QCOMPARE(config->getLanguageType(), int(basalt::LanguageSimplifiedChinese));
        // The language button takes the text of the chosen action.
        QCOMPARE(child<QPushButton>(&page, "languageChangeBtn")->text(), actions[0]->text());
        actions[1]->trigger();
        QCOMPARE(config->getLanguageType(), int(basalt::LanguageEnglish));
        QCOMPARE(child<QPushButton>(&page, "languageChangeBtn")->text(), QString("English"));
        // Each trigger of the skin action toggles iSkin between 0 and 1, so two triggers bring it
        // back to 0.
        actions[2]->trigger();
        QCOMPARE(config->getAppBaseInfo().iSkin, 1);
        actions[2]->trigger();
        QCOMPARE(config->getAppBaseInfo().iSkin, 0);
    }

private:
    // Registers kName with kPassword and the kAnswers security answers in the store that init()
    // opened.
    void createAccount() { QVERIFY(m_users->signIn(kName, kPassword, kAnswers)); }

    // Installed as the application translator for the whole test case by initTestCase.
    NumberedTexts m_texts;
    // The account store in the test folder, opened by init() and closed by cleanup() around each
    // test.
    Users m_users;
};

VISTRO_TEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"
