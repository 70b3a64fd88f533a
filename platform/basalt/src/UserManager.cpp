#include "basalt/UserManager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <set>

#include "BasaltPaths.h"
#ifdef VISTRO_TEST_CONTROL
#include "basalt/BasaltTestControl.h"
#endif
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"

namespace basalt {

namespace {

constexpr int kAnswerIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
constexpr int kStoreVersion = 1;
constexpr int kAutoLoginTokenBytes = 32;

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

QByteArray randomSalt()
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator* gen = QRandomGenerator::system();
    for (int i = 0; i < kSaltBytes; ++i) {
        salt[i] = static_cast<char>(gen->bounded(256));
    }
    return salt;
}

QByteArray derive(const QString& text, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, text.toUtf8(), salt, iterations,
                                              kDigestBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

qint64 nowSeconds()
{
    return static_cast<qint64>(keelson::TimeUtil::Now());
}

// Seconds a lock still runs. A lock is never longer than its length (cap): one that reaches further,
// after the clock was set back, is shortened so that it still ends.
int remaining(qint64& until, qint64 now, int cap)
{
    if (until > now + cap) {
        until = now + cap;
    }
    return until > now ? static_cast<int>(until - now) : 0;
}

// A time stored as a JSON number; values that do not fit are treated as not set.
qint64 storedSeconds(const QJsonValue& value)
{
    const double seconds = value.toDouble(0);
    return seconds > 0 && seconds < 9.0e15 ? static_cast<qint64>(seconds) : 0;
}

} // namespace

UserManager::UserManager()
{
    load();
}

UserManager::~UserManager() = default;

QString UserManager::storeFile()
{
    return detail::storePath("Accounts.json");
}

UserManager::Secret UserManager::makeSecret(const QString& text, int iterations)
{
    Secret s;
    s.salt = randomSalt();
    s.iterations = iterations;
    s.digest = derive(text, s.salt, s.iterations);
    return s;
}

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
    return const_cast<UserManager*>(this)->find(name);
}

namespace {

QJsonObject secretToJson(const QByteArray& salt, const QByteArray& digest, int iterations)
{
    QJsonObject o;
    o["salt"] = QString::fromLatin1(salt.toBase64());
    o["digest"] = QString::fromLatin1(digest.toBase64());
    o["iterations"] = iterations;
    return o;
}

} // namespace

void UserManager::load()
{
    m_accounts.clear();
    m_unknownNames.clear();
    m_nameSalt = randomSalt();
    QFile file(storeFile());
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        KLOG_ERROR("Account store %s cannot be read", storeFile().toUtf8().constData());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the damaged file for inspection instead of overwriting it with the next save.
        const QString aside =
            storeFile() + ".damaged-" +
            QString::fromStdString(keelson::TimeUtil::TimeT2StrShortDatetime(keelson::TimeUtil::Now()));
        QFile::rename(storeFile(), aside);
        KLOG_ERROR("Account store is damaged; moved aside to %s", aside.toUtf8().constData());
        return;
    }
    const QJsonObject root = doc.object();
    m_currentUser = root.value("currentUser").toString().left(kMaxNameLength);
    m_autoLogin = root.value("autoLogin").toBool(false);
    m_storedUserType = root.value("userType").toInt(UserTypeNone);
    auto readSecret = [](const QJsonObject& o) {
        Secret s;
        s.salt = QByteArray::fromBase64(o.value("salt").toString().toLatin1());
        s.digest = QByteArray::fromBase64(o.value("digest").toString().toLatin1());
        s.iterations = o.value("iterations").toInt(0);
        return s;
    };
    for (const QJsonValue& v : root.value("accounts").toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.name = o.value("name").toString().left(kMaxNameLength);
        if (a.name.isEmpty() || find(a.name)) {
            continue;
        }
        a.password = readSecret(o.value("password").toObject());
        for (const QJsonValue& q : o.value("questions").toArray()) {
            const QJsonObject qo = q.toObject();
            a.questions.emplace_back(qo.value("id").toInt(-1), readSecret(qo));
        }
        a.loginFailures = o.value("loginFailures").toInt(0);
        a.loginLockUntil = storedSeconds(o.value("loginLockUntil"));
        a.loginLocks = std::max(0, o.value("loginLocks").toInt(0));
        a.answerFailures = o.value("answerFailures").toInt(0);
        a.answerLockUntil = storedSeconds(o.value("answerLockUntil"));
        a.autoLoginTokenHash = QByteArray::fromBase64(o.value("autoLoginToken").toString().toLatin1());
        if (a.autoLoginTokenHash.size() != kAutoLoginTokenBytes) {
            a.autoLoginTokenHash.clear();
        }
        m_accounts.push_back(std::move(a));
    }
    const QByteArray salt = QByteArray::fromBase64(root.value("nameSalt").toString().toLatin1());
    if (salt.size() == kSaltBytes) {
        m_nameSalt = salt;
        for (const QJsonValue& v : root.value("unknownNames").toArray()) {
            const QJsonObject o = v.toObject();
            const QByteArray key = QByteArray::fromBase64(o.value("key").toString().toLatin1());
            if (key.size() != kDigestBytes) {
                continue;
            }
            UnknownName u;
            u.failures = std::max(0, o.value("failures").toInt(0));
            u.lockUntil = storedSeconds(o.value("lockUntil"));
            u.locks = std::max(0, o.value("locks").toInt(0));
            u.lastSeen = storedSeconds(o.value("lastSeen"));
            m_unknownNames[key] = u;
        }
        forgetOldUnknownNamesLocked();
    }
}

