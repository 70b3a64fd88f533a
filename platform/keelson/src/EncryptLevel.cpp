#include "keelson/EncryptLevel.h"

#include <QString>

namespace keelson {

int EncryptLevel::GetEnCryptLevel(const std::string& userName, const std::string& password)
{
    const QString pwd = QString::fromStdString(password);
    const QString user = QString::fromStdString(userName);
    const int length = pwd.size();
    if (length < 8 || length > kMaxLength) {
        return 0;
    }
    // The same rules the password tip shows: an empty name counts as contained, and the name is
    // matched case-sensitively, so a password the tip shows as good is never refused here.
    if (user.isEmpty()) {
        return 0;
    }
    QString reversed;
    reversed.reserve(user.size());
    for (auto it = user.crbegin(); it != user.crend(); ++it) {
        reversed.append(*it);
    }
    if (pwd.contains(user) || pwd.contains(reversed)) {
        return 0;
    }
    bool digit = false, upper = false, lower = false, other = false;
    for (const QChar c : pwd) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            upper = true;
        } else if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            lower = true;
        } else {
            other = true;
        }
    }
    const int kinds = int(digit) + int(upper) + int(lower) + int(other);
    if (kinds < 2) {
        return 0;
    }
    return kinds - 1;
}

} // namespace keelson
