/*
 * Keeps the test overrides for the registry folder and the processor architecture behind one
 * mutex: the setters write them and the detail readers return them, an empty folder and -1 meaning
 * no override.
 */
#include "win32/Win32TestControl.h"

#include <QMutex>

#include "Win32Overrides.h"

namespace win32 {

namespace {
QMutex g_mutex;
QString g_registryFolder;
int g_architecture = -1;
} // namespace

namespace detail {

QString RegistryFolderOverride()
{
    QMutexLocker lock(&g_mutex);
    return g_registryFolder;
}

int ArchitectureOverride()
{
    QMutexLocker lock(&g_mutex);
    return g_architecture;
}

} // namespace detail

void SetRegistryFolderForTest(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_registryFolder = folder;
}

void SetNativeProcessorArchitectureForTest(int architecture)
{
    QMutexLocker lock(&g_mutex);
    g_architecture = architecture;
}

} // namespace win32
