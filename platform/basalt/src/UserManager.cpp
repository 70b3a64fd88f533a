/*
 * Keeps local accounts with salted, iterated digests of passwords and security answers, together
 * with the session state: who logged in during this run, who answered the security questions last,
 * and auto-login. Public methods lock m_mutex, but slow digest work runs with the lock released,
 * and the account is looked up again afterwards. Failed logins count toward locks of growing
 * length, for unknown names too, which are kept under a salted hash of the name. A password reset
 * needs a successful answer check for the same name first, and several changes are undone in
 * memory when save fails.
 */
#include "basalt/UserManager.h"

#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <set>

#include "AccountSecrets.h"
#ifdef VISTRO_TEST_CONTROL
#include "basalt/BasaltTestControl.h"
#endif
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"

namespace basalt {

namespace {

constexpr int kAnswerIterations = 20000;

// When above zero, this test value replaces both iteration counts, so tests can make digests
// cheap.
std::atomic<int> g_testIterations{0};

int passwordIterations()
{
    const int test = g_testIterations;
    return test > 0 ? test : UserManager::kPasswordIterations;
}

int answerIterations()
{
    const int test = g_testIterations;
    return test > 0 ? test : kAnswerIterations;
}

} // namespace

using namespace detail;

UserManager::UserManager()
{
    load();
}

UserManager::~UserManager() = default;

// Each secret gets a fresh random salt, so the same password gives different digests in two
// accounts. The iteration count is stored with it, so older digests still verify.
UserManager::Secret UserManager::makeSecret(const QString& text, int iterations)
{
    Secret s;
    s.salt = randomBytes(kSaltBytes);
    s.iterations = iterations;
    s.digest = derive(text, s.salt, s.iterations);
    return s;
}

// Doubles the base length once for each lock after the first, up to the cap. With locks = 3 the
// result is kLoginLockSeconds × 4, unless the cap is reached first; the qint64 keeps the doubling
// from overflowing before the cap applies.
int UserManager::loginLockLength(int locks)
{
    qint64 length = kLoginLockSeconds;
    for (int i = 1; i < locks && length < kMaxLoginLockSeconds; ++i) {
        length *= 2;
    }
    return static_cast<int>(std::min<qint64>(length, kMaxLoginLockSeconds));
}

QByteArray UserManager::unknownNameKeyLocked(const QString& name) const
{
    // Salted, so that the store never shows which names were tried (people type passwords there too).
    return QCryptographicHash::hash(m_nameSalt + name.toUtf8(), QCryptographicHash::Sha256);
}

void UserManager::forgetOldUnknownNamesLocked()
{
    // Drops the least recently seen entry, found by a linear scan, until the map is back at its
    // limit.
    while (static_cast<int>(m_unknownNames.size()) > kMaxUnknownNames) {
        auto oldest = m_unknownNames.begin();
        for (auto it = m_unknownNames.begin(); it != m_unknownNames.end(); ++it) {
            if (it->second.lastSeen < oldest->second.lastSeen) {
                oldest = it;
            }
        }
        m_unknownNames.erase(oldest);
    }
}

bool UserManager::matches(const Secret& secret, const QString& text)
{
    // A malformed stored secret never matches, whatever the text.
    if (secret.iterations <= 0 || secret.salt.isEmpty() || secret.digest.size() != kDigestBytes) {
        return false;
    }
    return sameBytes(derive(text, secret.salt, secret.iterations), secret.digest);
}

UserManager::Account* UserManager::find(const QString& name)
{
    for (Account& a : m_accounts) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

const UserManager::Account* UserManager::find(const QString& name) const
{
    // Reuses the non-const search and hands the result back as a const pointer.
    return const_cast<UserManager*>(this)->find(name);
}

void UserManager::setSoftwareUserType(int type)
{
    QMutexLocker lock(&m_mutex);
    if (type == UserTypeLocal || type == UserTypeSingleSignOn) {
        m_userType = type;
        if (m_storedUserType != type) {
            m_storedUserType = type;
            (void)save(); // a failure is logged; the change holds for this run
        }
    } else {
        // No (or no valid) type given: keep the stored one; without one the user signs in locally.
        m_userType = (m_storedUserType == UserTypeLocal || m_storedUserType == UserTypeSingleSignOn)
                         ? m_storedUserType
                         : UserTypeLocal;
        // UserTypeNone is the normal case of no type given, so it isn't logged.
        if (type != UserTypeNone) {
            KLOG_WARN("Unknown user type %d; using %d", type, m_userType);
        }
    }
}

int UserManager::getUserType() const
{
    QMutexLocker lock(&m_mutex);
    return m_userType;
}

UserConfig UserManager::currentUserConfig() const
{
    QMutexLocker lock(&m_mutex);
    UserConfig config;
    config.strUserName = m_currentUser.toStdString();
    config.strPassword = m_password;
    config.userType = m_userType;
    const Account* account = m_currentUser.isEmpty() ? nullptr : find(m_currentUser);
    // Auto-login is reported only while the current account still holds a token hash.
    config.bAutoLogin = m_autoLogin && account && !account->autoLoginTokenHash.isEmpty();
    return config;
}

bool UserManager::updateCurrentUserConfig(const UserConfig& config)
{
    QMutexLocker lock(&m_mutex);
    const QString name = QString::fromStdString(config.strUserName).trimmed();
    // The current user may change only to a name that logged in during this run; keeping the same
    // name is allowed.
    if (name != m_currentUser && (name.isEmpty() || name != m_authenticatedUser)) {
        KLOG_WARN("Current user not changed: %s has not logged in", name.toUtf8().constData());
        return false;
    }
    Account* account = find(name);
    if (config.bAutoLogin && !account) {
        KLOG_WARN("Auto-login refused for unknown account %s", name.toUtf8().constData());
        return false;
    }
    // A token is issued only right after a login of this run; without one auto-login cannot work.
    if (config.bAutoLogin && name != m_authenticatedUser && account->autoLoginTokenHash.isEmpty()) {
        KLOG_WARN("Auto-login of %s needs a login first", name.toUtf8().constData());
        return false;
    }
    bool changed = name != m_currentUser || config.bAutoLogin != m_autoLogin;
    if (name != m_currentUser) {
        // Switching users drops the previous user's token, so that user no longer logs in
        // automatically.
        dropAutoLoginTokenLocked(find(m_currentUser));
    }
    // Turning auto-login off drops a stored token, and turning it on right after a login issues a
    // fresh one. Keeping it on for a user who logged in earlier keeps that user's existing token.
    if (!config.bAutoLogin && account && !account->autoLoginTokenHash.isEmpty()) {
        dropAutoLoginTokenLocked(account);
        changed = true;
    } else if (config.bAutoLogin && name == m_authenticatedUser) {
        // A new token on every login, so a copied token file stops working at the next one.
        if (!issueAutoLoginTokenLocked(*account)) {
            return false;
        }
        changed = true;
    }
    m_currentUser = name;
    m_autoLogin = config.bAutoLogin;
    m_password = config.strPassword;
    // Saves only when the user or auto-login changed; m_password lives in memory only, and a
    // change to it alone doesn't save.
    return changed ? save() : true;
}

bool UserManager::getAllUserRecord(std::vector<UserInfo>& users) const
{
    QMutexLocker lock(&m_mutex);
    users.clear();
    for (const Account& a : m_accounts) {
        UserInfo info;
        info.strUserName = a.name.toStdString();
        // Every stored account is reported as local.
        info.userType = UserTypeLocal;
        users.push_back(info);
    }
    return true;
}

bool UserManager::signIn(const QString& userName, const QString& password, const ProtectAnswerList& answers)
{
    const QString name = userName.trimmed();
    // Answers must number exactly kProtectQuestionCount, and each text input has its own length
    // limit.
    if (name.isEmpty() || name.size() > kMaxNameLength || password.isEmpty() ||
        password.size() > kMaxPasswordLength || answers.size() != kProtectQuestionCount) {
        KLOG_WARN("Sign-in refused: incomplete or too long input");
        return false;
    }
    std::set<int> ids;
    for (const auto& answer : answers) {
        // Question ids must be in range and all different, and each answer must be non-blank; the
        // std::set catches a repeated id.
        if (answer.first < 0 || answer.first >= kQuestionIdCount || !ids.insert(answer.first).second ||
            answer.second.trimmed().isEmpty() || answer.second.size() > kMaxAnswerLength) {
            KLOG_WARN("Sign-in refused: security questions must be three different ones, each answered");
            return false;
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        if (find(name)) {
            KLOG_WARN("Sign-in refused: account %s exists", name.toUtf8().constData());
            return false;
        }
    }
    // Digests are computed outside the lock; they take a while.
    Account account;
    account.name = name;
    account.password = makeSecret(password, passwordIterations());
    for (const auto& answer : answers) {
        account.questions.emplace_back(answer.first, makeSecret(answer.second, answerIterations()));
    }
    QMutexLocker lock(&m_mutex);
    // Checked again, because another caller may have created this name while the lock was free.
    if (find(name)) {
        return false;
    }
    m_accounts.push_back(std::move(account));
    // A failed save takes the account back out, so memory and the store agree.
    if (!save()) {
        m_accounts.pop_back();
        return false;
    }
    KLOG_OPERATE("Local account %s created", name.toUtf8().constData());
    return true;
}

UserManager::LoginRet UserManager::login(const QString& userName, const QString& password, int userType)
{
    LoginRet ret;
    const QString name = userName.trimmed();
    QMutexLocker lock(&m_mutex);
    const qint64 now = nowSeconds();
    Account* account = find(name);
    // Names without an account are counted and locked like accounts, so that the answers (and the
    // store across a restart) never tell the two apart.
    UnknownName* unknown = nullptr;
    if (!account) {
        // operator[] creates the entry the first time a name is seen, and lastSeen decides which
        // entries forgetOldUnknownNamesLocked drops.
        unknown = &m_unknownNames[unknownNameKeyLocked(name)];
        unknown->lastSeen = now;
    }
    int& failures = account ? account->loginFailures : unknown->failures;
    qint64& lockUntil = account ? account->loginLockUntil : unknown->lockUntil;
    int& locks = account ? account->loginLocks : unknown->locks;

    // With no earlier lock, locks is 0, and the length of a first lock is passed instead.
    const int locked = remaining(lockUntil, now, loginLockLength(std::max(locks, 1)));
    if (locked > 0) {
        ret.lockSeconds = locked;
        ret.errorCode = ErrorUserLocked;
        KLOG_WARN("Login of %s refused: locked for %d s", name.toUtf8().constData(), ret.lockSeconds);
        return ret;
    }

    bool ok = false;
    if (account) {
        ok = !password.isEmpty() && matches(account->password, password);
    } else {
        (void)makeSecret(password, passwordIterations()); // same cost as a real check
    }

    if (ok) {
        // Success clears all counters, so the next failure starts a fresh set of
        // kMaxLoginAttempts.
        failures = 0;
        lockUntil = 0;
        locks = 0;
        m_authenticatedUser = name;
        (void)save(); // a failure is logged; the change holds for this run
        ret.success = true;
        ret.number = kMaxLoginAttempts;
        KLOG_OPERATE("User %s logged in (type %d)", name.toUtf8().constData(), userType);
        // ok can only be true when an account was found, so account is set here.
        if (account->password.iterations < passwordIterations()) {
            // Made with fewer iterations than today's: make it again while the password is at hand.
            const Secret old = account->password;
            const int iterations = passwordIterations();
            // The lock is released for the slow digest. Afterwards the account is found again and
            // updated only if its password is still the one read before, so a reset made in
            // between wins.
            lock.unlock();
            const Secret renewed = makeSecret(password, iterations);
            lock.relock();
            account = find(name);
            if (account && account->password.salt == old.salt && account->password.digest == old.digest) {
                account->password = renewed;
                if (save()) {
                    KLOG_INFO("Password digest of %s renewed with %d iterations", name.toUtf8().constData(),
                              iterations);
                } else {
                    account->password = old;
                }
            }
        }
        return ret;
    }

    ++failures;
    // The failure counter restarts at each lock, and ret.number 0 tells the caller that no
    // attempts are left.
    if (failures >= kMaxLoginAttempts || locks > 0) {
        // After a lock-out has ended, no fresh set of attempts: every failure locks again, longer.
        failures = 0;
        ++locks;
        ret.lockSeconds = loginLockLength(locks);
        lockUntil = now + ret.lockSeconds;
        ret.errorCode = ErrorUserLocked;
        ret.number = 0;
    } else {
        ret.number = kMaxLoginAttempts - failures;
        ret.errorCode = ErrorWrongPassword;
    }
    // Failures add entries only to the unknown-names map, so only that map is trimmed.
    if (!account) {
        forgetOldUnknownNamesLocked();
    }
    (void)save(); // a failure is logged; the change holds for this run
    KLOG_WARN("Login of %s failed: %d attempts left, locked for %d s", name.toUtf8().constData(), ret.number,
              ret.lockSeconds);
    return ret;
}

ProtectAnswerList UserManager::currentUserProtectQuestions() const
{
    QString name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_currentUser;
    }
    // With no current user, an empty list is returned instead of looking up an empty name.
    return name.isEmpty() ? ProtectAnswerList() : userProtectQuestions(name);
}

ProtectAnswerList UserManager::userProtectQuestions(const QString& userName) const
{
    QMutexLocker lock(&m_mutex);
    ProtectAnswerList list;
    if (const Account* account = find(userName.trimmed())) {
        for (const auto& q : account->questions) {
            // Only the question ids go out; the answer texts stay empty.
            list.emplace_back(q.first, QString());
        }
    }
    return list;
}

int UserManager::verifyProtectAnswers(const ProtectAnswerList& answers, int* attemptsLeft, int* lockSeconds)
{
    QMutexLocker lock(&m_mutex);
    return verifyProtectAnswersLocked(find(m_currentUser), answers, attemptsLeft, lockSeconds);
}

int UserManager::verifyProtectAnswers(const QString& userName, const ProtectAnswerList& answers,
                                      int* attemptsLeft, int* lockSeconds)
{
    QMutexLocker lock(&m_mutex);
    return verifyProtectAnswersLocked(find(userName.trimmed()), answers, attemptsLeft, lockSeconds);
}

int UserManager::verifyProtectAnswersLocked(Account* account, const ProtectAnswerList& answers,
                                            int* attemptsLeft, int* lockSeconds)
{
    auto report = [&](int left, int locked) {
        if (attemptsLeft) {
            *attemptsLeft = left;
        }
        if (lockSeconds) {
            *lockSeconds = locked;
        }
    };
    // A failed check for one account withdraws any earlier acceptance, so that a reset only ever
    // follows the account that was answered last.
    m_verifiedUser.clear();
    // With no account, or one without questions, this returns 0 as for a wrong first answer,
    // without counting a failure.
    if (!account || account->questions.empty()) {
        KLOG_WARN("Security answers cannot be checked: no such account");
        report(0, 0);
        return 0;
    }
    const qint64 now = nowSeconds();
    if (remaining(account->answerLockUntil, now, kAnswerLockSeconds) > 0) {
        report(0, remaining(account->answerLockUntil, now, kAnswerLockSeconds));
        return kVerifyLocked;
    }
    int wrong = -1;
    const size_t stored = account->questions.size();
    // Answers must match in order: the same question id at each position, and an answer that
    // matches its digest. The first mismatch gives its index; for example, a right first answer
    // and a wrong second one give 1.
    for (size_t i = 0; i < stored; ++i) {
        if (i >= answers.size() || answers[i].second.size() > kMaxAnswerLength ||
            answers[i].first != account->questions[i].first ||
            !matches(account->questions[i].second, answers[i].second)) {
            wrong = static_cast<int>(i);
            break;
        }
    }
    // Extra answers beyond the stored ones fail at the index equal to the stored count.
    if (wrong < 0 && answers.size() > stored) {
        wrong = static_cast<int>(stored);
    }
    // -1 means every answer was right, and m_verifiedUser now allows resetPassword for this name.
    if (wrong < 0) {
        account->answerFailures = 0;
        m_verifiedUser = account->name;
        (void)save(); // a failure is logged; the change holds for this run
        report(kMaxAnswerAttempts, 0);
        return -1;
    }
    m_verifiedUser.clear();
    ++account->answerFailures;
    // Reaching kMaxAnswerAttempts resets the counter and locks for kAnswerLockSeconds, a fixed
    // length unlike login locks.
    if (account->answerFailures >= kMaxAnswerAttempts) {
        account->answerFailures = 0;
        account->answerLockUntil = now + kAnswerLockSeconds;
        report(0, kAnswerLockSeconds);
    } else {
        report(kMaxAnswerAttempts - account->answerFailures, 0);
    }
    (void)save(); // a failure is logged; the change holds for this run
    KLOG_WARN("Wrong security answer %d for %s", wrong, account->name.toUtf8().constData());
    return wrong;
}

bool UserManager::resetPassword(const QString& userName, const QString& newPassword)
{
    const QString name = userName.trimmed();
    if (newPassword.isEmpty() || newPassword.size() > kMaxPasswordLength) {
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        // A first check before the slow digest; it is repeated after relocking, since the
        // verification may have been withdrawn in between.
        if (m_verifiedUser.isEmpty() || name != m_verifiedUser || !find(name)) {
            KLOG_WARN("Password reset of %s refused: security answers not verified",
                      name.toUtf8().constData());
            return false;
        }
    }
    const Secret secret = makeSecret(newPassword, passwordIterations());
    QMutexLocker lock(&m_mutex);
    Account* account = find(name);
    if (!account || m_verifiedUser != name) {
        return false;
    }
    const Secret old = account->password;
    account->password = secret;
    // A reset also ends any login lock on the account.
    account->loginFailures = 0;
    account->loginLockUntil = 0;
    account->loginLocks = 0;
    // If the store can't take the new password, the old one comes back in memory and
    // m_verifiedUser stays, so the caller may try again.
    if (!save()) {
        account->password = old;
        return false;
    }
    // A new password ends auto-login: the next start asks for it.
    const bool current = name == m_currentUser;
    if (!account->autoLoginTokenHash.isEmpty() || (current && m_autoLogin)) {
        dropAutoLoginTokenLocked(account);
        if (current) {
            m_autoLogin = false;
        }
        (void)save(); // a failure is logged; the change holds for this run
    }
    // One verification allows one reset.
    m_verifiedUser.clear();
    if (current) {
        m_password = newPassword.toStdString();
    }
    KLOG_OPERATE("Password of %s reset", name.toUtf8().constData());
    return true;
}

#ifdef VISTRO_TEST_CONTROL
namespace test {

void SetDigestIterations(int iterations)
{
    // Zero or a negative value restores the normal iteration counts.
    g_testIterations = iterations > 0 ? iterations : 0;
}

} // namespace test
#endif

} // namespace basalt
