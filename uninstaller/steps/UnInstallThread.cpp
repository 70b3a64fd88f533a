/*
 * Runs InstallProcessMgr's uninstall steps on this worker thread instead of the GUI thread.
 */
#include "UnInstallThread.h"

#include "InstallProcessMgr.h"

namespace appinstaller {

UnInstallThread::UnInstallThread(QObject* parent) : QThread(parent) {}

void UnInstallThread::run()
{
    InstallProcessMgr::instance()->uninstall();
}

} // namespace appinstaller
