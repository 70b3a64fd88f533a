/*
 * Wraps a failure message as a QVariant CommonTipInfo and derives the program folder from
 * quillet's target path.
 */
#include "FailureTip.h"

#include "PluginInterface.h"
#include "quillet/QuilletPath.h"

namespace commontoolsfw {

QVariant FailureTip(const QString& text)
{
    CommonTipInfo info;
    info.iTipType = 2;
    info.iState = 2;
    info.strText = text;
    return QVariant::fromValue(info);
}

QString ProgramFolder()
{
    QString folder = quillet::GetTargetPath();
    // The size > 1 guard keeps a lone "/" intact; for example, "C:/App//" becomes "C:/App".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

} // namespace commontoolsfw
