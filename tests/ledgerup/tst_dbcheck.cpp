// Start-up database check: created from seeds, brought up to date with a backup, faults reported.
#include <QTest>

#include <sqlite3.h>

#include "TestMain.h"
#include "ledgerup/DBCheckImplHelper.h"

namespace {

// Opens the file (SQLite creates it if absent) and executes each statement in turn. Once one
// fails, the && skips the rest and the result is false. On an open failure the handle is still
// closed, since sqlite3_open may return one even then.
bool run(const QString& file, const QStringList& statements)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    for (const QString& s : statements) {
        ok = ok && sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

// First column of every row, joined with ',' (or the error).
QString query(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    // Opened read-only, so reading a database cannot change the bytes the tests compare.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    // On a prepare error the message becomes the result, so a failing QCOMPARE shows why.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        out << QString("error: ") + sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out.join(',');
}

// A missing or unreadable file yields empty bytes.
QByteArray bytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDbCheck : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. It makes a fresh temp directory with a maintain folder holding the
    // seed System.db.benchmark, and points the seed, database and backup paths into it for the one
    // database name System. The seed has a Config table whose value column defaults to 'on', a
    // Users table with an index, one row in each, and user_version 2.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(m_dir->filePath("maintain")));
        m_params = DBCheckImplHelperParams();
        m_params.strSeedPath = (m_dir->path() + "/maintain/").toStdString();
        m_params.strDBPath = (m_dir->path() + "/").toStdString();
        m_params.strBackupPath = (m_dir->path() + "/DBBackup/").toStdString();
        m_params.vecDBNames.push_back("System");
        m_seed = m_dir->filePath("maintain/System.db.benchmark");
        m_db = m_dir->filePath("System.db");
        QVERIFY(run(m_seed, {"CREATE TABLE Config(id INTEGER PRIMARY KEY, key TEXT, value TEXT DEFAULT 'on')",
                             "INSERT INTO Config(key) VALUES ('seeded')", "CREATE TABLE Users(name TEXT)",
                             "INSERT INTO Users VALUES ('admin')", "CREATE INDEX UsersByName ON Users(name)",
                             "PRAGMA user_version = 2"}));
    }

    void freshDatabaseFromSeed()
    {
        std::string error;
        QVERIFY(CDBCheckImplHelper().checkAndUpdateDB(error, m_params));
        QVERIFY(error.empty());
        QCOMPARE(query(m_db, "SELECT key || '=' || value FROM Config"), QString("seeded=on"));
        QCOMPARE(query(m_db, "PRAGMA user_version"), QString("2"));
        // With no existing database there is nothing to back up, so the backup folder is absent or
        // empty.
        QVERIFY(!QDir(m_dir->filePath("DBBackup")).exists() || QDir(m_dir->filePath("DBBackup")).isEmpty());
        // The new database is a byte-for-byte copy of the seed.
        QCOMPARE(bytes(m_seed), bytes(m_db));
    }

    void existingDatabaseKeptAndBackedUp()
    {
        // The user's database is at version 1 and has a Config table that lacks the value column.
        QVERIFY(run(m_db, {"CREATE TABLE Config(id INTEGER PRIMARY KEY, key TEXT)",
                           "INSERT INTO Config(key) VALUES ('mine')", "PRAGMA user_version = 1"}));
        const QByteArray before = bytes(m_db);
        std::string error;
        QVERIFY2(CDBCheckImplHelper().checkAndUpdateDB(error, m_params), error.c_str());
        // The user's rows stay; the missing column, table, rows, index and version come from the seed.
        QCOMPARE(query(m_db, "SELECT key || '=' || value FROM Config"), QString("mine=on"));
        QCOMPARE(query(m_db, "SELECT name FROM Users"), QString("admin"));
        QCOMPARE(query(m_db, "SELECT name FROM sqlite_master WHERE type='index'"), QString("UsersByName"));
        QCOMPARE(query(m_db, "PRAGMA user_version"), QString("2"));
        const QFileInfoList backups = QDir(m_dir->filePath("DBBackup")).entryInfoList(QDir::Files);
        QCOMPARE(backups.size(), 1);
        QVERIFY(backups[0].fileName().startsWith("System.db."));
        // The backup holds the database exactly as it was before the update.
        QCOMPARE(bytes(backups[0].filePath()), before);

        // Up to date now: a second check changes nothing and backs nothing up.
        const QByteArray updated = bytes(m_db);
        QVERIFY(CDBCheckImplHelper().checkAndUpdateDB(error, m_params));
        QCOMPARE(bytes(m_db), updated);
        QCOMPARE(QDir(m_dir->filePath("DBBackup")).entryList(QDir::Files).size(), 1);
    }

