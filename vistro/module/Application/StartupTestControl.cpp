/*
 * Keeps the program folder a test sets with SetProgramFolder and returns it through
 * programFolderOverride; one mutex guards the shared string across threads.
 */
#include "StartupTestControl.h"

#include <QMutex>

#include "StartupFolder.h"

namespace commontoolsfw {
namespace {
QMutex g_mutex;
// Empty until a test sets it.
QString g_programFolder;
} // namespace

namespace detail {

QString programFolderOverride()
{
    QMutexLocker lock(&g_mutex);
    return g_programFolder;
}

} // namespace detail

namespace test {

void SetProgramFolder(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_programFolder = folder;
}

} // namespace test
} // namespace commontoolsfw
