#pragma once
// Accessor of the five beauty tables.
#include <QVector>

#include "settings/BeautySettingInfo.h"
#include "settings/SettingDao.h"

namespace camwise {

class BeautySettingDao : public SettingDao
{
public:
    // Empties the list, then reads the table of the code; rows whose Template is 0 are skipped.
    [[nodiscard]] bool selectBeautySetting(QVector<BeautySettingInfo>& list, int table);
    // Rewrites the table's columns in the row of the template; no row is created.
    [[nodiscard]] bool updateBeautySetting(const BeautySettingInfo& info, int table, int templateId);
    // Inserts a row of the table with the template as its key.
    [[nodiscard]] bool insertBeautySetting(const BeautySettingInfo& info, int table, int templateId);
};

} // namespace camwise
