/*
 * Checks each named database against its seed file: checkAndUpdateDB runs checkOne per name.
 * checkOne finds the seed and proves it sound. It then copies the seed over a missing database,
 * backs up and replaces a database that fails its check, or hands a sound one to updateFromSeed.
 * updateFromSeed attaches the seed to the database's connection, compares both schemas into a list
 * of SQL steps and, only when something changes, backs the file up and runs all steps in one
 * transaction.
 */
#include "ledgerup/DBCheckImplHelper.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "keelson/Log.h"
#include "keelson/TimeUtil.h"

namespace fs = std::filesystem;

namespace ledgerup {

namespace {

// Removed from the seed's file name to get the database's: "System.db.benchmark" gives
// "System.db".
const std::string kSeedSuffix = ".benchmark";

struct DbCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Wraps a name in double quotes and doubles each quote inside it, so a"b becomes "a""b"; every
// schema, table and column name spliced into SQL passes through here.
std::string quoteId(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Opens without SQLITE_OPEN_CREATE, so a missing file fails instead of becoming an empty database.
// The handle is kept even on failure because SQLite may return one that still needs closing.
bool openDb(const fs::path& file, bool readOnly, DbPtr& db, std::string& error)
{
    sqlite3* raw = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    db.reset(raw);
    if (rc != SQLITE_OK) {
        error = "cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        return false;
    }
    // Waits up to 2000 ms for a lock held by another connection before a statement gives
    // SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 2000);
    return true;
}

bool prepare(sqlite3* db, const std::string& sql, StmtPtr& stmt, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    stmt.reset(raw);
    return true;
}

bool exec(sqlite3* db, const std::string& sql, std::string& error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : sqlite3_errmsg(db);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool intPragma(sqlite3* db, const std::string& sql, int& value, std::string& error)
{
    StmtPtr stmt;
    if (!prepare(db, sql, stmt, error)) {
        return false;
    }
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        error = sqlite3_errmsg(db);
        return false;
    }
    value = sqlite3_column_int(stmt.get(), 0);
    return true;
}

// PRAGMA quick_check answers "ok" for a sound database.
bool isSound(sqlite3* db, std::string& error)
{
    StmtPtr stmt;
    if (!prepare(db, "PRAGMA quick_check", stmt, error)) {
        return false;
    }
    // Only the first row is read: a damaged database answers with problem rows instead of "ok",
    // and the first of them, cut to 256 characters, becomes the error.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
    const std::string answer = text ? reinterpret_cast<const char*>(text) : "";
    if (answer != "ok") {
        error = answer.substr(0, 256);
        return false;
    }
    return true;
}

// One row of sqlite_master: the object's type (table, index, view, trigger), name, owning table
// and CREATE statement.
struct SchemaObject
{
    std::string type;
    std::string name;
    std::string table;
    std::string sql;
};

struct Column
{
    std::string name;
    std::string type;
    bool notNull = false;
    bool hasDefault = false;
    std::string defaultSql;
    bool primaryKey = false;
};

// Appends to objects. The LIKE escape makes the underscore literal, so only names starting with
// sqlite_ are left out. Tables come first, then indexes, views and triggers, each in creation
// order, so replaying missing objects creates a table before anything built on it.
bool readSchema(sqlite3* db, const std::string& schema, std::vector<SchemaObject>& objects,
                std::string& error)
{
    StmtPtr stmt;
    if (!prepare(
            db,
            "SELECT type, name, tbl_name, sql FROM " + quoteId(schema) +
                ".sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND sql IS NOT NULL "
                "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, "
                "rowid",
            stmt, error)) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        SchemaObject o;
        for (int i = 0; i < 4; ++i) {
            const unsigned char* t = sqlite3_column_text(stmt.get(), i);
            const std::string v = t ? reinterpret_cast<const char*>(t) : "";
            (i == 0 ? o.type : i == 1 ? o.name : i == 2 ? o.table : o.sql) = v;
        }
        objects.push_back(o);
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

bool readColumns(sqlite3* db, const std::string& schema, const std::string& table,
                 std::vector<Column>& columns, std::string& error)
{
    StmtPtr stmt;
    if (!prepare(db, "PRAGMA " + quoteId(schema) + ".table_info(" + quoteId(table) + ")", stmt, error)) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        Column c;
        auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(stmt.get(), i);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        c.name = text(1);
        c.type = text(2);
        c.notNull = sqlite3_column_int(stmt.get(), 3) != 0;
        // A SQL NULL in dflt_value means no default at all, which differs from a default of an
        // empty string.
        c.hasDefault = sqlite3_column_type(stmt.get(), 4) != SQLITE_NULL;
        c.defaultSql = text(4);
        c.primaryKey = sqlite3_column_int(stmt.get(), 5) != 0;
        columns.push_back(c);
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Copies a file through a temporary name, so that the target is either whole or absent.
bool copyWhole(const fs::path& from, const fs::path& to, std::string& error)
{
    std::error_code ec;
    // The temporary file lies beside the target, e.g. System.db.tmp, so the rename stays in one
    // folder; a leftover from a failed copy is removed first.
    const fs::path temp = to.string() + ".tmp";
    fs::remove(temp, ec);
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        error = "cannot copy " + from.string() + " to " + temp.string() + ": " + ec.message();
        return false;
    }
    // rename replaces an existing target; on failure the temporary copy is removed and the target
    // is left as it was.
    fs::rename(temp, to, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = "cannot create " + to.string();
        return false;
    }
    return true;
}

// Names a backup after the file and the current time. While that name exists, suffixes -1 to -999
// are tried; after -999 that name is returned even if taken, and copyWhole then replaces it.
fs::path backupName(const fs::path& backupDir, const std::string& file)
{
    const std::string stamp = keelson::TimeUtil::TimeT2StrShortDatetime(keelson::TimeUtil::Now());
    fs::path candidate = backupDir / (file + "." + stamp + ".bak");
    for (int i = 1; fs::exists(candidate) && i < 1000; ++i) {
        candidate = backupDir / (file + "." + stamp + "-" + std::to_string(i) + ".bak");
    }
    return candidate;
}

bool backup(const fs::path& db, const fs::path& backupDir, std::string& error)
{
    std::error_code ec;
    fs::create_directories(backupDir, ec);
    // The create_directories result is not checked; whether the folder is there afterwards
    // decides, so an existing folder passes.
    if (!fs::is_directory(backupDir)) {
        error = "cannot create the backup folder " + backupDir.string();
        return false;
    }
    const fs::path target = backupName(backupDir, db.filename().string());
    if (!copyWhole(db, target, error)) {
        error = "backup failed: " + error;
        return false;
    }
    KLOG_INFO("Database %s backed up to %s", db.c_str(), target.c_str());
    return true;
}

// The seed is attached under the schema name "seed"; its path is bound, never spliced into SQL.
bool attachSeed(sqlite3* db, const fs::path& seedFile, std::string& error)
{
    StmtPtr attach;
    if (!prepare(db, "ATTACH DATABASE ?1 AS seed", attach, error)) {
        return false;
    }
    sqlite3_bind_text(attach.get(), 1, seedFile.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(attach.get()) != SQLITE_DONE) {
        error = std::string("cannot read the seed: ") + sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Keeps a database name to one plain file name, so it cannot reach outside the seed or database
// folder.
bool validName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Brings one existing, sound database up to date from its seed.
bool updateFromSeed(const fs::path& dbFile, const fs::path& seedFile, const fs::path& backupDir,
                    std::string& error)
{
    DbPtr db;
    if (!openDb(dbFile, false, db, error)) {
        return false;
    }
    if (!attachSeed(db.get(), seedFile, error)) {
        return false;
    }

    std::vector<SchemaObject> seedObjects, mainObjects;
    int seedVersion = 0, mainVersion = 0;
    if (!readSchema(db.get(), "seed", seedObjects, error) ||
        !readSchema(db.get(), "main", mainObjects, error) ||
        !intPragma(db.get(), "PRAGMA seed.user_version", seedVersion, error) ||
        !intPragma(db.get(), "PRAGMA main.user_version", mainVersion, error)) {
        return false;
    }
    // Keyed by type and name, so an object whose name exists in main under another type still
    // counts as missing.
    std::set<std::string> present;
    for (const SchemaObject& o : mainObjects) {
        present.insert(o.type + ":" + o.name);
    }

    std::vector<std::string> steps;
    for (const SchemaObject& o : seedObjects) {
        if (present.count(o.type + ":" + o.name)) {
            // An existing index, view or trigger is kept as it is, even when the seed's statement
            // differs; only tables are compared further, column by column.
            if (o.type != "table") {
                continue;
            }
            std::vector<Column> seedCols, mainCols;
            if (!readColumns(db.get(), "seed", o.name, seedCols, error) ||
                !readColumns(db.get(), "main", o.name, mainCols, error)) {
                return false;
            }
            std::set<std::string> have;
            for (const Column& c : mainCols) {
                have.insert(c.name);
            }
            for (const Column& c : seedCols) {
                if (have.count(c.name)) {
                    continue;
                }
                // SQLite cannot ADD COLUMN a primary key, nor a NOT NULL column without a default;
                // such a column fails the update before anything is written, so the database stays
                // untouched.
                if (c.primaryKey || (c.notNull && !c.hasDefault)) {
                    error =
                        "column " + c.name + " of table " + o.name + " cannot be added to an existing table";
                    return false;
                }
                // E.g. a seed column note TEXT NOT NULL DEFAULT '' in table Log gives ALTER TABLE
                // main."Log" ADD COLUMN "note" TEXT NOT NULL DEFAULT ''. Columns that only main
                // has are kept.
                std::string step =
                    "ALTER TABLE main." + quoteId(o.name) + " ADD COLUMN " + quoteId(c.name) + " " + c.type;
                if (c.notNull) {
                    step += " NOT NULL";
                }
                if (c.hasDefault) {
                    step += " DEFAULT " + c.defaultSql;
                }
                steps.push_back(step);
            }
            continue;
        }
        // The statement comes from the seed, which ships with the program.
        steps.push_back(o.sql);
        if (o.type == "table") {
            // A new table takes all of the seed's rows; SELECT * lines up column for column
            // because the table was just created from the seed's own statement.
            steps.push_back("INSERT INTO main." + quoteId(o.name) + " SELECT * FROM seed." + quoteId(o.name));
        }
    }
    // user_version is only ever raised: a database newer than its seed keeps its own.
    const bool newVersion = seedVersion > mainVersion;
    // Nothing to change: no backup is made, and a failed DETACH is ignored.
    if (steps.empty() && !newVersion) {
        exec(db.get(), "DETACH DATABASE seed", error);
        error.clear();
        return true;
    }

    // Nothing has been written yet, so the file copied now is the database as it was.
    if (!backup(dbFile, backupDir, error)) {
        return false;
    }
    // IMMEDIATE takes the write lock before the first step, so a busy database fails here, after
    // the busy timeout, rather than part-way through the steps.
    if (!exec(db.get(), "BEGIN IMMEDIATE", error)) {
        return false;
    }
    for (const std::string& step : steps) {
        std::string stepError;
        // The first failing step rolls back every earlier one, so the database is left as it was
        // when it was backed up.
        if (!exec(db.get(), step, stepError)) {
            std::string ignored;
            exec(db.get(), "ROLLBACK", ignored);
            error = "update failed (" + stepError + ")";
            return false;
        }
    }
    // The new version is written inside the same transaction, so it commits only together with the
    // schema changes.
    if (newVersion && !exec(db.get(), "PRAGMA main.user_version = " + std::to_string(seedVersion), error)) {
        std::string ignored;
        exec(db.get(), "ROLLBACK", ignored);
        return false;
    }
    if (!exec(db.get(), "COMMIT", error)) {
        std::string ignored;
        exec(db.get(), "ROLLBACK", ignored);
        return false;
    }
    std::string ignored;
    exec(db.get(), "DETACH DATABASE seed", ignored);
    KLOG_INFO("Database %s brought up to date (%zu changes, version %d)", dbFile.c_str(), steps.size(),
              std::max(seedVersion, mainVersion));
    return true;
}

// The checks run so that the database is touched last: the name, then the seed is found and proved
// sound, then the database folder must exist; only after that is the database created, replaced or
// updated.
bool checkOne(const std::string& name, const DBCheckImplHelperParams& params, std::string& error)
{
    if (!validName(name)) {
        error = "invalid database name \"" + name.substr(0, 64) + "\"";
        return false;
    }
    const fs::path seedDir(params.strSeedPath);
    const fs::path dbDir(params.strDBPath);
    const fs::path backupDir(params.strBackupPath);

    fs::path seedFile;
    // ".db.benchmark" wins: for System, System.db.benchmark gives the database System.db, and only
    // without it does System.benchmark give System.
    for (const std::string& candidate : {name + ".db" + kSeedSuffix, name + kSeedSuffix}) {
        if (fs::is_regular_file(seedDir / candidate)) {
            seedFile = seedDir / candidate;
            break;
        }
    }
    if (seedFile.empty()) {
        error = "no seed for database " + name + " in " + seedDir.string();
        return false;
    }
    std::string fileName = seedFile.filename().string();
    fileName.resize(fileName.size() - kSeedSuffix.size());
    const fs::path dbFile = dbDir / fileName;

    {
        DbPtr seed;
        std::string why;
        // The seed is opened read-only and proved sound before the database is touched; its scope
        // closes it again before it is copied or attached.
        if (!openDb(seedFile, true, seed, why) || !isSound(seed.get(), why)) {
            error = "seed " + seedFile.string() + " is corrupt: " + why;
            return false;
        }
    }

    std::error_code ec;
    if (!fs::is_directory(dbDir)) {
        error = "database folder " + dbDir.string() + " does not exist";
        return false;
    }
    // A missing database becomes a whole copy of the seed; there is nothing to lose, so no backup
    // is made.
    if (!fs::exists(dbFile, ec)) {
        if (!copyWhole(seedFile, dbFile, error)) {
            return false;
        }
        KLOG_INFO("Database %s created from %s", dbFile.c_str(), seedFile.c_str());
        return true;
    }

    {
        DbPtr db;
        std::string why;
        // A database that cannot even be opened read-only counts as damaged, like one that fails
        // quick_check; reset closes it before it is backed up and overwritten.
        if (!openDb(dbFile, true, db, why) || !isSound(db.get(), why)) {
            db.reset();
            // Unreadable: keep the damaged file in the backup folder and start again from the seed.
            if (!backup(dbFile, backupDir, error)) {
                return false;
            }
            if (!copyWhole(seedFile, dbFile, error)) {
                return false;
            }
            KLOG_WARN("Database %s was damaged (%s); recreated from its seed, the old file is in %s",
                      dbFile.c_str(), why.c_str(), backupDir.c_str());
            return true;
        }
    }
    if (!updateFromSeed(dbFile, seedFile, backupDir, error)) {
        error = "database " + dbFile.string() + ": " + error;
        return false;
    }
    return true;
}

} // namespace

// Every name is checked even after one fails. Each failure is logged and appended to error,
// separated by "; ". A name listed twice is checked twice.
bool CDBCheckImplHelper::checkAndUpdateDB(std::string& error, const DBCheckImplHelperParams& params) const
{
    error.clear();
    if (params.vecDBNames.empty()) {
        error = "no database named";
        return false;
    }
    bool ok = true;
    for (const std::string& name : params.vecDBNames) {
        std::string one;
        if (!checkOne(name, params, one)) {
            KLOG_ERROR("Database check of %s failed: %s", name.c_str(), one.c_str());
            error += (error.empty() ? "" : "; ") + one;
            ok = false;
        }
    }
    return ok;
}

} // namespace ledgerup