    void faultsAreReported_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("corrupt seed") << "seed"
                                      << "is corrupt";
        QTest::newRow("no seed") << "noseed"
                                 << "no seed for database System";
        QTest::newRow("name with a path") << "name"
                                          << "invalid database name";
        QTest::newRow("seed column that cannot be added") << "pk"
                                                          << "cannot be added";
    }
    // Each row sets up one fault before the check. The check must then fail, name the fault in
    // error, and leave the user's database byte-for-byte unchanged. For "pk", the seed and the
    // database each gain a table the other lacks, and the seed's Config gets an id INTEGER NOT
    // NULL column.
    void faultsAreReported()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QVERIFY(run(m_db, {"CREATE TABLE Config(key TEXT)", "INSERT INTO Config VALUES ('mine')"}));
        if (fault == "seed") {
            QFile f(m_seed);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 4096 bytes of 'x' do not form an SQLite file.
            f.write(QByteArray(4096, 'x'));
        } else if (fault == "noseed") {
            QVERIFY(QFile::remove(m_seed));
        } else if (fault == "name") {
            m_params.vecDBNames = {"../System"};
        } else if (fault == "pk") {
            QVERIFY(run(m_seed, {"CREATE TABLE Extra(a TEXT)"}));
            QVERIFY(run(m_db, {"CREATE TABLE Extra2(b TEXT)"}));
            QVERIFY(run(m_seed, {"DROP TABLE Config", "CREATE TABLE Config(key TEXT, id INTEGER NOT NULL)"}));
        }
        const QByteArray before = bytes(m_db);
        std::string error;
        QVERIFY(!CDBCheckImplHelper().checkAndUpdateDB(error, m_params));
        QVERIFY2(QString::fromStdString(error).contains(message), error.c_str());
        QCOMPARE(bytes(m_db), before); // left as it was
        QCOMPARE(query(m_db, "SELECT key FROM Config"), QString("mine"));
    }

    // A database file that is not SQLite (8192 bytes of 'z') is expected to be copied to the
    // backup folder and replaced by the seed.
    void damagedDatabaseReplacedAndKept()
    {
        {
            QFile f(m_db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'z'));
        }
        std::string error;
        QVERIFY(CDBCheckImplHelper().checkAndUpdateDB(error, m_params));
        QCOMPARE(query(m_db, "SELECT key FROM Config"), QString("seeded"));
        const QFileInfoList backups = QDir(m_dir->filePath("DBBackup")).entryInfoList(QDir::Files);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(bytes(backups[0].filePath()), QByteArray(8192, 'z'));
    }

    void seedWithoutDbInItsName()
    {
        // With the seed renamed to maintain/System.benchmark, the database is expected under the
        // plain name System, with no .db suffix.
        QVERIFY(QFile::rename(m_seed, m_dir->filePath("maintain/System.benchmark")));
        std::string error;
        QVERIFY(CDBCheckImplHelper().checkAndUpdateDB(error, m_params));
        QCOMPARE(query(m_dir->filePath("System"), "SELECT key FROM Config"), QString("seeded"));
    }

private:
    // Reset in init for each test. QTemporaryDir removes its directory and files when destroyed.
    QScopedPointer<QTemporaryDir> m_dir;
    DBCheckImplHelperParams m_params;
    QString m_seed;
    QString m_db;
};

VISTRO_TEST_GUILESS_MAIN(TestDbCheck)
#include "tst_dbcheck.moc"
