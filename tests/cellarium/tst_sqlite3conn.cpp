/*
 * Tests Cellarium's SQLite wrapper against database files in a temporary folder that init() makes
 * fresh for each test. CSQLite3Conn opens a file and runs SQL text directly or prepares a
 * CSQLite3Statement with numbered parameters. Queries fill a CSQLite3Recordset, whose rows are
 * walked with First and Next and read by 0-based column index. The tests cover type conversion on
 * read, parameter binding, error reporting and logging through keelson::LogCapture, transactions,
 * and files that cannot be used.
 */
#include <QTest>

#include <QTemporaryDir>

#include "TestMain.h"
#include "cellarium/CellariumTestControl.h"
#include "cellarium/SQLite3Conn.h"
#include "keelson/LogTestControl.h"

using Cellarium::CSQLite3Conn;
using Cellarium::CSQLite3Recordset;
using Cellarium::CSQLite3Statement;

class TestSQLite3Conn : public QObject
{
    Q_OBJECT

private:
    // The path lies inside the current test's temporary folder, so init() must have set m_dir
    // first.
    std::string dbPath(const char* name = "t.db") const { return m_dir->filePath(name).toStdString(); }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        // Resetting the pointer deletes the previous test's folder along with its database before
        // a new one is made.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void recordsetWalksRowsAndConverts()
    {
        CSQLite3Conn conn;
        conn.Open(dbPath());
        QVERIFY(conn.IsOpen());
        // One Execute runs several statements. Column c is declared int, so by SQLite's type
        // affinity '17' is stored as the integer 17. The value 2.75 stays real because it cannot
        // become an integer without loss.
        QVERIFY(conn.Execute("create table T(a int, b varchar, c int);"
                             "insert into T values(1, 'one', 2.75);"
                             "insert into T values(2, NULL, '17');"));
        CSQLite3Recordset rs;
        QVERIFY(conn.Execute("select * from T order by a", rs));
        QCOMPARE(rs.GetColumnCount(), 3);
        // Column indexes start at 0, so index 1 is b.
        QCOMPARE(QString::fromStdString(rs.GetColumnName(1)), QString("b"));
        QVERIFY(rs.First());
        QCOMPARE(rs.GetInt(0), 1);
        QCOMPARE(rs.GetString(1), std::string("one"));
        QCOMPARE(rs.GetInt(2), 2); // a real read as int is truncated
        QCOMPARE(rs.GetDouble(2), 2.75);
        QVERIFY(rs.Next());
        // A NULL column is reported by IsNull and reads as an empty string.
        QVERIFY(rs.IsNull(1));
        QCOMPARE(rs.GetString(1), std::string());
        QCOMPARE(rs.GetInt(2), 17);
        QCOMPARE(rs.GetInt(7), 0); // outside the columns
        // After the last row, Next returns false and IsEof holds. A further Next stays false.
        QVERIFY(!rs.Next());
        QVERIFY(rs.IsEof());
        QCOMPARE(rs.GetInt(0), 0); // outside the rows
        QVERIFY(!rs.Next());

        // A query with no rows still succeeds, but First returns false at once.
        CSQLite3Recordset empty;
        QVERIFY(conn.Execute("select * from T where a > 5", empty));
        QVERIFY(!empty.First());
        QVERIFY(empty.IsEof());
    }

