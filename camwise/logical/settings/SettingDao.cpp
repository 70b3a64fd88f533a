/*
 * Each statement call returns false when no connection pointer has been set; otherwise it returns
 * what the connection reports.
 */
#include "settings/SettingDao.h"

#include "cellarium/SQLite3Conn.h"

namespace camwise {

bool SettingDao::begin()
{
    return m_pConn && m_pConn->Begin();
}

bool SettingDao::commit()
{
    return m_pConn && m_pConn->Commit();
}

bool SettingDao::execute(const std::string& sql, Cellarium::CSQLite3Recordset& recordset)
{
    return m_pConn && m_pConn->Execute(sql, recordset);
}

} // namespace camwise