bool UserManager::save()
{
    QJsonObject root;
    root["version"] = kStoreVersion;
    root["currentUser"] = m_currentUser;
    root["autoLogin"] = m_autoLogin;
    root["userType"] = m_storedUserType;
    QJsonArray accounts;
    for (const Account& a : m_accounts) {
        QJsonObject o;
        o["name"] = a.name;
        o["password"] = secretToJson(a.password.salt, a.password.digest, a.password.iterations);
        QJsonArray questions;
        for (const auto& q : a.questions) {
            QJsonObject qo = secretToJson(q.second.salt, q.second.digest, q.second.iterations);
            qo["id"] = q.first;
            questions.append(qo);
        }
        o["questions"] = questions;
        o["loginFailures"] = a.loginFailures;
        o["loginLockUntil"] = static_cast<double>(a.loginLockUntil);
        o["loginLocks"] = a.loginLocks;
        o["answerFailures"] = a.answerFailures;
        o["answerLockUntil"] = static_cast<double>(a.answerLockUntil);
        if (!a.autoLoginTokenHash.isEmpty()) {
            o["autoLoginToken"] = QString::fromLatin1(a.autoLoginTokenHash.toBase64());
        }
        accounts.append(o);
    }
    root["accounts"] = accounts;
    root["nameSalt"] = QString::fromLatin1(m_nameSalt.toBase64());
    QJsonArray unknown;
    for (const auto& entry : m_unknownNames) {
        QJsonObject o;
        o["key"] = QString::fromLatin1(entry.first.toBase64());
        o["failures"] = entry.second.failures;
        o["lockUntil"] = static_cast<double>(entry.second.lockUntil);
        o["locks"] = entry.second.locks;
        o["lastSeen"] = static_cast<double>(entry.second.lastSeen);
        unknown.append(o);
    }
    root["unknownNames"] = unknown;

    QSaveFile file(storeFile());
    if (!file.open(QIODevice::WriteOnly)) {
        KLOG_ERROR("Account store %s cannot be written", storeFile().toUtf8().constData());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson());
    if (!file.commit()) {
        KLOG_ERROR("Account store %s could not be saved", storeFile().toUtf8().constData());
        return false;
    }
    return true;
}

