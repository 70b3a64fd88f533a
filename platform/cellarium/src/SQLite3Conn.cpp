/*
 * Wraps the SQLite C interface in three cooperating objects that all serialize on the connection's
 * recursive mutex. A connection owns the sqlite3 handle and keeps a list of every statement
 * prepared on it; each statement points back at its connection. When the connection closes, it
 * finalizes every listed statement, so statement objects that outlive it simply report not
 * prepared. Executing a statement copies every row value into a record set with sqlite3_value_dup,
 * so the rows stay readable after the statement and connection are gone. Each failure goes through
 * setError, which stores SQLite's code and message and logs them; each success clears them.
 */
#include "cellarium/SQLite3Conn.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

#ifdef VISTRO_TEST_CONTROL
#include "cellarium/CellariumTestControl.h"
#endif
#include "keelson/Log.h"

namespace Cellarium {

namespace {
// Read only when Open runs, so changing it affects only databases opened afterwards.
std::atomic<bool> g_forceReadOnly{false};

// Statement texts in the log are cut; they carry no values, but they may be long.
std::string shortSql(const std::string& sql)
{
    // A 250-character text is logged as its first 200 characters plus "...".
    return sql.size() > 200 ? sql.substr(0, 200) + "..." : sql;
}
} // namespace

#ifdef VISTRO_TEST_CONTROL
void SetOpenReadOnlyForTest(bool readOnly)
{
    g_forceReadOnly = readOnly;
}
#endif

// ---------------------------------------------------------------- record set

CSQLite3Recordset::CSQLite3Recordset() = default;

CSQLite3Recordset::~CSQLite3Recordset()
{
    Clear();
}

// Each value was allocated by sqlite3_value_dup and must be freed one by one before the rows are
// dropped.
void CSQLite3Recordset::Clear()
{
    for (auto& row : m_rows) {
        for (sqlite3_value* v : row) {
            sqlite3_value_free(v);
        }
    }
    m_rows.clear();
    m_columns.clear();
    m_current = -1;
}

bool CSQLite3Recordset::First()
{
    m_current = m_rows.empty() ? -1 : 0;
    return m_current == 0;
}

bool CSQLite3Recordset::Next()
{
    if (m_current < 0) {
        return false;
    }
    // With 3 rows and the cursor on row 2, Next moves m_current to 3 and returns false; IsEof is
    // then true, and every later Next also returns false.
    if (m_current + 1 >= static_cast<int>(m_rows.size())) {
        m_current = static_cast<int>(m_rows.size());
        return false;
    }
    ++m_current;
    return true;
}

bool CSQLite3Recordset::IsEof() const
{
    return m_current < 0 || m_current >= static_cast<int>(m_rows.size());
}

int CSQLite3Recordset::GetRowCount() const
{
    return static_cast<int>(m_rows.size());
}

int CSQLite3Recordset::GetColumnCount() const
{
    return static_cast<int>(m_columns.size());
}

std::string CSQLite3Recordset::GetColumnName(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size())) {
        return std::string();
    }
    return m_columns[static_cast<size_t>(column)];
}

sqlite3_value* CSQLite3Recordset::value(int column) const
{
    // Null outside a row or outside the columns; each getter maps null to its default, and IsNull
    // reports true.
    if (IsEof() || column < 0) {
        return nullptr;
    }
    const auto& row = m_rows[static_cast<size_t>(m_current)];
    if (column >= static_cast<int>(row.size())) {
        return nullptr;
    }
    return row[static_cast<size_t>(column)];
}

int CSQLite3Recordset::GetInt(int column) const
{
    sqlite3_value* v = value(column);
    return v ? sqlite3_value_int(v) : 0;
}

int64_t CSQLite3Recordset::GetInt64(int column) const
{
    sqlite3_value* v = value(column);
    return v ? sqlite3_value_int64(v) : 0;
}

double CSQLite3Recordset::GetDouble(int column) const
{
    sqlite3_value* v = value(column);
    return v ? sqlite3_value_double(v) : 0.0;
}

std::string CSQLite3Recordset::GetString(int column) const
{
    sqlite3_value* v = value(column);
    if (!v) {
        return std::string();
    }
    const unsigned char* text = sqlite3_value_text(v);
    if (!text) {
        return std::string();
    }
    // Uses the byte count rather than the terminator, so text with embedded zero bytes is kept
    // whole.
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v)));
}

bool CSQLite3Recordset::IsNull(int column) const
{
    sqlite3_value* v = value(column);
    return !v || sqlite3_value_type(v) == SQLITE_NULL;
}

// ---------------------------------------------------------------- statement

CSQLite3Statement::CSQLite3Statement() = default;

