/*
 * Turns the compiler's date into a build stamp and compares dotted four-part versions.
 */
#include "AboutVersion.h"

#include <QStringList>

namespace commontoolsfw {

QString BuildDateText(const QString& compileDate)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QString month = compileDate.left(3);
    for (int i = 0; i < 12; ++i) {
        if (month == QLatin1String(kMonths[i])) {
            month = QString::asprintf("%02d", i + 1);
            break;
        }
    }
    // The day is padded with a space below 10 ("Sep  8 2022").
    const uint day = compileDate.mid(4, 2).trimmed().toUInt();
    const QString year = compileDate.mid(7, 4);
    // The year comes from offset 7, the month from the table or its own three letters, and the day
    // is re-padded to two digits: Sep  8 2022 gives 20220908.
    return year + month + QString::asprintf("%02u", day);
}

bool IsOlderVersion(const QString& running, const QString& candidate)
{
    const QStringList mine = running.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList theirs = candidate.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (mine.size() != 4 || theirs.size() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const int a = mine.at(i).toInt();
        const int b = theirs.at(i).toInt();
        if (a != b) {
            return a < b;
        }
    }
    return false;
}

} // namespace commontoolsfw
