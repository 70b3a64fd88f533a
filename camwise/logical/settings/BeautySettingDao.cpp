/*
 * Reads, updates and inserts a template's beauty settings across five tables, one per setting
 * group. The table code is used directly as the index into the parallel kSelect, kUpdate and
 * kInsert arrays. Skin and face-shape levels are bound and read generically through member-pointer
 * arrays whose order follows the SQL column order. The filter, makeup and enable tables have their
 * own few columns. Every method fails at once when there is no connection or the code is out of
 * range.
 */
#include "settings/BeautySettingDao.h"

#include <QString>

#include "cellarium/SQLite3Conn.h"

namespace camwise {

namespace {

using DoubleField = double BeautySettingInfo::*;

// The order must match BeautyTable's columns after Template and the ?1..?8 placeholders of its
// update.
const DoubleField kSkinFields[] = {&BeautySettingInfo::Blur,        &BeautySettingInfo::Color,
                                   &BeautySettingInfo::Red,         &BeautySettingInfo::Sharpen,
                                   &BeautySettingInfo::BrightEye,   &BeautySettingInfo::WhitenTooth,
                                   &BeautySettingInfo::RemovePouch, &BeautySettingInfo::RemoveNaso};

// These eleven fields follow BeautifulTypeTable's column order and the ?1..?11 placeholders of its
// update.
const DoubleField kShapeFields[] = {
    &BeautySettingInfo::EyeLarge,    &BeautySettingInfo::CheekThin, &BeautySettingInfo::CheekV,
    &BeautySettingInfo::CheekNarrow, &BeautySettingInfo::EyeCircle, &BeautySettingInfo::CheekBones,
    &BeautySettingInfo::LowerJaw,    &BeautySettingInfo::Nose,      &BeautySettingInfo::Mouth,
    &BeautySettingInfo::LongNose,    &BeautySettingInfo::Smile};

// "select *" depends on Template being column 0, with the table's own columns following in
// field-array order.
const char* const kSelect[] = {"select * from BeautyTable", "select * from BeautifulTypeTable",
                               "select * from FilterTable", "select * from MakeupTable",
                               "select * from BeautyEnableTable"};

// In an update the table's own columns come first and Template is the last parameter. The skin
// table, for example, takes its template at ?9.
const char* const kUpdate[] = {
    "update BeautyTable set Blur = ?1, Color = ?2, Red = ?3, Sharpen = ?4, BrightEye = ?5, "
    "WhitenTooth = ?6, RemovePouch = ?7, RemoveNaso = ?8 where Template = ?9",
    "update BeautifulTypeTable set EyeLarge = ?1, CheekThin = ?2, CheekV = ?3, CheekNarrow = ?4, "
    "EyeCircle = ?5, CheekBones = ?6, LowerJaw = ?7, Nose = ?8, Mouth = ?9, LongNose = ?10, "
    "Smile = ?11 where Template = ?12",
    "update FilterTable set FilterName = ?1, FilterLevel = ?2 where Template = ?3",
    "update MakeupTable set MakeupName = ?1, MakeupLevel = ?2 where Template = ?3",
    "update BeautyEnableTable set BeautyEnable = ?1 where Template = ?2"};

// An insert binds Template at ?1 and the columns from ?2 onward, the reverse of the update order.
const char* const kInsert[] = {
    "insert into BeautyTable(Template, Blur, Color, Red, Sharpen, BrightEye, WhitenTooth, "
    "RemovePouch, RemoveNaso) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
    "insert into BeautifulTypeTable(Template, EyeLarge, CheekThin, CheekV, CheekNarrow, EyeCircle, "
    "CheekBones, LowerJaw, Nose, Mouth, LongNose, Smile) "
    "values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
    "insert into FilterTable(Template, FilterName, FilterLevel) values(?1, ?2, ?3)",
    "insert into MakeupTable(Template, MakeupName, MakeupLevel) values(?1, ?2, ?3)",
    "insert into BeautyEnableTable(Template, BeautyEnable) values(?1, ?2)"};

bool validTable(int table)
{
    // The codes must be contiguous from Skin to Enable and in array order, because they index the
    // statement arrays directly.
    return table >= BeautyTableCodeSkin && table <= BeautyTableCodeEnable;
}

// Levels are stored as QString's default number text makes them (six significant digits, 50.0 as
// 50); the integer columns then keep whole values as integers.
bool bindLevel(Cellarium::CSQLite3Statement& st, int index, double value)
{
    // With six significant digits, 12.3456789 is bound as 12.3457.
    return st.BindDouble(index, QString("%1").arg(value).toDouble());
}

template <size_t N>
bool bindLevels(Cellarium::CSQLite3Statement& st, int first, const BeautySettingInfo& info,
                const DoubleField (&fields)[N])
{
    for (size_t i = 0; i < N; ++i) {
        // Parameters are numbered from first, so with first = 2 Blur goes to ?2 and RemoveNaso to
        // ?9. The loop stops at the first bind that fails.
        if (!bindLevel(st, first + static_cast<int>(i), info.*fields[i])) {
            return false;
        }
    }
    return true;
}

template <size_t N>
void readLevels(const Cellarium::CSQLite3Recordset& rs, BeautySettingInfo& info,
                const DoubleField (&fields)[N])
{
    for (size_t i = 0; i < N; ++i) {
        // Levels are read through GetInt, so each one comes back as a whole number.
        info.*fields[i] = rs.GetInt(static_cast<int>(i) + 1);
    }
}

// Binds the table's own columns starting at parameter first.
bool bindColumns(Cellarium::CSQLite3Statement& st, int first, const BeautySettingInfo& info, int table)
{
    switch (table) {
    case BeautyTableCodeSkin:
        return bindLevels(st, first, info, kSkinFields);
    case BeautyTableCodeFaceShape:
        return bindLevels(st, first, info, kShapeFields);
    case BeautyTableCodeFilter:
        return st.BindString(first, info.FilterName) && bindLevel(st, first + 1, info.FilterLevel);
    case BeautyTableCodeMakeup:
        return st.BindString(first, info.MakeupName) && bindLevel(st, first + 1, info.MakeupLevel);
    case BeautyTableCodeEnable:
        return st.BindInt(first, info.BeautyEnable);
    default:
        return false;
    }
}

int columnCount(int table)
{
    switch (table) {
    case BeautyTableCodeSkin:
        return 8;
    case BeautyTableCodeFaceShape:
        return 11;
    case BeautyTableCodeFilter:
    case BeautyTableCodeMakeup:
        return 2;
    default:
        // The enable table has one column, so its update binds the template at ?2.
        return 1;
    }
}

} // namespace

bool BeautySettingDao::selectBeautySetting(QVector<BeautySettingInfo>& list, int table)
{
    // The list is emptied first, so it is left empty when the call fails.
    list.clear();
    if (!m_pConn || !validTable(table)) {
        return false;
    }
    Cellarium::CSQLite3Recordset rs;
    if (!m_pConn->Execute(kSelect[table], rs)) {
        return false;
    }
    // When First reports no row, the list stays empty and the call still returns true.
    for (bool row = rs.First(); row; row = rs.Next()) {
        BeautySettingInfo info;
        const int templateId = rs.GetInt(0);
        switch (table) {
        case BeautyTableCodeSkin:
            readLevels(rs, info, kSkinFields);
            break;
        case BeautyTableCodeFaceShape:
            readLevels(rs, info, kShapeFields);
            break;
        case BeautyTableCodeFilter:
            info.FilterName = rs.GetString(1);
            info.FilterLevel = rs.GetInt(2);
            break;
        case BeautyTableCodeMakeup:
            info.MakeupName = rs.GetString(1);
            info.MakeupLevel = rs.GetInt(2);
            break;
        // After the range check the only code left here is the enable table's.
        default:
            info.BeautyEnable = rs.GetInt(1);
            break;
        }
        // Rows with template 0 are read but never appended, so the caller never sees them.
        if (templateId != 0) {
            list.append(info);
        }
    }
    return true;
}

bool BeautySettingDao::updateBeautySetting(const BeautySettingInfo& info, int table, int templateId)
{
    // An unknown table builds no statement, and that is a failure.
    if (!m_pConn || !validTable(table)) {
        return false;
    }
    Cellarium::CSQLite3Statement st;
    // The steps short-circuit, so a failed prepare or bind skips Execute and returns false. For
    // the filter table the columns go to ?1 and ?2 and the template to ?3.
    return m_pConn->Prepare(kUpdate[table], st) && bindColumns(st, 1, info, table) &&
           st.BindInt(columnCount(table) + 1, templateId) && st.Execute();
}

bool BeautySettingDao::insertBeautySetting(const BeautySettingInfo& info, int table, int templateId)
{
    if (!m_pConn || !validTable(table)) {
        return false;
    }
    Cellarium::CSQLite3Statement st;
    // The template is bound at ?1 before the columns. Nothing here checks whether a row for that
    // template already exists.
    return m_pConn->Prepare(kInsert[table], st) && st.BindInt(1, templateId) &&
           bindColumns(st, 2, info, table) && st.Execute();
}

} // namespace camwise