void UserManager::setSoftwareUserType(int type)
{
    QMutexLocker lock(&m_mutex);
    if (type == UserTypeLocal || type == UserTypeSingleSignOn) {
        m_userType = type;
        if (m_storedUserType != type) {
            m_storedUserType = type;
            save();
        }
    } else {
        // No (or no valid) type given: keep the stored one; without one the user signs in locally.
        m_userType = (m_storedUserType == UserTypeLocal || m_storedUserType == UserTypeSingleSignOn)
                         ? m_storedUserType
                         : UserTypeLocal;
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
    config.bAutoLogin = m_autoLogin && account && !account->autoLoginTokenHash.isEmpty();
    return config;
}

bool UserManager::updateCurrentUserConfig(const UserConfig& config)
{
    QMutexLocker lock(&m_mutex);
    const QString name = QString::fromStdString(config.strUserName).trimmed();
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
        dropAutoLoginTokenLocked(find(m_currentUser));
    }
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
    return changed ? save() : true;
}

bool UserManager::getAllUserRecord(std::vector<UserInfo>& users) const
{
    QMutexLocker lock(&m_mutex);
    users.clear();
    for (const Account& a : m_accounts) {
        UserInfo info;
        info.strUserName = a.name.toStdString();
        info.userType = UserTypeLocal;
        users.push_back(info);
    }
    return true;
}

