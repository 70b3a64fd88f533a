// Local accounts: sign-in, login with attempt limit and lock, security answers, password reset,
// the sign-in gate, and that no secret reaches a file or the log.
#include <QTest>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <thread>

#include "BasaltTestSupport.h"
#include "TestMain.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/UserManager.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "keelson/TimeUtil.h"

using basalt::ProtectAnswerList;
using basalt::UserManager;

namespace {

// The shared account name, password and three security answers used by most cases; the second
// account in several cases reuses these same answers.
const QString kName = "alice";
const QString kPassword = "Tr0ub4dor&3xyz";
// Question ids 2, 7 and 11 with their answers. The bad-input rows below show that sign-up wants
// exactly three answers on distinct, known ids.
const ProtectAnswerList kAnswers{{2, "Mr Pemberton"}, {7, "Vanamobile"}, {11, "Solaris Nebula"}};

} // namespace

// Each slot runs against a fresh temporary store made in init() and dropped in cleanup(), so no
// account, lock or token carries over between cases.
class TestUserManager : public QObject
{
    Q_OBJECT
private slots:
    // Real digests cost a noticeable time each; the cases here do not depend on the cost.
    void init()
    {
        // CheapDigests makes the store hash with a low iteration count (kCheapDigestIterations),
        // which storedPasswordIterations() and the default-cost case compare against.
        m_store.reset(new basalttest::TemporaryStore(basalttest::TemporaryStore::CheapDigests));
        // A store that failed to set up would make every later result meaningless, so the case
        // stops here.
        QVERIFY(m_store->isValid());
    }
    void cleanup() { m_store.reset(); }

    // Sign-up, duplicate refusal and login, checked across two UserManager instances so the
    // account is read back from the store rather than from memory.
    void signInThenLogIn()
    {
        UserManager users;
        std::vector<basalt::UserInfo> list;
        QVERIFY(users.getAllUserRecord(list));
        QVERIFY(list.empty());
        // The padded name is expected to be trimmed: the record read back below is exactly kName.
        QVERIFY(users.signIn("  " + kName + " ", kPassword, kAnswers));
        // A second sign-up under an existing name fails even with a new password.
        QVERIFY(!users.signIn(kName, "another password", kAnswers)); // never replaces an account

        UserManager restarted;
        QVERIFY(restarted.getAllUserRecord(list));
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(QString::fromStdString(list[0].strUserName), kName);
        const UserManager::LoginRet ok = restarted.login(" " + kName + " ", kPassword, basalt::UserTypeLocal);
        QVERIFY(ok.success);
        // A successful login reports the full attempt count and no lock.
        QCOMPARE(ok.number, UserManager::kMaxLoginAttempts);
        QCOMPARE(ok.lockSeconds, 0);
        // Passwords are compared case-sensitively.
        QVERIFY(!restarted.login(kName, kPassword.toUpper(), 0).success);
        QVERIFY(!restarted.login("bob", kPassword, 0).success);
    }

