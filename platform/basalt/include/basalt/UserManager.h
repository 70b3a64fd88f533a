#pragma once
// Local accounts and the current user's configuration, kept in the user configuration folder.
//
// Passwords and security answers are stored only as salted PBKDF2-SHA256 digests, each with its own
// iteration count, and checked here; no password or answer text is written to disk or to the log. A
// password digest made with fewer iterations than new ones get is made again at the next successful
// login. A password lives in UserConfig in memory only.
//
// Logins and answer checks count failures per account and lock it for a while after repeated
// failures. Once a login lock-out has ended, every further failure before a successful login locks
// again, each time twice as long (up to kMaxLoginLockSeconds). A user name without an account is
// counted and locked the same way, under a salted hash of the name, so that the answers never tell
// the two apart. Counts and locks survive a restart. All operations are thread-safe.
#include "basalt/BasaltExport.h"
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "keelson/Singleton.h"

namespace basalt {

enum UserType
{
    UserTypeNone = -1,
    UserTypeLocal = 0,
    UserTypeSingleSignOn = 1
};

struct BASALT_API UserConfig
{
    std::string strUserName;     // UTF-8
    std::string strPassword;     // UTF-8; in memory only, never stored
    int userType = UserTypeNone; // UserType
    bool bAutoLogin = false;
};

struct BASALT_API UserInfo
{
    std::string strUserName; // UTF-8
    int userType = UserTypeLocal;
};

// Security questions: (question id, answer text), in the order of the three question boxes.
using ProtectAnswerList = std::vector<std::pair<int, QString>>;

class BASALT_API UserManager : public keelson::CSingleton<UserManager>
{
public:
    struct LoginRet
    {
        bool success = false;
        int number = 0;      // attempts left before the account locks
        int errorCode = 0;   // ErrorCode of ErrorInfoMgr.h (0 on success)
        int lockSeconds = 0; // > 0: the account is locked for this long
    };

    static constexpr int kMaxLoginAttempts = 5;
    static constexpr int kLoginLockSeconds = 300;          // the first lock-out
    static constexpr int kMaxLoginLockSeconds = 24 * 3600; // the longest a repeated lock-out grows
    // PBKDF2 iterations of a new password digest.
    static constexpr int kPasswordIterations = 600000;
    // User names without an account whose failures are kept (the least recent are forgotten).
    static constexpr int kMaxUnknownNames = 256;
    static constexpr int kMaxAnswerAttempts = 3;
    static constexpr int kAnswerLockSeconds = 900;
    static constexpr int kProtectQuestionCount = 3;
    static constexpr int kQuestionIdCount = 15;
    static constexpr int kMaxNameLength = 64;
    static constexpr int kMaxPasswordLength = 128;
    static constexpr int kMaxAnswerLength = 128;
    // Returned by verifyProtectAnswers while answer checks are locked.
    static constexpr int kVerifyLocked = -2;

    UserManager(); // reads the store
    ~UserManager();

    // Once at start-up with the user type given to the program (-1 when none). -1 and unknown values
    // keep the stored type; with none stored the user is local (0), so start-up asks for sign-in.
    void setSoftwareUserType(int type);
    // 0 local user, 1 single-sign-on user.
    int getUserType() const;

    // The current user: stored name and auto-login flag, the software user type and, after a
    // login or reset in this run, the password (memory only). Auto-login is reported only while
    // the stored account exists and holds an auto-login token.
    UserConfig currentUserConfig() const;
    // Stores the auto-login flag and the name of the current user. The name may only become one
    // that logged in during this run (or stay as it is). The password is kept in memory only.
    // Switching auto-login on needs a login in this run and issues a new auto-login token;
    // switching it off, changing the current user or resetting the password drops the token.
    [[nodiscard]] bool updateCurrentUserConfig(const UserConfig& config);

    [[nodiscard]] bool getAllUserRecord(std::vector<UserInfo>& users) const;

