#include "UninstallerTestControl.h"

#include <QMutex>

#include "RemovalRefusal.h"

namespace appinstaller {

namespace {
QMutex g_mutex;
QString g_refused;
} // namespace

namespace detail {

bool RemovalRefused(const QString& fileName)
{
    QMutexLocker lock(&g_mutex);
    return !g_refused.isEmpty() && fileName == g_refused;
}

} // namespace detail

void SetRemovalRefusedForTest(const QString& fileName)
{
    QMutexLocker lock(&g_mutex);
    g_refused = fileName;
}

} // namespace appinstaller
