#pragma once
// Data objects over SQLite 3: a connection, prepared statements with bound parameters, and record
// sets. Every failure is reported as false and logged with SQLite's own message; nothing throws.
//
// Values from users must reach SQL through CSQLite3Statement's Bind* calls, never by pasting them
// into the statement text.
#include "cellarium/CellariumExport.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace Cellarium {

class CSQLite3Conn;

// The rows of a query, read completely when the query runs, so a record set stays valid after its
// statement and even its connection are gone. It stands on no row until First() succeeds.
class CELLARIUM_API CSQLite3Recordset
{
public:
    CSQLite3Recordset();
    ~CSQLite3Recordset();
    CSQLite3Recordset(const CSQLite3Recordset&) = delete;
    CSQLite3Recordset& operator=(const CSQLite3Recordset&) = delete;

    // Move to the first row / the next row; true when the record set then stands on a row.
    [[nodiscard]] bool First();
    [[nodiscard]] bool Next();
    [[nodiscard]] bool IsEof() const;

    int GetRowCount() const;
    int GetColumnCount() const;
    std::string GetColumnName(int column) const;

    // Column values of the current row, column index from 0, converted the way SQLite converts
    // (a real read as int is truncated, text is parsed). Outside a row or the columns: 0, 0.0, "",
    // and IsNull true.
    int GetInt(int column) const;
    int64_t GetInt64(int column) const;
    double GetDouble(int column) const;
    std::string GetString(int column) const;
    [[nodiscard]] bool IsNull(int column) const;

    void Clear();

private:
    friend class CSQLite3Statement;
    sqlite3_value* value(int column) const;

    std::vector<std::string> m_columns;
    std::vector<std::vector<sqlite3_value*>> m_rows;
    int m_current = -1;
};

// One prepared statement. Parameters are numbered from 1 ("?1", "?2", ... or plain "?"). Closing or
// destroying the connection finalizes its statements; they then fail cleanly.
class CELLARIUM_API CSQLite3Statement
{
public:
    CSQLite3Statement();
    ~CSQLite3Statement();
    CSQLite3Statement(const CSQLite3Statement&) = delete;
    CSQLite3Statement& operator=(const CSQLite3Statement&) = delete;

    [[nodiscard]] bool IsPrepared() const;
    int GetParamCount() const;

    [[nodiscard]] bool BindInt(int index, int value);
    [[nodiscard]] bool BindInt64(int index, int64_t value);
    [[nodiscard]] bool BindDouble(int index, double value);
    [[nodiscard]] bool BindString(int index, const std::string& value); // 8-bit (UTF-8) text, copied
    [[nodiscard]] bool BindNull(int index);

    // Runs the statement to its end; rows it yields are dropped.
    [[nodiscard]] bool Execute();
    // Runs the statement and keeps every row it yields.
    [[nodiscard]] bool Execute(CSQLite3Recordset& recordset);
    // Makes the statement ready to run again; the bindings stay.
    [[nodiscard]] bool Reset();

private:
    friend class CSQLite3Conn;
    [[nodiscard]] bool checkBind(int rc, int index);
    void finalize();

    CSQLite3Conn* m_conn = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_sql;
};

class CELLARIUM_API CSQLite3Conn
{
public:
    CSQLite3Conn();
    ~CSQLite3Conn(); // closes the database
    CSQLite3Conn(const CSQLite3Conn&) = delete;
    CSQLite3Conn& operator=(const CSQLite3Conn&) = delete;

    // Opens (and creates when missing) the database file at the full 8-bit (UTF-8) path. Reports
    // nothing: a failure is logged and shows as failing statements; IsOpen() tells.
    void Open(const std::string& path);
    [[nodiscard]] bool Close();
    [[nodiscard]] bool IsOpen() const;

    // Runs one or more statements given as text. Only for fixed texts: no user values.
    [[nodiscard]] bool Execute(const std::string& sql);
    // Runs one statement given as text and keeps its rows.
    [[nodiscard]] bool Execute(const std::string& sql, CSQLite3Recordset& recordset);

    // Prepares one statement for binding. False (and the statement not prepared) on a syntax error
    // or without an open database.
    [[nodiscard]] bool Prepare(const std::string& sql, CSQLite3Statement& statement);

    [[nodiscard]] bool Begin();
    [[nodiscard]] bool Commit();
    [[nodiscard]] bool Rollback();

    // SQLite's result code and message of the last failure on this connection (0 and "" after a
    // success).
    int GetLastError() const;
    std::string GetLastErrorText() const;

private:
    friend class CSQLite3Statement;
    void setError(int code, const std::string& text, const std::string& sql);
    void clearError();

    void detachAll();

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::vector<CSQLite3Statement*> m_statements; // prepared on this connection, finalized by Close
    mutable std::recursive_mutex m_mutex;
    int m_lastError = 0;
    std::string m_lastErrorText;
};

} // namespace Cellarium