CSQLite3Statement::~CSQLite3Statement()
{
    // The connection pointer is copied because finalize clears m_conn while the lock on that
    // connection's mutex is still held.
    if (m_conn) {
        CSQLite3Conn* conn = m_conn;
        std::lock_guard<std::recursive_mutex> lock(conn->m_mutex);
        finalize();
    }
}

void CSQLite3Statement::finalize()
{
    // Called with the connection's lock held.
    if (m_conn) {
        auto& list = m_conn->m_statements;
        // Removing itself from the list is what lets detachAll's loop end, because each finalize
        // shrinks the list by one.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_conn = nullptr;
}

bool CSQLite3Statement::IsPrepared() const
{
    return m_stmt != nullptr;
}

int CSQLite3Statement::GetParamCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

bool CSQLite3Statement::checkBind(int rc, int index)
{
    if (rc == SQLITE_OK) {
        return true;
    }
    if (m_conn) {
        // The message comes from the result code alone; for example, an index outside
        // 1..GetParamCount gives SQLite's range error.
        m_conn->setError(rc, "bind of parameter " + std::to_string(index) + ": " + sqlite3_errstr(rc), m_sql);
    }
    return false;
}

#define CELLARIUM_BIND(call)                                                                                 \
    if (!m_conn || !m_stmt) {                                                                                \
        KLOG_ERROR("Cellarium bind on a statement that is not prepared.");                                   \
        return false;                                                                                        \
    }                                                                                                        \
    std::lock_guard<std::recursive_mutex> lock(m_conn->m_mutex);                                             \
    return checkBind(call, index)

bool CSQLite3Statement::BindInt(int index, int value)
{
    CELLARIUM_BIND(sqlite3_bind_int(m_stmt, index, value));
}

bool CSQLite3Statement::BindInt64(int index, int64_t value)
{
    CELLARIUM_BIND(sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value)));
}

bool CSQLite3Statement::BindDouble(int index, double value)
{
    CELLARIUM_BIND(sqlite3_bind_double(m_stmt, index, value));
}

bool CSQLite3Statement::BindString(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may change or go away once
    // the call returns.
    CELLARIUM_BIND(
        sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

bool CSQLite3Statement::BindNull(int index)
{
    CELLARIUM_BIND(sqlite3_bind_null(m_stmt, index));
}

#undef CELLARIUM_BIND

bool CSQLite3Statement::Reset()
{
    if (!m_conn || !m_stmt) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_conn->m_mutex);
    return sqlite3_reset(m_stmt) == SQLITE_OK;
}

bool CSQLite3Statement::Execute()
{
    CSQLite3Recordset drop;
    return Execute(drop);
}

// The record set is cleared first, so any failure leaves it empty instead of holding rows from an
// earlier run.
bool CSQLite3Statement::Execute(CSQLite3Recordset& recordset)
{
    recordset.Clear();
    if (!m_conn || !m_stmt) {
        KLOG_ERROR("Cellarium execute on a statement that is not prepared.");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_conn->m_mutex);
    // A reset before stepping makes the statement start from its first row, even if an earlier run
    // stopped partway.
    sqlite3_reset(m_stmt);
    const int columns = sqlite3_column_count(m_stmt);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(m_stmt, c);
        recordset.m_columns.emplace_back(name ? name : "");
    }
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            sqlite3* db = sqlite3_db_handle(m_stmt);
            m_conn->setError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), m_sql);
            // Resets the statement and clears the rows already gathered, so a failed run leaves
            // neither a statement stuck in mid-step nor partial results.
            sqlite3_reset(m_stmt);
            recordset.Clear();
            return false;
        }
        std::vector<sqlite3_value*> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // Values read from a column become invalid at the next step or reset, so each one is
            // duplicated into memory the record set owns.
            row.push_back(sqlite3_value_dup(sqlite3_column_value(m_stmt, c)));
        }
        recordset.m_rows.push_back(std::move(row));
    }
    // A reset after the last row leaves the statement ready for the next Execute, with its
    // bindings kept.
    sqlite3_reset(m_stmt);
    m_conn->clearError();
    return true;
}

// ---------------------------------------------------------------- connection

CSQLite3Conn::CSQLite3Conn() = default;

CSQLite3Conn::~CSQLite3Conn()
{
    if (m_db && !Close()) {
        KLOG_ERROR("Cellarium could not close database %s: %s", m_path.c_str(), m_lastErrorText.c_str());
    }
}