    // Each row has exactly one fault in otherwise valid input. Row 15 is an id the store does not
    // offer, while ids 0 to 11 appear elsewhere as valid.
    void signInRefusesBadInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<ProtectAnswerList>("answers");
        QTest::newRow("blank name") << "   " << kPassword << kAnswers;
        QTest::newRow("empty password") << kName << "" << kAnswers;
        // 65 characters is over the name limit.
        QTest::newRow("name too long") << QString(65, 'n') << kPassword << kAnswers;
        QTest::newRow("two answers") << kName << kPassword << ProtectAnswerList{{1, "a"}, {2, "b"}};
        QTest::newRow("same question twice")
            << kName << kPassword << ProtectAnswerList{{1, "a"}, {1, "b"}, {2, "c"}};
        QTest::newRow("blank answer")
            << kName << kPassword << ProtectAnswerList{{1, "a"}, {2, "  "}, {3, "c"}};
        QTest::newRow("unknown question")
            << kName << kPassword << ProtectAnswerList{{1, "a"}, {2, "b"}, {15, "c"}};
    }
    void signInRefusesBadInput()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(ProtectAnswerList, answers);
        UserManager users;
        // A refused sign-up must also leave nothing behind, which the empty list below checks.
        QVERIFY(!users.signIn(name, password, answers));
        std::vector<basalt::UserInfo> list;
        QVERIFY(users.getAllUserRecord(list));
        QVERIFY(list.empty());
    }

    // A password longer than the store keeps is refused whole, at sign-up and at a reset, never
    // kept as its first kMaxPasswordLength characters.
    void passwordLengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        for (int length : {127, 128, 129, 132}) {
            // kept is derived from the constant, so the rows stay correct if the limit moves. Only
            // the row lengths are fixed, chosen to straddle it.
            QTest::addRow("%d characters", length) << length << (length <= UserManager::kMaxPasswordLength);
        }
    }
    void passwordLengthLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, kept);
        // "Aa1-" repeated 40 times gives 160 characters, enough for the longest row (132), cut to
        // exactly `length`.
        const QString longPassword = QString("Aa1-").repeated(40).left(length);
        // The prefix a silent truncation would have stored. It must not open the account when the
        // long password was refused.
        const QString cut = longPassword.left(UserManager::kMaxPasswordLength);
        UserManager users;
        QCOMPARE(users.signIn("bob", longPassword, kAnswers), kept);
        if (kept) {
            QVERIFY(users.login("bob", longPassword, 0).success);
        } else {
            std::vector<basalt::UserInfo> list;
            QVERIFY(users.getAllUserRecord(list));
            QVERIFY(list.empty());
        }

        // A second account checks the reset path. Answers are verified first, because a reset
        // without a prior acceptance is refused.
        QVERIFY(users.signIn(kName, kPassword, kAnswers));
        QCOMPARE(users.verifyProtectAnswers(kName, kAnswers), -1);
        QCOMPARE(users.resetPassword(kName, longPassword), kept);
        // After a refused reset the old password still works.
        QVERIFY(users.login(kName, kept ? longPassword : kPassword, 0).success);
        if (!kept) {
            QVERIFY(!users.login(kName, cut, 0).success);
        }
    }

    // Walks the failure countdown to the lock, then checks that the lock is held in the store and
    // ends purely by clock time.
    void wrongPasswordCountsDownAndLocks()
    {
        // The virtual clock lets the case move time without waiting. Advances are in milliseconds.
        keelson::VirtualClock clock;
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            // Each failure reports the attempts still left. With a limit of 5, for instance, the
            // loop sees 4, 3, 2, 1, and the fifth failure gives 0 and the lock.
            for (int left = UserManager::kMaxLoginAttempts - 1; left >= 1; --left) {
                const UserManager::LoginRet r = users.login(kName, "wrong", 0);
                QVERIFY(!r.success);
                QCOMPARE(r.number, left);
                QCOMPARE(r.lockSeconds, 0);
            }
            const UserManager::LoginRet locked = users.login(kName, "wrong", 0);
            QCOMPARE(locked.number, 0);
            QCOMPARE(locked.lockSeconds, UserManager::kLoginLockSeconds);
            // While locked even the right password is refused.
            clock.advance(100 * 1000);
            const UserManager::LoginRet still = users.login(kName, kPassword, 0);
            QVERIFY(!still.success);
            QCOMPARE(still.lockSeconds, UserManager::kLoginLockSeconds - 100);
        }
        {
            UserManager restarted; // the lock survives a restart
            QVERIFY(!restarted.login(kName, kPassword, 0).success);
            // A full lock length past a point already 100 s into the lock, so the lock has ended.
            clock.advance(UserManager::kLoginLockSeconds * 1000);
            QVERIFY(restarted.login(kName, kPassword, 0).success);
            // Success started the count afresh.
            QCOMPARE(restarted.login(kName, "wrong", 0).number, UserManager::kMaxLoginAttempts - 1);
            QVERIFY(restarted.login(kName, kPassword, 0).success);
            QCOMPARE(restarted.login(kName, "wrong", 0).number, UserManager::kMaxLoginAttempts - 1);
        }
        // The lock must be reported, not slept out, so the virtual clock records no sleep.
        QCOMPARE(clock.sleptMs(), int64_t(0)); // locks are times, never waits
    }

    // Unknown names are counted exactly like accounts, so the countdown does not reveal whether a
    // name exists.
    void unknownNamesLookLikeAccounts()
    {
        UserManager users;
        QCOMPARE(users.login("nobody", "x", 0).number, UserManager::kMaxLoginAttempts - 1);
        QCOMPARE(users.login("nobody", "x", 0).number, UserManager::kMaxLoginAttempts - 2);
    }

    // After a lock-out ends, each further failure locks again at once, twice as long each time, also
    // across restarts; a successful login starts afresh. A name without an account goes the same way,
    // and the store never names it.
    void lockOutsGrow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("account") << kName;
        QTest::newRow("name without an account") << "mallory-Secr3t";
    }
    // Each of the 10 rounds restarts, checks that the lock is still held, waits it out, and fails
    // once more. That single failure relocks at double the length, capped at kMaxLoginLockSeconds.
    void lockOutsGrow()
    {
        QFETCH(QString, name);
        keelson::VirtualClock clock;
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            for (int i = 0; i < UserManager::kMaxLoginAttempts - 1; ++i) {
                QCOMPARE(users.login(name, "wrong", 0).lockSeconds, 0);
            }
            // The failure that exhausts the attempts starts the first lock at kLoginLockSeconds.
            QCOMPARE(users.login(name, "wrong", 0).lockSeconds, UserManager::kLoginLockSeconds);
        }
        int expected = UserManager::kLoginLockSeconds;
        for (int round = 0; round < 10; ++round) {
            UserManager restarted;
            // The right password is refused during the lock; for the unknown name it is simply
            // another guess.
            const UserManager::LoginRet still = restarted.login(name, kPassword, 0);
            QVERIFY(!still.success);
            QCOMPARE(still.lockSeconds, expected); // the lock survives the restart for either
            clock.advance(int64_t(expected) * 1000);
            const UserManager::LoginRet again = restarted.login(name, "wrong", 0);
            // With a first lock of L seconds the rounds expect 2L, 4L, 8L and so on, until the cap
            // holds the value.
            expected = std::min(expected * 2, UserManager::kMaxLoginLockSeconds);
            QCOMPARE(again.number, 0);
            QCOMPARE(again.lockSeconds, expected);
        }
        // Ten doublings must reach the cap, i.e. the cap is at most 1024 times the first lock.
        QCOMPARE(expected, UserManager::kMaxLoginLockSeconds);
        clock.advance(int64_t(expected) * 1000);
        UserManager users;
        // Only a real account can log in. Its success must reset both the lock growth and the
        // countdown.
        if (name == kName) {
            QVERIFY(users.login(name, kPassword, 0).success);
            QCOMPARE(users.login(name, "wrong", 0).number, UserManager::kMaxLoginAttempts - 1);
        }
        // The store may keep lock state for the unknown name, but never the name itself as text.
        QFile store(UserManager::storeFile());
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(!store.readAll().contains("mallory"));
    }

    // Digests keep verifying with the count they were made with; a weaker one is made again, with
    // today's count, at the next successful login (and only then).
    void weakerDigestsAreRenewedAtLogin()
    {
        {
            // The account is made in its own scope, so the store is written with the cheap count
            // before it is read.
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
        }
        QCOMPARE(storedPasswordIterations(), basalttest::TemporaryStore::kCheapDigestIterations);
        // Raising the configured count after the account exists creates the weaker-digest
        // situation.
        basalt::test::SetDigestIterations(3 * basalttest::TemporaryStore::kCheapDigestIterations);
        {
            UserManager users;
            QVERIFY(!users.login(kName, "wrong", 0).success);
            // A failed login must not rewrite the digest.
            QCOMPARE(storedPasswordIterations(), basalttest::TemporaryStore::kCheapDigestIterations);
            QVERIFY(users.login(kName, kPassword, 0).success);
        }
        // Only the successful login rehashed it, now with three times the cheap count.
        QCOMPARE(storedPasswordIterations(), 3 * basalttest::TemporaryStore::kCheapDigestIterations);
        UserManager restarted;
        // The renewed digest still refuses wrong passwords and accepts the right one after a
        // restart.
        QVERIFY(!restarted.login(kName, "wrong", 0).success);
        QVERIFY(restarted.login(kName, kPassword, 0).success);
    }

    void concurrentLoginsCountEveryFailure()
    {
        UserManager users;
        QVERIFY(users.signIn(kName, kPassword, kAnswers));
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            // Three threads fail at the same time on one UserManager.
            threads.emplace_back([&users] {
                (void)users.login(kName, "wrong", 0); // the failures are counted below
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        // The fourth failure must report kMaxLoginAttempts - 4. If any concurrent failure were
        // lost, the reported count would be higher.
        QCOMPARE(users.login(kName, "wrong", 0).number, UserManager::kMaxLoginAttempts - 4);
    }

    // Also covers the current-user path. Login and then updateCurrentUserConfig make kName
    // current, which the single-argument verifyProtectAnswers and the question list work on.
    void answersVerifiedLimitedAndResetOnlyAfterwards()
    {
        keelson::VirtualClock clock;
        UserManager users;
        QVERIFY(users.signIn(kName, kPassword, kAnswers));
        QVERIFY(users.login(kName, kPassword, 0).success);
        basalt::UserConfig config = users.currentUserConfig();
        config.strUserName = kName.toStdString();
        QVERIFY(users.updateCurrentUserConfig(config));

        // The questions are returned in stored order, as ids with empty text.
        const ProtectAnswerList questions = users.currentUserProtectQuestions();
        QCOMPARE(questions.size(), size_t(3));
        for (size_t i = 0; i < questions.size(); ++i) {
            QCOMPARE(questions[i].first, kAnswers[i].first);
            QVERIFY(questions[i].second.isEmpty()); // ids only, never the answers
        }

        // A reset without a prior successful answer check is refused.
        QVERIFY(!users.resetPassword(kName, "N3w-passw0rd!")); // not verified

        ProtectAnswerList caseDiffers = kAnswers;
        caseDiffers[1].second = "vanamobile";
        // Set to -1 so the case can tell that the call wrote them.
        int left = -1;
        int lock = -1;
        // The second answer differs only in case, so answers are compared case-sensitively. The
        // test expects return 1 for a wrong answer text.
        QCOMPARE(users.verifyProtectAnswers(caseDiffers, &left, &lock), 1);
        QCOMPARE(left, UserManager::kMaxAnswerAttempts - 1);
        ProtectAnswerList otherQuestion = kAnswers;
        otherQuestion[0].first = 3;
        // A question id the account does not have returns 0.
        QCOMPARE(users.verifyProtectAnswers(otherQuestion, &left, &lock), 0);
        // Only two answers returns 2. As the third failed check, it leaves no attempts and starts
        // the answer lock.
        QCOMPARE(users.verifyProtectAnswers(ProtectAnswerList(kAnswers.begin(), kAnswers.begin() + 2), &left,
                                            &lock),
                 2);
        QCOMPARE(left, 0);
        QCOMPARE(lock, UserManager::kAnswerLockSeconds);
        // Over the limit even the right answers are refused, also after a restart.
        QCOMPARE(users.verifyProtectAnswers(kAnswers, &left, &lock), UserManager::kVerifyLocked);
        QVERIFY(!users.resetPassword(kName, "N3w-passw0rd!"));
        {
            UserManager restarted;
            // The answer lock is kept in the store, so a new instance sees it too.
            QCOMPARE(restarted.verifyProtectAnswers(kAnswers), UserManager::kVerifyLocked);
        }
        clock.advance(UserManager::kAnswerLockSeconds * 1000);

        // Once the lock has run out, the right answers are accepted (-1).
        QCOMPARE(users.verifyProtectAnswers(kAnswers, &left, &lock), -1);
        // The acceptance belongs to the verified account, so another name cannot use it.
        QVERIFY(!users.resetPassword("mallory", "N3w-passw0rd!"));
        QVERIFY(users.resetPassword(kName, "N3w-passw0rd!"));
        // The current configuration holds the new password in memory after the reset.
        QCOMPARE(QString::fromStdString(users.currentUserConfig().strPassword), QString("N3w-passw0rd!"));
        // One acceptance allows one reset. A second needs a new answer check.
        QVERIFY(!users.resetPassword(kName, "Th1rd-passw0rd")); // one verification, one reset

        UserManager restarted;
        QVERIFY(!restarted.login(kName, kPassword, 0).success);
        QVERIFY(restarted.login(kName, "N3w-passw0rd!", 0).success);
        // The password in the configuration is never loaded from the store.
        QVERIFY(restarted.currentUserConfig().strPassword.empty()); // memory only
    }

    // The forgotten password of a named account: its own questions, its own answer count, and a
    // reset of that account only, while the current user and its configuration stay as they were.
    void namedAccountAnswersAndReset()
    {
        // The second account has its own ids 0, 5 and 9, none shared with kAnswers.
        const ProtectAnswerList bobAnswers{{0, "Rex"}, {5, "Oslo"}, {9, "Blue"}};
        UserManager users;
        QVERIFY(users.signIn(kName, kPassword, kAnswers));
        QVERIFY(users.signIn("bob", "B0b-passw0rd", bobAnswers));
        QVERIFY(users.login(kName, kPassword, 0).success);
        // Fields in order: user name, password, user type, auto-login. This makes kName current,
        // so the case can show the named-account calls leave it alone.
        QVERIFY(users.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, false}));

        // The name is trimmed here as in login.
        const ProtectAnswerList questions = users.userProtectQuestions(" bob ");
        QCOMPARE(questions.size(), size_t(3));
        for (size_t i = 0; i < questions.size(); ++i) {
            QCOMPARE(questions[i].first, bobAnswers[i].first);
            QVERIFY(questions[i].second.isEmpty());
        }
        QVERIFY(users.userProtectQuestions("carol").empty());
        // An unknown account returns 0, like a question mismatch.
        QCOMPARE(users.verifyProtectAnswers("carol", bobAnswers), 0);

        // Answers are checked against the named account's own ids. kAnswers uses ids 2, 7 and 11,
        // which this account lacks.
        QCOMPARE(users.verifyProtectAnswers("bob", kAnswers), 0); // alice's answers, bob's account
        QCOMPARE(users.verifyProtectAnswers("bob", bobAnswers), -1);
        QVERIFY(!users.resetPassword(kName, "N3w-passw0rd!")); // bob was verified, not alice
        // A later failed check, for any account, withdraws the acceptance.
        QCOMPARE(users.verifyProtectAnswers(kName, bobAnswers), 0);
        QVERIFY(!users.resetPassword("bob", "N3w-passw0rd!"));
        QCOMPARE(users.verifyProtectAnswers("bob", bobAnswers), -1);
        // Name trimming also applies to the reset target.
        QVERIFY(users.resetPassword(" bob", "N3w-passw0rd!"));

        const basalt::UserConfig current = users.currentUserConfig();
        QCOMPARE(QString::fromStdString(current.strUserName), kName);
        // The reset changed only the named account's password, not the current user's in-memory
        // password.
        QVERIFY(current.strPassword != "N3w-passw0rd!"); // bob's new password is not alice's
        QVERIFY(users.login("bob", "N3w-passw0rd!", 0).success);
        QVERIFY(users.login(kName, kPassword, 0).success);
    }

    // No virtual clock here: the login after the reset succeeds at once, so the reset itself must
    // clear the lock, not time.
    void resetClearsTheLoginLock()
    {
        UserManager users;
        QVERIFY(users.signIn(kName, kPassword, kAnswers));
        QVERIFY(users.login(kName, kPassword, 0).success);
        QVERIFY(users.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, false}));
        for (int i = 0; i < UserManager::kMaxLoginAttempts; ++i) {
            QVERIFY(!users.login(kName, "wrong", 0).success);
        }
        // The right password still reports a lock after the limit is reached.
        QVERIFY(users.login(kName, kPassword, 0).lockSeconds > 0);
        // The answer check has its own count and is not blocked by the login lock.
        QCOMPARE(users.verifyProtectAnswers(kAnswers), -1);
        QVERIFY(users.resetPassword(kName, "N3w-passw0rd!"));
        QVERIFY(users.login(kName, "N3w-passw0rd!", 0).success);
    }

    void gateFailsClosed_data()
    {
        // -2 is this table's marker for "no earlier instance stores a type". The other values are
        // passed straight to setSoftwareUserType.
        QTest::addColumn<int>("stored"); // -2: nothing stored
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing given, nothing stored: local") << -2 << -1 << 0;
        // An unknown type falls back to local (0) rather than being stored.
        QTest::newRow("unknown given, nothing stored: local") << -2 << 7 << 0;
        QTest::newRow("single sign-on given") << -2 << 1 << 1;
        QTest::newRow("nothing given: the stored type") << 1 << -1 << 1;
        QTest::newRow("given type replaces the stored") << 1 << 0 << 0;
    }
    void gateFailsClosed()
    {
        QFETCH(int, stored);
        QFETCH(int, given);
        QFETCH(int, expected);
        // An earlier instance writes the stored type, so the second instance reads it from the
        // store.
        if (stored != -2) {
            UserManager previous;
            previous.setSoftwareUserType(stored);
        }
        UserManager users;
        users.setSoftwareUserType(given);
        QCOMPARE(users.getUserType(), expected);
        QCOMPARE(users.currentUserConfig().userType, expected);
        // Setting the type alone never switches auto-login on.
        QVERIFY(!users.currentUserConfig().bAutoLogin);
    }

    void autoLoginComesFromTheStoredAccount()
    {
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            QVERIFY(users.signIn("bob", "B0b-passw0rd!", kAnswers));
            // Only a user who logged in during this run may become current.
            QVERIFY(!users.updateCurrentUserConfig(basalt::UserConfig{"bob", "", 0, true}));
            QVERIFY(users.login(kName, kPassword, 0).success);
            QVERIFY(users.updateCurrentUserConfig(
                basalt::UserConfig{kName.toStdString(), kPassword.toStdString(), 0, true}));
            // The password given in the configuration is kept in memory for this run.
            QCOMPARE(users.currentUserConfig().strPassword, kPassword.toStdString());
        }
        {
            UserManager restarted;
            // -1 gives no type, so the stored type and current user stay.
            restarted.setSoftwareUserType(-1);
            const basalt::UserConfig config = restarted.currentUserConfig();
            QCOMPARE(QString::fromStdString(config.strUserName), kName);
            QVERIFY(config.bAutoLogin);
            // After a restart the remembered user comes back without a password.
            QVERIFY(config.strPassword.empty());
            // Switching auto-login off for the current user needs no new login.
            basalt::UserConfig off = config;
            off.bAutoLogin = false;
            // Turning auto-login off is accepted without a login in this run.
            QVERIFY(restarted.updateCurrentUserConfig(off));
        }
        UserManager again;
        QVERIFY(!again.currentUserConfig().bAutoLogin);
    }

    // Auto-login signs in only the remembered user, by a token of which the store keeps a hash.
    void autoLoginByToken()
    {
        keelson::VirtualClock clock;
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            QVERIFY(users.signIn("bob", "B0b-passw0rd!", kAnswers));
            // Auto-login fails until it has been switched on for the user.
            QVERIFY(!users.autoLogin(kName).success); // never switched on
            QVERIFY(users.login(kName, kPassword, 0).success);
            QVERIFY(users.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, true}));
        }
        // The token file sits next to the store. The case reads its JSON "token" field as base64.
        const QString tokenFile = m_store->path() + "/AutoLogin.key";
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray token =
            QJsonDocument::fromJson(file.readAll()).object().value("token").toString().toLatin1();
        file.close();
        // The token decodes to 32 bytes.
        QCOMPARE(QByteArray::fromBase64(token).size(), 32);
        // The token file must not be readable by group or others, so these permission bits must
        // both be clear.
        QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QFile store(UserManager::storeFile());
        QVERIFY(store.open(QIODevice::ReadOnly));
        // The plain token must not appear in the account store.
        QVERIFY(!store.readAll().contains(token)); // the account keeps only the hash

        UserManager restarted;
        QVERIFY(restarted.currentUserConfig().bAutoLogin);
        // Only the remembered user may auto-login, even though the other account exists.
        QVERIFY(!restarted.autoLogin("bob").success);
        // The leading space is trimmed before the name is compared.
        const UserManager::LoginRet ok = restarted.autoLogin(" " + kName);
        QVERIFY(ok.success);
        QCOMPARE(ok.lockSeconds, 0);
        // It counts as this run's login: the configuration may be stored again, with a new token.
        QVERIFY(restarted.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, true}));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(token));
        file.close();

        // A locked account stays locked for auto-login too, and keeps its token.
        for (int i = 0; i < UserManager::kMaxLoginAttempts; ++i) {
            QVERIFY(!restarted.login(kName, "wrong", 0).success);
        }
        const UserManager::LoginRet locked = restarted.autoLogin(kName);
        QVERIFY(!locked.success);
        // The lock is reported to auto-login with its full remaining length.
        QCOMPARE(locked.lockSeconds, UserManager::kLoginLockSeconds);
        clock.advance(UserManager::kLoginLockSeconds * 1000);
        // The token survived the lock and works once the lock ends.
        QVERIFY(restarted.autoLogin(kName).success);
    }

    void autoLoginTokenIsDropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("auto-login switched off") << "off";
        QTest::newRow("password reset") << "reset";
        QTest::newRow("another user becomes current") << "switch";
        QTest::newRow("token file altered") << "altered";
        QTest::newRow("token file removed") << "removed";
    }
    // Each way ends in the same state after a restart: no auto-login, no token file, and a
    // password that still works.
    void autoLoginTokenIsDropped()
    {
        QFETCH(QString, how);
        const QString tokenFile = m_store->path() + "/AutoLogin.key";
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            QVERIFY(users.signIn("bob", "B0b-passw0rd!", kAnswers));
            QVERIFY(users.login(kName, kPassword, 0).success);
            QVERIFY(users.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, true}));
            if (how == "off") {
                // Switching auto-login off in the configuration.
                QVERIFY(users.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, false}));
            } else if (how == "reset") {
                // A password reset needs a successful answer check first.
                QCOMPARE(users.verifyProtectAnswers(kAnswers), -1);
                QVERIFY(users.resetPassword(kName, "N3w-passw0rd!"));
            } else if (how == "switch") {
                QVERIFY(users.login("bob", "B0b-passw0rd!", 0).success);
                QVERIFY(users.updateCurrentUserConfig(basalt::UserConfig{"bob", "", 0, false}));
                // Back to alice without a login: her token is gone, so auto-login cannot come back.
                QVERIFY(!users.updateCurrentUserConfig(basalt::UserConfig{kName.toStdString(), "", 0, true}));
            } else if (how == "altered") {
                QFile file(tokenFile);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // A well-formed file naming the right user, with a 32-byte token that does not
                // match the stored hash.
                file.write(QJsonDocument(QJsonObject{{"user", kName},
                                                     {"token", QString(QByteArray(32, 'x').toBase64())}})
                               .toJson());
            } else {
                QVERIFY(QFile::remove(tokenFile));
            }
        }
        UserManager restarted;
        // After the "switch" row the current user is the second account; after the others it is
        // kName.
        const QString current = QString::fromStdString(restarted.currentUserConfig().strUserName);
        QVERIFY(!restarted.autoLogin(current).success);
        QVERIFY(!restarted.autoLogin(kName).success);
        QVERIFY(!restarted.currentUserConfig().bAutoLogin);
        // A token that failed or was withdrawn leaves no file behind.
        QVERIFY(!QFile::exists(tokenFile));
        // The account itself is untouched: the password still signs in.
        QVERIFY(restarted
                    .login(current,
                           how == "reset" ? "N3w-passw0rd!"
                                          : QString(current == kName ? kPassword : "B0b-passw0rd!"),
                           0)
                    .success);
    }

    void noSecretInAnyFileOrTheLog()
    {
        // Captures log output for the whole case, including the UserManager's destruction at the
        // end of the scope.
        keelson::LogCapture log;
        const QString newPassword = "Zebra#Quartz-77";
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            QVERIFY(!users.login(kName, "Wr0ng-Guess!", 0).success);
            QVERIFY(users.login(kName, kPassword, 0).success);
            // Storing the password in the configuration exercises the path that is kept in memory
            // only.
            QVERIFY(users.updateCurrentUserConfig(
                basalt::UserConfig{kName.toStdString(), kPassword.toStdString(), 0, true}));
            ProtectAnswerList wrong = kAnswers;
            wrong[2].second = "Wrong Nebula";
            // A failed answer check puts the wrong answer text through the store and the log. The
            // result is not needed here.
            users.verifyProtectAnswers(wrong);
            QCOMPARE(users.verifyProtectAnswers(kAnswers), -1);
            QVERIFY(users.resetPassword(kName, newPassword));
        }
        // Every password and answer used, right or wrong.
        QStringList secrets{kPassword, "Wr0ng-Guess!", newPassword, "Wrong Nebula"};
        for (const auto& a : kAnswers) {
            secrets << a.second;
        }
        int files = 0;
        // Walks every file, hidden ones too, under the store folder, including subfolders.
        QDirIterator it(m_store->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            for (const QString& s : secrets) {
                // Each secret is checked both as UTF-8 text and as its base64 form.
                QVERIFY2(!content.contains(s.toUtf8()) && !content.contains(s.toUtf8().toBase64()),
                         qPrintable(file.fileName() + " holds a secret"));
            }
        }
        // At least one file must have been scanned, or the loop above proves nothing.
        QVERIFY(files > 0);
        const std::string logged = log.dump();
        // The log must hold something, or the secret search below proves nothing.
        QVERIFY(!logged.empty());
        for (const QString& s : secrets) {
            QVERIFY2(logged.find(s.toStdString()) == std::string::npos, "the log holds a secret");
        }
    }

    void digestsHaveTheRealCostByDefault()
    {
        // 0 selects the built-in default count. The test expects 600000 for the password digest
        // and at least 20000 for each answer digest.
        basalt::test::SetDigestIterations(0);
        UserManager users;
        const bool created = users.signIn(kName, kPassword, kAnswers);
        // The cheap count is restored before any QVERIFY, because a failing check returns from the
        // case early and would leave the costly count set.
        basalt::test::SetDigestIterations(basalttest::TemporaryStore::kCheapDigestIterations);
        QVERIFY(created);
        QFile file(UserManager::storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject account =
            QJsonDocument::fromJson(file.readAll()).object()["accounts"].toArray()[0].toObject();
        QCOMPARE(account["password"].toObject()["iterations"].toInt(), 600000);
        for (const QJsonValue& q : account["questions"].toArray()) {
            QVERIFY(q.toObject()["iterations"].toInt() >= 20000);
        }
        // This login runs with the cheap count configured, so it also checks that verification
        // uses the count stored with the digest.
        QVERIFY(users.login(kName, kPassword, 0).success);
    }

    // However the clock or the stored lock looks, a lock ends after its length.
    void lockAlwaysEnds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("clock set back a day while locked") << "clock";
        QTest::newRow("stored lock out of range") << "store";
    }
    void lockAlwaysEnds()
    {
        QFETCH(QString, fault);
        keelson::VirtualClock clock;
        {
            UserManager users;
            QVERIFY(users.signIn(kName, kPassword, kAnswers));
            for (int i = 0; i < UserManager::kMaxLoginAttempts; ++i) {
                QVERIFY(!users.login(kName, "wrong", 0).success);
            }
        }
        if (fault == "clock") {
            // Minus 86 400 000 ms puts the clock one day behind the time the lock was set.
            clock.advance(-24 * 3600 * 1000);
        } else {
            QFile file(UserManager::storeFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray json = file.readAll();
            file.close();
            // The edit assumes the store is written with `"key": value` spacing and a comma after
            // the value. The number is replaced in the text, not through JSON.
            const int at = json.indexOf("\"loginLockUntil\": ") + int(strlen("\"loginLockUntil\": "));
            // 1e300 lies far beyond any lock end time the code could have stored.
            json.replace(at, json.indexOf(',', at) - at, "1e300");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(json);
        }
        UserManager restarted;
        const UserManager::LoginRet locked = restarted.login(kName, kPassword, 0);
        // The remaining lock is at most the normal first length, whichever fault was made.
        QVERIFY(locked.lockSeconds <= UserManager::kLoginLockSeconds);
        clock.advance(UserManager::kLoginLockSeconds * 1000);
        // One lock length later the account opens in both rows.
        QVERIFY(restarted.login(kName, kPassword, 0).success);
    }

    // The damaged store is moved aside, also when an earlier damaged store of the same second holds
    // its name; the next save then starts a new store and never writes over the damaged one.
    void damagedStoreIsKeptAside_data()
    {
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("first damage") << false;
        QTest::newRow("aside name taken") << true;
    }
    void damagedStoreIsKeptAside()
    {
        QFETCH(bool, nameTaken);
        // Text that does not parse as JSON.
        const QByteArray damaged = "{ not json";
        {
            QFile file(UserManager::storeFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        // The virtual clock is not advanced, so Now() here names the same second the load below
        // uses, and the earlier file takes the name the store would be moved to.
        keelson::VirtualClock clock;
        if (nameTaken) {
            const QString earlier =
                UserManager::storeFile() + ".damaged-" +
                QString::fromStdString(keelson::TimeUtil::TimeT2StrShortDatetime(keelson::TimeUtil::Now()));
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
        }
        UserManager users;
        std::vector<basalt::UserInfo> list;
        // A damaged store loads as empty rather than as a failure.
        QVERIFY(users.getAllUserRecord(list));
        QVERIFY(list.empty());
        // This save writes a new store; the damaged text must stay in its own aside file.
        QVERIFY(users.signIn(kName, kPassword, kAnswers));

        const QDir folder(m_store->path());
        const QStringList aside = folder.entryList({"Accounts.json.damaged-*"}, QDir::Files, QDir::Name);
        // The pre-made file is kept, so the damaged store goes under a second name.
        QCOMPARE(aside.size(), nameTaken ? 2 : 1);
        QStringList contents;
        for (const QString& name : aside) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            contents << QString::fromLatin1(file.readAll());
        }
        // The join shows all aside contents if the check fails.
        QVERIFY2(contents.contains(QString::fromLatin1(damaged)), qPrintable(contents.join(" | ")));
        QCOMPARE(contents.contains("earlier"), nameTaken);
        UserManager restarted;
        QVERIFY(restarted.getAllUserRecord(list));
        // The new store holds the one account made after the damage.
        QCOMPARE(list.size(), size_t(1));
    }

private:
    // Returns the iteration count of the first account's password digest, or -1 if the store
    // cannot be opened. A missing key reads as 0.
    static int storedPasswordIterations()
    {
        QFile file(UserManager::storeFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        return QJsonDocument::fromJson(file.readAll())
            .object()["accounts"]
            .toArray()[0]
            .toObject()["password"]
            .toObject()["iterations"]
            .toInt();
    }

    // Owns the temporary store for the current slot; path() is the folder scanned and written by
    // several cases.
    QScopedPointer<basalttest::TemporaryStore> m_store;
};

VISTRO_TEST_GUILESS_MAIN(TestUserManager)
#include "tst_usermanager.moc"
