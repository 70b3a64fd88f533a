/*
 * Builds the maintenance page's serial and version texts. For example, the serial "A_B_C" shows
 * "C" and "A_B" shows "B".
 */
#include "MaintainInfo.h"

#include <QStringList>

namespace camwise {

QString maintainSerialText(const QString& source)
{
    const QStringList parts = source.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() >= 3) {
        return parts.at(2);
    }
    if (parts.size() == 2) {
        return parts.at(1);
    }
    return source;
}

QString maintainVersionText(unsigned int bcd)
{
    return QString::number(bcd);
}

} // namespace camwise
