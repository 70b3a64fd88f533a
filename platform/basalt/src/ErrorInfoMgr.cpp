/*
 * Turns an error code and its sub-code into a translated message for the user. Codes without a
 * fixed text fall back to the caller's text, and then to a generic message that names both
 * numbers.
 */
#include "basalt/ErrorInfoMgr.h"

namespace basalt {

ErrorInfoMgr::ErrorInfoMgr(QObject* parent) : QObject(parent) {}

QString ErrorInfoMgr::getTipMessageByCode(int code, int subCode, const QString& text) const
{
    switch (code) {
    case ErrorNone:
        return text;
    case ErrorUpgradeNetwork:
        return tr("The update source could not be reached. Check the connection and try again.");
    case ErrorUpgradeUnpack:
        return tr("The update package is damaged or could not be unpacked.");
    case ErrorUnknown:
        return tr("An unknown error occurred.");
    case ErrorFileWrite:
        return tr("The file could not be written.");
    case ErrorFileRead:
        return tr("The file could not be read.");
    case ErrorDatabase:
        return tr("The local database could not be opened or updated.");
    case ErrorWrongPassword:
        // For the wrong-password and wrong-answer codes, the sub-code is the number of attempts
        // left and is shown as is.
        return tr("Wrong user name or password. %1 attempt(s) left.").arg(subCode);
    case ErrorUserLocked:
        // Here the sub-code is a lock length in seconds, shown in whole minutes by adding one
        // after integer division: 90 s shows 2, 120 s shows 3, 0 shows 1.
        return tr("The account is locked. Try again in %1 minute(s).").arg(subCode / 60 + 1);
    case ErrorUserExists:
        return tr("An account with this user name exists already.");
    case ErrorUserNotFound:
        return tr("There is no account with this user name.");
    case ErrorWrongAnswer:
        return tr("Wrong answer to a security question. %1 attempt(s) left.").arg(subCode);
    case ErrorAnswersLocked:
        return tr("Too many wrong answers. Try again in %1 minute(s).").arg(subCode / 60 + 1);
    case ErrorNotVerified:
        return tr("Answer the security questions before resetting the password.");
    default:
        break;
    }
    // An unlisted code prefers the caller's text; the generic message with both numbers appears
    // only when that text is empty.
    if (!text.isEmpty()) {
        return text;
    }
    return tr("An error occurred (code %1, %2).").arg(code).arg(subCode);
}

} // namespace basalt
