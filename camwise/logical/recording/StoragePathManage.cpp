/*
 * Each getter stores the folder it finds in m_path and returns it; openFileStoragePath calls
 * getFileStoragePath first and opens whatever that left in m_path.
 */
#include "recording/StoragePathManage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "basalt/FileRead.h"

namespace camwise {

QString StoragePathManage::getFileStoragePath()
{
    m_path = basalt::FileRead::Instance()
                 ->get(QStringLiteral("base"), QStringLiteral("fileStoragePath"))
                 .toString();
    return m_path;
}

QString StoragePathManage::getDefaultStoragePath()
{
    m_path = QCoreApplication::applicationDirPath() + QStringLiteral("/storage");
    QDir().mkpath(m_path); // does nothing to a folder that is there
    return m_path;
}

void StoragePathManage::openFileStoragePath()
{
    // Refreshes m_path from the setting, so the check below reads the current value rather than a
    // folder an earlier call left.
    getFileStoragePath();
    if (m_path.isEmpty()) {
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_path));
}

} // namespace camwise