    // Texts that would break SQL if pasted into it: quotes, placeholder-like marks, a statement
    // end, non-ASCII UTF-8 and the empty text. Bound as parameters, each must come back byte for
    // byte.
    void boundParametersKeepTextsUnchanged_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("single quote") << QByteArray("O'Neil");
        QTest::newRow("double quote") << QByteArray("a\"b");
        QTest::newRow("placeholders") << QByteArray("%1%2 ?1 ?");
        QTest::newRow("statement end") << QByteArray("x'); drop table T; --");
        QTest::newRow("utf-8") << QString::fromUtf8("\xE6\xB0\xB4\xE5\x8D\xB0 caf\xC3\xA9").toUtf8();
        QTest::newRow("empty") << QByteArray();
    }

    void boundParametersKeepTextsUnchanged()
    {
        QFETCH(QByteArray, text);
        CSQLite3Conn conn;
        conn.Open(dbPath());
        QVERIFY(conn.Execute("create table T(id int primary key, s varchar, d int);"));
        CSQLite3Statement insert;
        // ?1 to ?3 are numbered parameters, and the Bind calls below address them by those
        // numbers.
        QVERIFY(conn.Prepare("insert into T(id, s, d) values(?1, ?2, ?3)", insert));
        QCOMPARE(insert.GetParamCount(), 3);
        QVERIFY(insert.BindInt(1, 7));
        QVERIFY(insert.BindString(2, text.toStdString()));
        // The column's integer affinity stores 50.0 as the integer 50, which the typeof query
        // confirms.
        QVERIFY(insert.BindDouble(3, 50.0));
        QVERIFY(insert.Execute());
        // The same statement runs again with new bindings; the key refuses a duplicate.
        QVERIFY(!insert.Execute());
        QVERIFY(conn.GetLastError() != 0);

        CSQLite3Recordset rs;
        QVERIFY(conn.Execute("select s, d, typeof(d) from T", rs));
        QVERIFY(rs.First());
        QCOMPARE(QByteArray::fromStdString(rs.GetString(0)), text);
        QCOMPARE(rs.GetInt(1), 50);
        QCOMPARE(rs.GetString(2), std::string("integer"));
        // The failed second run added nothing, so the table still holds one row.
        QCOMPARE(rs.GetRowCount(), 1);
    }

    void failuresAreReportedAndLogged()
    {
        keelson::LogCapture log;
        CSQLite3Conn conn;
        // Before Open, both Execute and Close fail.
        QVERIFY(!conn.Execute("select 1")); // not open
        QVERIFY(!conn.Close());
        conn.Open(dbPath());
        QVERIFY(!conn.Execute("selec nothing")); // syntax
        QVERIFY(conn.GetLastError() != 0);
        QVERIFY(!conn.GetLastErrorText().empty());
        CSQLite3Statement st;
        // Empty SQL prepares nothing, and every call on the unprepared statement fails.
        QVERIFY(!conn.Prepare("", st)); // nothing to run
        QVERIFY(!st.IsPrepared());
        QVERIFY(!st.Execute());
        QVERIFY(!st.BindInt(1, 1));
        QVERIFY(conn.Prepare("select ?1", st));
        // The statement has only ?1, so index 2 is out of range.
        QVERIFY(!st.BindInt(2, 1)); // no such parameter
        // At least one of these failures must have been logged at error level with the text
        // Cellarium.
        QVERIFY(log.contains(keelson::LogLevel::Error, "Cellarium"));

        // Closing finalizes what was prepared; the statement then fails cleanly.
        QVERIFY(conn.Close());
        QVERIFY(!conn.IsOpen());
        QVERIFY(!st.IsPrepared());
        QVERIFY(!st.Execute());
    }

    // Begin and Rollback discard the row 1, Begin and Commit keep the row 2, and a second Commit
    // fails because no transaction is open.
    void transactionCommitsOrRollsBack()
    {
        CSQLite3Conn conn;
        conn.Open(dbPath());
        QVERIFY(conn.Execute("create table T(a int);"));
        QVERIFY(conn.Begin());
        QVERIFY(conn.Execute("insert into T values(1);"));
        QVERIFY(conn.Rollback());
        QVERIFY(conn.Begin());
        QVERIFY(conn.Execute("insert into T values(2);"));
        QVERIFY(conn.Commit());
        QVERIFY(!conn.Commit()); // no transaction open
        CSQLite3Recordset rs;
        QVERIFY(conn.Execute("select a from T", rs));
        QCOMPARE(rs.GetRowCount(), 1);
        QVERIFY(rs.First());
        QCOMPARE(rs.GetInt(0), 2);
    }

    void unusableFilesFailWithoutCrash_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readOnly");
        // Rows: 4096 bytes of 'x'; the SQLite header text followed by 0xFF bytes; and a valid
        // database opened read-only.
        QTest::newRow("not a database") << QByteArray(4096, 'x') << false;
        QTest::newRow("damaged header")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\xff') << false;
        QTest::newRow("read-only") << QByteArray() << true;
    }

    void unusableFilesFailWithoutCrash()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readOnly);
        const std::string path = dbPath("bad.db");
        // The read-only row first builds a real database holding T with the value 5, through a
        // connection that goes out of scope before the file is reopened.
        if (readOnly) {
            CSQLite3Conn seed;
            seed.Open(path);
            QVERIFY(seed.Execute("create table T(a int); insert into T values(5);"));
        } else {
            QFile f(QString::fromStdString(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        keelson::LogCapture log;
        // The read-only switch is turned off right after Open, so it affects only this one
        // connection's opening.
        Cellarium::SetOpenReadOnlyForTest(readOnly);
        CSQLite3Conn conn;
        conn.Open(path);
        Cellarium::SetOpenReadOnlyForTest(false);
        // Creating a table fails in every row, whether the file is unusable or opened read-only.
        QVERIFY(!conn.Execute("create table if not exists U(a int);"));
        CSQLite3Recordset rs;
        if (readOnly) {
            QVERIFY(conn.Execute("select a from T", rs)); // reading still works
            QVERIFY(rs.First());
            QCOMPARE(rs.GetInt(0), 5);
        } else {
            QVERIFY(!conn.Execute("select * from T", rs));
        }
        // The logged error must name the file, bad.db.
        QVERIFY(log.contains(keelson::LogLevel::Error, "bad.db"));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestSQLite3Conn)
#include "tst_sqlite3conn.moc"
