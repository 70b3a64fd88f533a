#pragma once
// The plug-in's settings database "TextSetting.db" in the data folder: the on-screen-text rows of the
// preview windows and the beauty settings. Reached through CSingleton<TextSettingDb>::Instance; the
// file is opened and its tables created on first use. Every failure is reported as false.
#include <QVector>
#include <memory>

#include "keelson/Singleton.h"
#include "settings/BeautySettingDao.h"
#include "settings/BeautySettingInfo.h"
#include "settings/TextSettingDao.h"
#include "settings/TextSettingInfo.h"

namespace Cellarium {
class CSQLite3Conn;
}

namespace camwise {

class TextSettingDb
{
public:
    TextSettingDb();
    ~TextSettingDb();
    TextSettingDb(const TextSettingDb&) = delete;
    TextSettingDb& operator=(const TextSettingDb&) = delete;

    [[nodiscard]] bool selectTextSetting(QVector<TextSettingInfo>& list);
    [[nodiscard]] bool updateTextSetting(TextSettingInfo info);
    [[nodiscard]] bool insertTextSetting(TextSettingInfo info);

    // table: BeautyTableCode (0 to 4).
    [[nodiscard]] bool selectBeautySetting(QVector<BeautySettingInfo>& list, int table);
    [[nodiscard]] bool updateBeautySetting(BeautySettingInfo info, int table, int templateId);
    [[nodiscard]] bool insertBeautySetting(BeautySettingInfo info, int table, int templateId);

    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    [[nodiscard]] bool close();
    [[nodiscard]] bool isOpen() const;

private:
    [[nodiscard]] bool open();
    void createTables();

    bool m_bOpen = false;
    std::unique_ptr<Cellarium::CSQLite3Conn> m_pConn;
    TextSettingDao m_textSettingDao;
    BeautySettingDao m_beautySettingDao;
};

} // namespace camwise
