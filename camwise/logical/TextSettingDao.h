#pragma once
// Accessor of TextSettingTable. Holds a copy of the database's connection pointer (not owned).
#include <QVector>
#include <string>

#include "TextSettingInfo.h"

namespace Cellarium {
class CSQLite3Conn;
class CSQLite3Recordset;
class CSQLite3Statement;
} // namespace Cellarium

namespace camwise {

class TextSettingDao
{
public:
    TextSettingDao() = default;
    void setConn(Cellarium::CSQLite3Conn* conn) { m_pConn = conn; }

    // Appends every row (the list is not emptied first).
    bool selectTextSetting(QVector<TextSettingInfo>& list);
    bool updateTextSetting(const TextSettingInfo& info);
    bool insertTextSetting(const TextSettingInfo& info);

    bool begin();
    bool commit();
    // Runs a fixed statement text into a record set.
    bool execute(const std::string& sql, Cellarium::CSQLite3Recordset& recordset);

private:
    Cellarium::CSQLite3Conn* m_pConn = nullptr;
};

} // namespace camwise
