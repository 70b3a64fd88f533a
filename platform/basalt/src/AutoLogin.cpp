// Auto-login: a random token in a file only the user can read (AutoLogin.key in the store folder),
// whose hash the account keeps; a missing or altered token ends auto-login for good.
#include "basalt/UserManager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

#include "AccountSecrets.h"
#include "BasaltPaths.h"
#include "basalt/ErrorInfoMgr.h"
#include "keelson/Log.h"

namespace basalt {

using namespace detail;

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
    const QByteArray token = randomBytes(kAutoLoginTokenBytes);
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
        (void)save(); // a failure is logged; the change holds for this run
        KLOG_WARN("Auto-login of %s refused: the token does not match", name.toUtf8().constData());
        return ret;
    }
    account->loginFailures = 0;
    account->loginLocks = 0;
    m_authenticatedUser = name;
    (void)save(); // a failure is logged; the change holds for this run
    ret.success = true;
    ret.number = kMaxLoginAttempts;
    ret.errorCode = ErrorNone;
    KLOG_OPERATE("User %s logged in automatically", name.toUtf8().constData());
    return ret;
}

} // namespace basalt
