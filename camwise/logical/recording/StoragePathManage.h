#pragma once
// The plug-in's access to the storage folder of snapshots and recordings, setting "base"/"fileStoragePath".
#include <QString>

#include "keelson/Singleton.h"

namespace camwise {

class StoragePathManage : public keelson::CSingleton<StoragePathManage>
{
public:
    StoragePathManage() = default;

    // Reads the setting anew; empty when not set.
    QString getFileStoragePath();
    // The program folder + "/storage", created with its parents when missing.
    QString getDefaultStoragePath();
    // Opens the stored folder in the desktop's file manager; nothing when the setting is empty.
    void openFileStoragePath();

private:
    QString m_path;
};

} // namespace camwise
