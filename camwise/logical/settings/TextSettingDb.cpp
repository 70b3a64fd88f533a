/*
 * Owns the SQLite connection of TextSetting.db and hands its pointer to both accessors. The
 * constructor opens the file and creates any missing tables. Each public statement call checks the
 * open flag first, so after a failed open or after close it returns false without touching the
 * connection. The flag comes from the connection's own state after opening, and close and the
 * destructor clear it.
 */
#include "settings/TextSettingDb.h"

#include <new>

#include "cellarium/SQLite3Conn.h"
#include "quillet/QuilletPath.h"

namespace camwise {

namespace {
// There is one statement per table: the beauty tables are keyed by Template and the text table by
// ID, and every level column is declared int.
const char* const kCreateTables[] = {
    "create table if not exists TextSettingTable(ID int primary key, WaterMask int, TextOverLay int, "
    "Text varchar);",
    "create table if not exists BeautyTable(Template int primary key,Blur int,Color int,Red int, "
    "Sharpen int,BrightEye int,WhitenTooth int,RemovePouch int,RemoveNaso int);",
    "create table if not exists BeautifulTypeTable(Template int primary key,EyeLarge int, CheekThin int, "
    "CheekV int,CheekNarrow int,EyeCircle int,CheekBones int,LowerJaw int,Nose int,Mouth int,"
    "LongNose int,Smile int);",
    "create table if not exists FilterTable(Template int primary key, FilterName varchar, FilterLevel int);",
    "create table if not exists MakeupTable(Template int primary key, MakeupName varchar, MakeupLevel int);",
    "create table if not exists BeautyEnableTable(Template int primary key, BeautyEnable int);"};
} // namespace

TextSettingDb::TextSettingDb()
{
    // The nothrow new leaves the pointer null when allocation fails; the accessors then keep their
    // null pointer, and open reports false.
    m_pConn.reset(new (std::nothrow) Cellarium::CSQLite3Conn());
    if (m_pConn) {
        m_textSettingDao.setConn(m_pConn.get());
        m_beautySettingDao.setConn(m_pConn.get());
    }
    // Tables are created only after a successful open, because the create statements need an open
    // file.
    if (open()) {
        createTables();
    }
}

TextSettingDb::~TextSettingDb()
{
    if (m_pConn) {
        (void)m_pConn->Close(); // false also when it never opened; the connection logs real failures
    }
    m_bOpen = false;
}

bool TextSettingDb::open()
{
    if (!m_pConn) {
        m_bOpen = false;
        return false;
    }
    // When the connection is already open, the file is not opened a second time.
    if (m_bOpen) {
        return true;
    }
    const QString path = quillet::GetTargetPathFile("TextSetting.db");
    // Open reports nothing itself (a failure is in the log); a file it opened but that cannot be used
    // shows as failing statements.
    m_pConn->Open(path.toUtf8().toStdString());
    m_bOpen = m_pConn->IsOpen();
    return m_bOpen;
}

void TextSettingDb::createTables()
{
    for (const char* sql : kCreateTables) {
        // Logged by the connection; a table that is missing makes its statements fail later.
        (void)m_pConn->Execute(sql);
    }
}

bool TextSettingDb::selectTextSetting(QVector<TextSettingInfo>& list)
{
    return m_bOpen && m_textSettingDao.selectTextSetting(list);
}

bool TextSettingDb::updateTextSetting(TextSettingInfo info)
{
    return m_bOpen && m_textSettingDao.updateTextSetting(info);
}

bool TextSettingDb::insertTextSetting(TextSettingInfo info)
{
    return m_bOpen && m_textSettingDao.insertTextSetting(info);
}

bool TextSettingDb::selectBeautySetting(QVector<BeautySettingInfo>& list, int table)
{
    return m_bOpen && m_beautySettingDao.selectBeautySetting(list, table);
}

bool TextSettingDb::updateBeautySetting(BeautySettingInfo info, int table, int templateId)
{
    return m_bOpen && m_beautySettingDao.updateBeautySetting(info, table, templateId);
}

bool TextSettingDb::insertBeautySetting(BeautySettingInfo info, int table, int templateId)
{
    return m_bOpen && m_beautySettingDao.insertBeautySetting(info, table, templateId);
}

bool TextSettingDb::begin()
{
    return m_bOpen && m_pConn->Begin();
}

bool TextSettingDb::commit()
{
    return m_bOpen && m_pConn->Commit();
}

bool TextSettingDb::close()
{
    if (!m_pConn) {
        return false;
    }
    // The flag is cleared before Close, so later calls fail even when Close itself reports false.
    m_bOpen = false;
    return m_pConn->Close();
}

bool TextSettingDb::isOpen() const
{
    return m_bOpen;
}

} // namespace camwise