void CSQLite3Conn::Open(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Opening again first closes any open database, which also finalizes all statements prepared
    // on it.
    if (m_db && !Close()) {
        KLOG_ERROR("Cellarium could not close database %s: %s", m_path.c_str(), m_lastErrorText.c_str());
    }
    m_path = path;
    const int flags = g_forceReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = nullptr;
    // FULLMUTEX opens the handle in SQLite's serialized mode, in addition to the wrapper's own
    // lock.
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        setError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), std::string());
        KLOG_ERROR("Cellarium cannot open database %s: %s", path.c_str(), m_lastErrorText.c_str());
        // The handle is closed even on failure, because sqlite3_open_v2 may return one holding the
        // error, and closing a null handle does nothing.
        sqlite3_close(db);
        return;
    }
    // With extended codes on, GetLastError can report a refined code such as a specific kind of
    // busy or I/O error, not only the primary one.
    sqlite3_extended_result_codes(db, 1);
    // Another process (a second copy of the program) may hold the file for a moment.
    sqlite3_busy_timeout(db, 2000);
    m_db = db;
    clearError();
    if (sqlite3_db_readonly(db, "main") == 1) {
        KLOG_WARN("Cellarium opened database %s read-only.", path.c_str());
    }
}

void CSQLite3Conn::detachAll()
{
    // Each finalize removes the last entry, so the loop ends once every statement is detached.
    while (!m_statements.empty()) {
        m_statements.back()->finalize();
    }
}

bool CSQLite3Conn::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db) {
        return false;
    }
    detachAll();
    // Statements are finalized first, because sqlite3_close refuses to close while prepared
    // statements remain; if it still fails, m_db stays set and Close can be tried again.
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        setError(rc, sqlite3_errmsg(m_db), std::string());
        return false;
    }
    m_db = nullptr;
    clearError();
    return true;
}

bool CSQLite3Conn::IsOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_db != nullptr;
}

bool CSQLite3Conn::Execute(const std::string& sql)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db) {
        setError(SQLITE_MISUSE, "database not open", sql);
        return false;
    }
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text in turn; any error message it returns is
    // allocated by SQLite and freed right after use.
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        setError(rc, message ? message : sqlite3_errmsg(m_db), sql);
        sqlite3_free(message);
        return false;
    }
    clearError();
    return true;
}

bool CSQLite3Conn::Execute(const std::string& sql, CSQLite3Recordset& recordset)
{
    // The mutex is recursive, so Prepare and the statement's Execute can lock it again on the same
    // thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    recordset.Clear();
    // The local statement is finalized by its destructor on return; by then its rows have already
    // been copied into the record set.
    CSQLite3Statement statement;
    if (!Prepare(sql, statement)) {
        return false;
    }
    return statement.Execute(recordset);
}

bool CSQLite3Conn::Prepare(const std::string& sql, CSQLite3Statement& statement)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A statement prepared earlier, possibly on another connection, is first finalized under its
    // own connection's lock.
    if (statement.m_conn) {
        std::lock_guard<std::recursive_mutex> other(statement.m_conn->m_mutex);
        statement.finalize();
    }
    if (!m_db) {
        setError(SQLITE_MISUSE, "database not open", sql);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Only the first statement in the text is prepared; anything after it, reported through tail,
    // is never run.
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    // Text that is empty or holds only comments prepares successfully but yields no statement, so
    // it is recorded as a misuse error.
    if (rc != SQLITE_OK || !stmt) {
        // An empty text prepares to nothing: there is no statement to run.
        setError(rc != SQLITE_OK ? rc : SQLITE_MISUSE,
                 rc != SQLITE_OK ? sqlite3_errmsg(m_db) : "empty statement", sql);
        sqlite3_finalize(stmt);
        return false;
    }
    statement.m_conn = this;
    statement.m_stmt = stmt;
    statement.m_sql = sql;
    // Registration is what lets Close and Open finalize this statement later.
    m_statements.push_back(&statement);
    clearError();
    return true;
}

bool CSQLite3Conn::Begin()
{
    // Transaction control goes through Execute, so a failure is recorded and logged like any other
    // statement.
    return Execute("BEGIN TRANSACTION;");
}

bool CSQLite3Conn::Commit()
{
    return Execute("COMMIT TRANSACTION;");
}

bool CSQLite3Conn::Rollback()
{
    return Execute("ROLLBACK TRANSACTION;");
}

int CSQLite3Conn::GetLastError() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastError;
}

std::string CSQLite3Conn::GetLastErrorText() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastErrorText;
}

void CSQLite3Conn::setError(int code, const std::string& text, const std::string& sql)
{
    m_lastError = code;
    m_lastErrorText = text;
    // Failures without statement text, such as open and close errors, are logged without the
    // bracketed statement.
    if (sql.empty()) {
        KLOG_ERROR("Cellarium error %d on %s: %s", code, m_path.c_str(), text.c_str());
    } else {
        KLOG_ERROR("Cellarium error %d on %s: %s [%s]", code, m_path.c_str(), text.c_str(),
                   shortSql(sql).c_str());
    }
}

void CSQLite3Conn::clearError()
{
    m_lastError = 0;
    m_lastErrorText.clear();
}

} // namespace Cellarium
