#pragma once
// What the accessors of the settings database share: a copy of the database's connection pointer
// (not owned; null when the connection could not be created) and the plain statement calls.
#include <string>

namespace Cellarium {
class CSQLite3Conn;
class CSQLite3Recordset;
class CSQLite3Statement;
} // namespace Cellarium

namespace camwise {

class SettingDao
{
public:
    void setConn(Cellarium::CSQLite3Conn* conn) { m_pConn = conn; }

    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    // Runs a fixed statement text into a record set.
    [[nodiscard]] bool execute(const std::string& sql, Cellarium::CSQLite3Recordset& recordset);

protected:
    SettingDao() = default;
    ~SettingDao() = default;

    Cellarium::CSQLite3Conn* m_pConn = nullptr;
};

} // namespace camwise