bool UserManager::signIn(const QString& userName, const QString& password, const ProtectAnswerList& answers)
{
    const QString name = userName.trimmed();
    if (name.isEmpty() || name.size() > kMaxNameLength || password.isEmpty() ||
        password.size() > kMaxPasswordLength || answers.size() != kProtectQuestionCount) {
        KLOG_WARN("Sign-in refused: incomplete or too long input");
        return false;
    }
    std::set<int> ids;
    for (const auto& answer : answers) {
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
    if (find(name)) {
        return false;
    }
    m_accounts.push_back(std::move(account));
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
        unknown = &m_unknownNames[unknownNameKeyLocked(name)];
        unknown->lastSeen = now;
    }
    int& failures = account ? account->loginFailures : unknown->failures;
    qint64& lockUntil = account ? account->loginLockUntil : unknown->lockUntil;
    int& locks = account ? account->loginLocks : unknown->locks;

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
        failures = 0;
        lockUntil = 0;
        locks = 0;
        m_authenticatedUser = name;
        save();
        ret.success = true;
        ret.number = kMaxLoginAttempts;
        KLOG_OPERATE("User %s logged in (type %d)", name.toUtf8().constData(), userType);
        if (account->password.iterations < passwordIterations()) {
            // Made with fewer iterations than today's: make it again while the password is at hand.
            const Secret old = account->password;
            const int iterations = passwordIterations();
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
    if (!account) {
        forgetOldUnknownNamesLocked();
    }
    save();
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
    return name.isEmpty() ? ProtectAnswerList() : userProtectQuestions(name);
}

ProtectAnswerList UserManager::userProtectQuestions(const QString& userName) const
{
    QMutexLocker lock(&m_mutex);
    ProtectAnswerList list;
    if (const Account* account = find(userName.trimmed())) {
        for (const auto& q : account->questions) {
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
    for (size_t i = 0; i < stored; ++i) {
        if (i >= answers.size() || answers[i].second.size() > kMaxAnswerLength ||
            answers[i].first != account->questions[i].first ||
            !matches(account->questions[i].second, answers[i].second)) {
            wrong = static_cast<int>(i);
            break;
        }
    }
    if (wrong < 0 && answers.size() > stored) {
        wrong = static_cast<int>(stored);
    }
    if (wrong < 0) {
        account->answerFailures = 0;
        m_verifiedUser = account->name;
        save();
        report(kMaxAnswerAttempts, 0);
        return -1;
    }
    m_verifiedUser.clear();
    ++account->answerFailures;
    if (account->answerFailures >= kMaxAnswerAttempts) {
        account->answerFailures = 0;
        account->answerLockUntil = now + kAnswerLockSeconds;
        report(0, kAnswerLockSeconds);
    } else {
        report(kMaxAnswerAttempts - account->answerFailures, 0);
    }
    save();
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
    account->loginFailures = 0;
    account->loginLockUntil = 0;
    account->loginLocks = 0;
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
        save();
    }
    m_verifiedUser.clear();
    if (current) {
        m_password = newPassword.toStdString();
    }
    KLOG_OPERATE("Password of %s reset", name.toUtf8().constData());
    return true;
}

// --- Auto-login token ------------------------------------------------------------------------

namespace {

QString autoLoginTokenFile()
{
    return detail::storePath("AutoLogin.key");
}

QByteArray tokenHash(const QByteArray& token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

} // namespace

bool UserManager::issueAutoLoginTokenLocked(Account& account)
{
    QByteArray token(kAutoLoginTokenBytes, Qt::Uninitialized);
    QRandomGenerator* gen = QRandomGenerator::system();
    for (int i = 0; i < kAutoLoginTokenBytes; ++i) {
        token[i] = static_cast<char>(gen->bounded(256));
    }
    QJsonObject o;
    o["user"] = account.name;
    o["token"] = QString::fromLatin1(token.toBase64());
    QSaveFile file(autoLoginTokenFile());
    if (!file.open(QIODevice::WriteOnly)) {
        KLOG_ERROR("Auto-login token cannot be written");
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        KLOG_ERROR("Auto-login token could not be saved");
        return false;
    }
    account.autoLoginTokenHash = tokenHash(token);
    return true;
}

void UserManager::dropAutoLoginTokenLocked(Account* account)
{
    if (!account) {
        return;
    }
    account->autoLoginTokenHash.clear();
    // Only the current user ever has a token, so the file is that account's.
    QFile::remove(autoLoginTokenFile());
}

bool UserManager::autoLoginTokenMatchesLocked(const Account& account) const
{
    if (account.autoLoginTokenHash.size() != kAutoLoginTokenBytes) {
        return false;
    }
    QFile file(autoLoginTokenFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QJsonObject o = QJsonDocument::fromJson(file.read(4096)).object();
    if (o.value("user").toString() != account.name) {
        return false;
    }
    const QByteArray token = QByteArray::fromBase64(o.value("token").toString().toLatin1());
    return token.size() == kAutoLoginTokenBytes && sameBytes(tokenHash(token), account.autoLoginTokenHash);
}

UserManager::LoginRet UserManager::autoLogin(const QString& userName)
{
    LoginRet ret;
    ret.errorCode = ErrorWrongPassword;
    const QString name = userName.trimmed();
    QMutexLocker lock(&m_mutex);
    Account* account = find(name);
    if (!account || name != m_currentUser || !m_autoLogin || account->autoLoginTokenHash.isEmpty()) {
        KLOG_WARN("Auto-login of %s refused: not the remembered user", name.toUtf8().constData());
        return ret;
    }
    ret.number = kMaxLoginAttempts - account->loginFailures;
    const int locked =
        remaining(account->loginLockUntil, nowSeconds(), loginLockLength(std::max(account->loginLocks, 1)));
    if (locked > 0) {
        ret.lockSeconds = locked;
        ret.number = 0;
        ret.errorCode = ErrorUserLocked;
        KLOG_WARN("Auto-login of %s refused: locked for %d s", name.toUtf8().constData(), locked);
        return ret;
    }
    if (!autoLoginTokenMatchesLocked(*account)) {
        // Missing or altered: drop it for good; the user signs in with the password instead.
        dropAutoLoginTokenLocked(account);
        m_autoLogin = false;
        save();
        KLOG_WARN("Auto-login of %s refused: the token does not match", name.toUtf8().constData());
        return ret;
    }
    account->loginFailures = 0;
    account->loginLocks = 0;
    m_authenticatedUser = name;
    save();
    ret.success = true;
    ret.number = kMaxLoginAttempts;
    ret.errorCode = ErrorNone;
    KLOG_OPERATE("User %s logged in automatically", name.toUtf8().constData());
    return ret;
}

#ifdef VISTRO_TEST_CONTROL
namespace test {

void SetDigestIterations(int iterations)
{
    g_testIterations = iterations > 0 ? iterations : 0;
}

} // namespace test
#endif

} // namespace basalt
