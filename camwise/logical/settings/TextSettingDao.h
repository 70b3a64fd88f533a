#pragma once
// Accessor of TextSettingTable.
#include <QVector>

#include "settings/SettingDao.h"
#include "settings/TextSettingInfo.h"

namespace camwise {

class TextSettingDao : public SettingDao
{
public:
    // Appends every row (the list is not emptied first).
    [[nodiscard]] bool selectTextSetting(QVector<TextSettingInfo>& list);
    [[nodiscard]] bool updateTextSetting(const TextSettingInfo& info);
    [[nodiscard]] bool insertTextSetting(const TextSettingInfo& info);
};

} // namespace camwise
