#pragma once
// Accessor of the five beauty tables. Holds a copy of the database's connection pointer (not owned).
#include <QVector>
#include <string>

#include "BeautySettingInfo.h"

namespace Cellarium {
class CSQLite3Conn;
class CSQLite3Recordset;
class CSQLite3Statement;
} // namespace Cellarium

namespace camwise {

class BeautySettingDao
{
public:
    BeautySettingDao() = default;
    void setConn(Cellarium::CSQLite3Conn* conn) { m_pConn = conn; }

    // Empties the list, then reads the table of the code; rows whose Template is 0 are skipped.
    bool selectBeautySetting(QVector<BeautySettingInfo>& list, int table);
    // Rewrites the table's columns in the row of the template; no row is created.
    bool updateBeautySetting(const BeautySettingInfo& info, int table, int templateId);
    // Inserts a row of the table with the template as its key.
    bool insertBeautySetting(const BeautySettingInfo& info, int table, int templateId);

    bool begin();
    bool commit();
    bool execute(const std::string& sql, Cellarium::CSQLite3Recordset& recordset);

private:
    Cellarium::CSQLite3Conn* m_pConn = nullptr;
};

} // namespace camwise
