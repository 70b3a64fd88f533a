// The account store: the accounts, their secrets and lock counts, and the counts of names that do not
// exist, in one JSON file only its owner can read (Accounts.json in the store folder).
#include "basalt/UserManager.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

#include "AccountSecrets.h"
#include "BasaltPaths.h"
#include "keelson/Log.h"
#include "keelson/TimeUtil.h"

namespace basalt {

using namespace detail;

namespace {

constexpr int kStoreVersion = 1;

// A time stored as a JSON number; values that do not fit are treated as not set.
qint64 storedSeconds(const QJsonValue& value)
{
    const double seconds = value.toDouble(0);
    return seconds > 0 && seconds < 9.0e15 ? static_cast<qint64>(seconds) : 0;
}

QJsonObject secretToJson(const QByteArray& salt, const QByteArray& digest, int iterations)
{
    QJsonObject o;
    o["salt"] = QString::fromLatin1(salt.toBase64());
    o["digest"] = QString::fromLatin1(digest.toBase64());
    o["iterations"] = iterations;
    return o;
}

} // namespace

// Clears everything and draws a fresh name salt first, so a missing, unreadable or damaged file
// leaves an empty store rather than stale data from an earlier load.
void UserManager::load()
{
    m_accounts.clear();
    m_unknownNames.clear();
    m_nameSalt = randomBytes(kSaltBytes);
    QFile file(storeFile());
    if (!file.exists()) {
        return;
    }
    // An existing file that cannot be opened is not treated as empty, because the next save would
    // replace it.
    if (!file.open(QIODevice::ReadOnly)) {
        // Saving over a store that could not be read would lose every account in it.
        m_storeHeld = true;
        KLOG_ERROR("Account store %s cannot be read; account changes are not saved in this run",
                   storeFile().toUtf8().constData());
        return;
    }
    QJsonParseError error{};
    // Reads at most 4 MiB; a longer file ends mid-text, fails to parse and takes the damaged path
    // below.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the damaged file for inspection instead of overwriting it with the next save, under a
        // name no earlier damaged store has taken.
        const QString stem =
            storeFile() + ".damaged-" +
            QString::fromStdString(keelson::TimeUtil::TimeT2StrShortDatetime(keelson::TimeUtil::Now()));
        QString aside = stem;
        // Tries the stem first, then stem-2, stem-3 and so on until a name is free; for example,
        // when the stem and stem-2 exist, the file goes to stem-3.
        for (int n = 2; QFileInfo::exists(aside); ++n) {
            aside = stem + QLatin1Char('-') + QString::number(n);
        }
        if (!QFile::rename(storeFile(), aside)) {
            m_storeHeld = true;
            KLOG_ERROR("Account store is damaged and cannot be moved aside to %s; account changes are not "
                       "saved in this run",
                       aside.toUtf8().constData());
            return;
        }
        KLOG_ERROR("Account store is damaged; moved aside to %s", aside.toUtf8().constData());
        // Once the file is moved aside, the store stays empty and is not held, so the next save
        // writes a new file in its place.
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
        // An entry with an empty name, or with a name that find already reports, is skipped along
        // with its secrets and counts.
        if (a.name.isEmpty() || find(a.name)) {
            continue;
        }
        a.password = readSecret(o.value("password").toObject());
        for (const QJsonValue& q : o.value("questions").toArray()) {
            const QJsonObject qo = q.toObject();
            // A question entry with no id is kept with id -1; its secret fields sit beside the id
            // in the same object, as save writes them.
            a.questions.emplace_back(qo.value("id").toInt(-1), readSecret(qo));
        }
        a.loginFailures = o.value("loginFailures").toInt(0);
        a.loginLockUntil = storedSeconds(o.value("loginLockUntil"));
        a.loginLocks = std::max(0, o.value("loginLocks").toInt(0));
        a.answerFailures = o.value("answerFailures").toInt(0);
        a.answerLockUntil = storedSeconds(o.value("answerLockUntil"));
        a.autoLoginTokenHash = QByteArray::fromBase64(o.value("autoLoginToken").toString().toLatin1());
        // A token hash of any other size, including one that fails to decode, is dropped, so the
        // account has no automatic login.
        if (a.autoLoginTokenHash.size() != kAutoLoginTokenBytes) {
            a.autoLoginTokenHash.clear();
        }
        m_accounts.push_back(std::move(a));
    }
    const QByteArray salt = QByteArray::fromBase64(root.value("nameSalt").toString().toLatin1());
    // Unknown-name counts are read only when the stored salt has the expected size; otherwise the
    // fresh random salt from the start stays and every stored count is discarded.
    if (salt.size() == kSaltBytes) {
        m_nameSalt = salt;
        for (const QJsonValue& v : root.value("unknownNames").toArray()) {
            const QJsonObject o = v.toObject();
            const QByteArray key = QByteArray::fromBase64(o.value("key").toString().toLatin1());
            // Keys of the wrong size are skipped, so they never reach m_unknownNames.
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
    // While the store is held, every save is refused, so the file found at load stays untouched
    // for the rest of the run.
    if (m_storeHeld) {
        KLOG_ERROR("Account store %s is kept as found; the change is not saved",
                   storeFile().toUtf8().constData());
        return false;
    }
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
        // Times go out as JSON numbers and come back through storedSeconds, which turns 0 or
        // out-of-range values into "not set".
        o["loginLockUntil"] = static_cast<double>(a.loginLockUntil);
        o["loginLocks"] = a.loginLocks;
        o["answerFailures"] = a.answerFailures;
        o["answerLockUntil"] = static_cast<double>(a.answerLockUntil);
        // An empty token hash is left out entirely, which load reads back as no token.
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

    // QSaveFile writes to a temporary file and replaces the store only on commit, so a failed
    // write leaves the previous file whole.
    QSaveFile file(storeFile());
    if (!file.open(QIODevice::WriteOnly)) {
        KLOG_ERROR("Account store %s cannot be written", storeFile().toUtf8().constData());
        return false;
    }
    // Permissions are set before any content is written, so the secrets never sit in a file that
    // others can read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson());
    if (!file.commit()) {
        KLOG_ERROR("Account store %s could not be saved", storeFile().toUtf8().constData());
        return false;
    }
    return true;
}

QString UserManager::storeFile()
{
    return detail::storePath("Accounts.json");
}

} // namespace basalt