    // Creates a local account with three security questions of different ids. False when the
    // input is invalid or the account exists already.
    [[nodiscard]] bool signIn(const QString& userName, const QString& password,
                              const ProtectAnswerList& answers);
    // Checks name and password. Runs PBKDF2, so callers use a worker thread.
    [[nodiscard]] LoginRet login(const QString& userName, const QString& password, int userType);
    // Signs the remembered user in without a password, by the auto-login token that
    // updateCurrentUserConfig issued when auto-login was switched on after a login. Fails for any
    // other name, without a token, or while the account is locked; a token that does not match is
    // dropped, so the next start asks for the password.
    [[nodiscard]] LoginRet autoLogin(const QString& userName);

    // The current user's question ids in stored order; the answer texts are always empty.
    ProtectAnswerList currentUserProtectQuestions() const;
    // The same for the account of that name (trimmed); empty when there is no such account.
    ProtectAnswerList userProtectQuestions(const QString& userName) const;
    // Checks the current user's answers: -1 all right, else the index of the first wrong answer,
    // or kVerifyLocked while further checks are refused. attemptsLeft / lockSeconds, when given,
    // receive the state after the check.
    int verifyProtectAnswers(const ProtectAnswerList& answers, int* attemptsLeft = nullptr,
                             int* lockSeconds = nullptr);
    // The same for the account of that name (trimmed); an unknown name gives 0 (the first answer).
    int verifyProtectAnswers(const QString& userName, const ProtectAnswerList& answers,
                             int* attemptsLeft = nullptr, int* lockSeconds = nullptr);
    // Replaces the password of the account whose answers verifyProtectAnswers last accepted in this
    // run, and only that one. Clears the account's login lock; when it is the current user, the new
    // password also goes into the current configuration.
    [[nodiscard]] bool resetPassword(const QString& userName, const QString& newPassword);

    // The file behind the store.
    static QString storeFile();

private:
    struct Secret
    {
        QByteArray salt;
        QByteArray digest;
        int iterations = 0;
    };
    struct Account
    {
        QString name;
        Secret password;
        std::vector<std::pair<int, Secret>> questions;
        int loginFailures = 0;
        qint64 loginLockUntil = 0;
        int loginLocks = 0; // lock-outs since the last successful login
        int answerFailures = 0;
        qint64 answerLockUntil = 0;
        QByteArray autoLoginTokenHash; // SHA-256 of the auto-login token; empty: none
    };

    void load();
    [[nodiscard]] bool save();
    Account* find(const QString& name);
    const Account* find(const QString& name) const;
    // Failures of a user name that has no account; keyed by the salted hash of the name.
    struct UnknownName
    {
        int failures = 0;
        qint64 lockUntil = 0;
        int locks = 0;
        qint64 lastSeen = 0;
    };

    static Secret makeSecret(const QString& text, int iterations);
    // Length of the n-th lock-out in a row (n >= 1).
    static int loginLockLength(int locks);
    QByteArray unknownNameKeyLocked(const QString& name) const;
    void forgetOldUnknownNamesLocked();
    [[nodiscard]] static bool matches(const Secret& secret, const QString& text);
    // Auto-login token: only its hash is in the account; the token itself is kept in a file of its
    // own (owner-only), which autoLogin reads. Callers hold m_mutex.
    [[nodiscard]] bool issueAutoLoginTokenLocked(Account& account);
    void dropAutoLoginTokenLocked(Account* account);
    [[nodiscard]] bool autoLoginTokenMatchesLocked(const Account& account) const;
    int verifyProtectAnswersLocked(Account* account, const ProtectAnswerList& answers, int* attemptsLeft,
                                   int* lockSeconds);

    mutable QMutex m_mutex;
    std::vector<Account> m_accounts;
    QString m_currentUser;
    bool m_autoLogin = false;
    int m_storedUserType = UserTypeNone;
    int m_userType = UserTypeLocal;
    std::string m_password;      // current user's password, memory only
    QString m_authenticatedUser; // logged in during this run
    QString m_verifiedUser;      // answers verified during this run, reset not yet done
    QByteArray m_nameSalt;       // salt of the unknown names' hashes, kept in the store
    std::map<QByteArray, UnknownName> m_unknownNames;
    bool m_storeHeld = false; // the store file could be neither read nor moved aside: never written
};

} // namespace basalt
