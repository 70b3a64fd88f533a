/*
 * Reads, rewrites and adds TextSettingTable rows through the shared connection, using fixed
 * statement texts whose numbered parameters are bound in order. Switches are stored as 0 or 1 and
 * text as UTF-8. Each method returns false as soon as the connection is missing or any step fails.
 */
#include "settings/TextSettingDao.h"

#include "cellarium/SQLite3Conn.h"

namespace camwise {

namespace {
const char kTextSettingSelect[] = "select * from TextSettingTable";
const char kTextSettingUpdate[] =
    "update TextSettingTable set WaterMask = ?1, TextOverLay = ?2, Text = ?3 where ID = ?4";
const char kTextSettingInsert[] =
    "insert into TextSettingTable(ID, WaterMask, TextOverLay, Text) values(?1, ?2, ?3, ?4)";

// Stored switches are 0 or 1; anything else keeps the default.
void readSwitch(int stored, bool& field)
{
    if (stored == 0) {
        field = false;
    } else if (stored == 1) {
        field = true;
    }
}
} // namespace

bool TextSettingDao::selectTextSetting(QVector<TextSettingInfo>& list)
{
    if (!m_pConn) {
        return false;
    }
    Cellarium::CSQLite3Recordset rs;
    if (!m_pConn->Execute(kTextSettingSelect, rs)) {
        return false;
    }
    // First and Next both report whether a row is current, so an empty table appends nothing and
    // still returns true.
    for (bool row = rs.First(); row; row = rs.Next()) {
        TextSettingInfo info;
        // Columns are read by position, so this relies on the column order of the create
        // statement: ID, WaterMask, TextOverLay, Text.
        info.ID = rs.GetInt(0);
        readSwitch(rs.GetInt(1), info.WaterMask);
        readSwitch(rs.GetInt(2), info.TextOverLay);
        info.Text = QString::fromStdString(rs.GetString(3)); // UTF-8
        list.append(info);
    }
    return true;
}

bool TextSettingDao::updateTextSetting(const TextSettingInfo& info)
{
    if (!m_pConn) {
        return false;
    }
    Cellarium::CSQLite3Statement st;
    // The && chain stops at the first failing prepare or bind, so Execute runs only once every
    // parameter is bound; parameter 4 is the ID of the where clause.
    return m_pConn->Prepare(kTextSettingUpdate, st) && st.BindInt(1, info.WaterMask ? 1 : 0) &&
           st.BindInt(2, info.TextOverLay ? 1 : 0) && st.BindString(3, info.Text.toUtf8().toStdString()) &&
           st.BindInt(4, info.ID) && st.Execute();
}

bool TextSettingDao::insertTextSetting(const TextSettingInfo& info)
{
    if (!m_pConn) {
        return false;
    }
    Cellarium::CSQLite3Statement st;
    // ID is the table's primary key, so a window that already has a row cannot get a second one
    // through this insert.
    return m_pConn->Prepare(kTextSettingInsert, st) && st.BindInt(1, info.ID) &&
           st.BindInt(2, info.WaterMask ? 1 : 0) && st.BindInt(3, info.TextOverLay ? 1 : 0) &&
           st.BindString(4, info.Text.toUtf8().toStdString()) && st.Execute();
}

} // namespace camwise
