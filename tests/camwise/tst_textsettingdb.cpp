/*
 * Exercises TextSettingDb, the SQLite store for text-overlay rows and five beauty tables addressed
 * by a table code from 0 to 4. init points the data path at a new QTemporaryDir before any
 * TextSettingDb is built, and cleanup resets the path and deletes the folder, so every test starts
 * with no database file. RawDb opens a second connection to the same file. The tests use it to
 * read stored counts and column types, and to plant values the class itself would not write. The
 * cases cover creation, round trips of awkward text, duplicate keys, table codes, whole-number
 * levels, a closed or unopenable database and a corrupt or read-only file.
 */
#include <QTest>

#include <QTemporaryDir>
#include <memory>

#include "TestMain.h"
#include "cellarium/CellariumTestControl.h"
#include "cellarium/SQLite3Conn.h"
#include "keelson/LogTestControl.h"
#include "quillet/QuilletTestControl.h"
#include "settings/TextSettingDb.h"

using camwise::BeautySettingInfo;
using camwise::TextSettingDb;
using camwise::TextSettingInfo;

// Registers std::string with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(std::string)

namespace {

// A side connection to the same file, to look at what was stored.
class RawDb
{
public:
    // Each RawDb is built at the point of use, so it sees whatever TextSettingDb has already
    // written to the file.
    explicit RawDb(const QString& path) { m_conn.Open(path.toStdString()); }
    bool exec(const char* sql) { return m_conn.Execute(sql); }
    // Returns the columns of the first result row as strings. A failed statement or an empty
    // result gives an empty list, so a comparison against an expected list fails visibly instead
    // of crashing.
    QStringList row(const QString& sql)
    {
        Cellarium::CSQLite3Recordset rs;
        QStringList out;
        if (m_conn.Execute(sql.toStdString(), rs) && rs.First()) {
            for (int c = 0; c < rs.GetColumnCount(); ++c) {
                out << QString::fromStdString(rs.GetString(c));
            }
        }
        return out;
    }

private:
    Cellarium::CSQLite3Conn m_conn;
};

} // namespace

class TestTextSettingDb : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // The file name TextSettingDb is expected to create inside the data path that init sets.
    QString dbFile() const { return m_dir->filePath("TextSetting.db"); }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // This must happen before any TextSettingDb is constructed, because the database file is
        // expected under this folder.
        quillet::SetDataPathForTest(m_dir->path());
    }

    void cleanup()
    {
        // The data path is cleared before the folder is deleted, so no later test finds it
        // pointing at a removed folder.
        quillet::SetDataPathForTest(QString());
        delete m_dir;
        m_dir = nullptr;
    }

    void freshDatabaseHasEmptyTables()
    {
        TextSettingDb db;
        QVERIFY(db.isOpen());
        QVERIFY(QFile::exists(dbFile()));
        // Counts how many of the six expected table names exist; "6" means every table was
        // created.
        QCOMPARE(RawDb(dbFile()).row("select count(*) from sqlite_master where type = 'table' and name in "
                                     "('TextSettingTable','BeautyTable','BeautifulTypeTable','FilterTable',"
                                     "'MakeupTable','BeautyEnableTable')"),
                 QStringList{"6"});
        QVector<TextSettingInfo> rows;
        QVERIFY(db.selectTextSetting(rows));
        QVERIFY(rows.isEmpty());
        // Codes 0 to 4 each select one beauty table. The list starts with two entries, and the
        // empty result shows that a beauty select replaces the list's contents, unlike the text
        // select, which appends.
        for (int table = 0; table <= 4; ++table) {
            QVector<BeautySettingInfo> list(2);
            QVERIFY(db.selectBeautySetting(list, table));
            QVERIFY(list.isEmpty());
        }
        // A second object over the existing file keeps it as it is.
        TextSettingDb again;
        // Reading through a second object, after the first one created the tables, shows the
        // existing file is opened and used as it is.
        QVERIFY(again.selectTextSetting(rows));
    }

    void textRowsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("single quote") << QString("O'Neil");
        QTest::newRow("double quote") << QString("a\"b");
        // Placeholders of the QString::arg kind must come back unchanged and not be substituted.
        QTest::newRow("arg placeholders") << QString("%1%2");
        // Text shaped like an SQL statement. If it were spliced into the SQL, the stored text
        // would differ or the table would be gone, and the text comparison and the row count below
        // would catch either.
        QTest::newRow("statement inside") << QString("x' where ID = 2; drop table TextSettingTable; --");
        QTest::newRow("non-ascii") << QString::fromUtf8("\xE6\xB0\xB4\xE5\x8D\xB0 \xD0\x96");
        QTest::newRow("empty") << QString();
    }

    void textRowsRoundTrip()
    {
        QFETCH(QString, text);
        TextSettingDb db;
        // Four rows with IDs 1 to 4 and default values. The update then targets ID 2 in the
        // middle, so a neighbouring row can be checked as untouched.
        for (int id = 1; id <= 4; ++id) {
            TextSettingInfo info;
            info.ID = id;
            QVERIFY(db.insertTextSetting(info));
        }
        TextSettingInfo changed;
        changed.ID = 2;
        changed.WaterMask = true;
        changed.TextOverLay = false;
        changed.Text = text;
        QVERIFY(db.updateTextSetting(changed));

        // An existing key is refused and the row keeps its values.
        TextSettingInfo duplicate;
        duplicate.ID = 2;
        duplicate.Text = "other";
        QVERIFY(!db.insertTextSetting(duplicate));

        QVector<TextSettingInfo> rows(1); // selecting appends
        QVERIFY(db.selectTextSetting(rows));
        QCOMPARE(rows.size(), 5);
        // The vector already held one entry before the select, so IDs 1 to 4 land at indexes 1 to
        // 4, and ID 2 is at index 2.
        const TextSettingInfo& got = rows[2];
        QCOMPARE(got.ID, 2);
        QCOMPARE(got.WaterMask, true);
        QCOMPARE(got.TextOverLay, false);
        QCOMPARE(got.Text, text);
        // The row of ID 3 keeps its default empty text, which shows the update touched only its
        // own key.
        QCOMPARE(rows[3].Text, QString());
        // Four rows on disk, so the refused duplicate added nothing.
        QCOMPARE(RawDb(dbFile()).row("select count(*) from TextSettingTable"), QStringList{"4"});
    }

    void switchColumnsOtherThan0Or1ReadFalse()
    {
        {
            TextSettingDb db;
        }
        // Values go in the column order ID, WaterMask, TextOverLay, Text. Only exactly 1 reads as
        // true, so both 2 and -1 must come back as false.
        QVERIFY(RawDb(dbFile()).exec("insert into TextSettingTable values(1, 2, 1, 'x');"
                                     "insert into TextSettingTable values(2, 1, -1, 'y');"));
        TextSettingDb db;
        QVector<TextSettingInfo> rows;
        QVERIFY(db.selectTextSetting(rows));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].WaterMask, false);
        QCOMPARE(rows[0].TextOverLay, true);
        QCOMPARE(rows[1].WaterMask, true);
        QCOMPARE(rows[1].TextOverLay, false);
    }

    void beautyTablesWriteAndRead_data()
    {
        QTest::addColumn<int>("table");
        QTest::newRow("0 skin") << 0;
        QTest::newRow("1 face shape") << 1;
        QTest::newRow("2 filter") << 2;
        QTest::newRow("3 make-up") << 3;
        QTest::newRow("4 enable") << 4;
    }

    void beautyTablesWriteAndRead()
    {
        QFETCH(int, table);
        TextSettingDb db;
        // Every field away from its default; each table keeps only its own.
        BeautySettingInfo in;
        in.BeautyEnable = 1;
        in.FilterName = "ziran2 'x\"";
        in.FilterLevel = 61;
        in.MakeupName = "%1mitao";
        in.MakeupLevel = 33;
        // Each double field gets a distinct value 1, 2, 3 and so on in list order, so a field read
        // from another field's column shows up as a mismatch.
        double v = 1;
        for (double* f :
             {&in.Color,       &in.Red,        &in.Blur,       &in.Sharpen,   &in.BrightEye,  &in.WhitenTooth,
              &in.RemovePouch, &in.RemoveNaso, &in.EyeLarge,   &in.CheekThin, &in.CheekV,     &in.CheekNarrow,
              &in.Nose,        &in.Mouth,      &in.LongNose,   &in.Smile,     &in.CheekBones, &in.LowerJaw,
              &in.EyeCircle,   &in.SkinExtra2, &in.ShapeExtra2}) {
            *f = v++;
        }
        QVERIFY(db.insertBeautySetting(in, table, 1));
        QVERIFY(!db.insertBeautySetting(in, table, 1));                 // the key exists
        QVERIFY(db.insertBeautySetting(BeautySettingInfo(), table, 0)); // never read back

        QVector<BeautySettingInfo> list;
        // Only the row of template 1 comes back, and the row of template 0 stays out of the
        // result.
        QVERIFY(db.selectBeautySetting(list, table));
        QCOMPARE(list.size(), 1);
        const BeautySettingInfo& out = list[0];
        const BeautySettingInfo def;
        // expect gives the written value when the field's owner table is the one under test, and
        // the default otherwise. For example, with table 1, Blur (owner 0) must read its default,
        // while EyeLarge (owner 1, ninth in the list) must read 9.
        auto expect = [&](double BeautySettingInfo::*f, int owner) {
            return owner == table ? in.*f : def.*f;
        };
        QCOMPARE(out.Blur, expect(&BeautySettingInfo::Blur, 0));
        QCOMPARE(out.Color, expect(&BeautySettingInfo::Color, 0));
        QCOMPARE(out.Red, expect(&BeautySettingInfo::Red, 0));
        QCOMPARE(out.Sharpen, expect(&BeautySettingInfo::Sharpen, 0));
        QCOMPARE(out.BrightEye, expect(&BeautySettingInfo::BrightEye, 0));
        QCOMPARE(out.WhitenTooth, expect(&BeautySettingInfo::WhitenTooth, 0));
        QCOMPARE(out.RemovePouch, expect(&BeautySettingInfo::RemovePouch, 0));
        QCOMPARE(out.RemoveNaso, expect(&BeautySettingInfo::RemoveNaso, 0));
        QCOMPARE(out.EyeLarge, expect(&BeautySettingInfo::EyeLarge, 1));
        QCOMPARE(out.CheekThin, expect(&BeautySettingInfo::CheekThin, 1));
        QCOMPARE(out.CheekV, expect(&BeautySettingInfo::CheekV, 1));
        QCOMPARE(out.CheekNarrow, expect(&BeautySettingInfo::CheekNarrow, 1));
        QCOMPARE(out.EyeCircle, expect(&BeautySettingInfo::EyeCircle, 1));
        QCOMPARE(out.CheekBones, expect(&BeautySettingInfo::CheekBones, 1));
        QCOMPARE(out.LowerJaw, expect(&BeautySettingInfo::LowerJaw, 1));
        QCOMPARE(out.Nose, expect(&BeautySettingInfo::Nose, 1));
        QCOMPARE(out.Mouth, expect(&BeautySettingInfo::Mouth, 1));
        QCOMPARE(out.LongNose, expect(&BeautySettingInfo::LongNose, 1));
        QCOMPARE(out.Smile, expect(&BeautySettingInfo::Smile, 1));
        QCOMPARE(out.FilterName, table == 2 ? in.FilterName : def.FilterName);
        QCOMPARE(out.FilterLevel, expect(&BeautySettingInfo::FilterLevel, 2));
        QCOMPARE(out.MakeupName, table == 3 ? in.MakeupName : def.MakeupName);
        QCOMPARE(out.MakeupLevel, expect(&BeautySettingInfo::MakeupLevel, 3));
        // BeautyEnable is compared with the literal 0 when another table is tested, so its default
        // is taken to be 0.
        QCOMPARE(out.BeautyEnable, table == 4 ? 1 : 0);
        QCOMPARE(out.SkinExtra2, def.SkinExtra2); // never stored
        QCOMPARE(out.ShapeExtra2, def.ShapeExtra2);

        // An update rewrites the template's row; a template without a row creates none.
        QVERIFY(db.updateBeautySetting(BeautySettingInfo(), table, 1));
        // The update still returns true although template 7 has no row. The count of one below
        // shows that nothing was added.
        QVERIFY(db.updateBeautySetting(in, table, 7));
        QVERIFY(db.selectBeautySetting(list, table));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].Blur, def.Blur);
        QCOMPARE(list[0].EyeLarge, def.EyeLarge);
        QCOMPARE(list[0].FilterName, def.FilterName);
        QCOMPARE(list[0].MakeupName, def.MakeupName);
        QCOMPARE(list[0].BeautyEnable, 0);
    }

    void levelsAreStoredAsWholeNumbers()
    {
        TextSettingDb db;
        BeautySettingInfo in;
        // A whole level is stored as an SQLite integer, which the typeof query confirms.
        in.FilterLevel = 50.0;
        QVERIFY(db.insertBeautySetting(in, camwise::BeautyTableCodeFilter, 1));
        RawDb raw(dbFile());
        QCOMPARE(raw.row("select FilterLevel, typeof(FilterLevel) from FilterTable"),
                 (QStringList{"50", "integer"}));
        // 62.75 is written and comes back as 62.0, so the fraction is dropped, not rounded up to
        // 63.
        in.FilterLevel = 62.75;
        QVERIFY(db.updateBeautySetting(in, camwise::BeautyTableCodeFilter, 1));
        QVector<BeautySettingInfo> list;
        QVERIFY(db.selectBeautySetting(list, camwise::BeautyTableCodeFilter));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].FilterLevel, 62.0); // read through the integer column
    }

    void unknownTableCodeFails()
    {
        TextSettingDb db;
        // The list is pre-filled with three entries to show that a refused table code still leaves
        // it empty.
        QVector<BeautySettingInfo> list(3);
        QVERIFY(!db.selectBeautySetting(list, 5));
        QVERIFY(list.isEmpty());
        // Negative codes are refused just like codes above 4.
        QVERIFY(!db.selectBeautySetting(list, -1));
        QVERIFY(!db.updateBeautySetting(BeautySettingInfo(), 5, 1));
        QVERIFY(!db.insertBeautySetting(BeautySettingInfo(), 5, 1));
    }

    void closedDatabaseRefusesEverything()
    {
        TextSettingDb db;
        // After close, every select, write and begin on this object returns false.
        QVERIFY(db.close());
        QVERIFY(!db.isOpen());
        QVector<TextSettingInfo> rows(1);
        QVERIFY(!db.selectTextSetting(rows));
        // A refused text select leaves the caller's vector exactly as it was.
        QCOMPARE(rows.size(), 1);
        QVERIFY(!db.insertTextSetting(TextSettingInfo()));
        QVERIFY(!db.updateTextSetting(TextSettingInfo()));
        QVector<BeautySettingInfo> list(1);
        QVERIFY(!db.selectBeautySetting(list, 0));
        QCOMPARE(list.size(), 1); // untouched while not open
        QVERIFY(!db.begin());
    }

    // A file that cannot be opened at all (its folder is a plain file) shows as a closed database.
    void unopenableFileShowsAsClosed()
    {
        QFile blocker(m_dir->filePath("plain"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The data folder would lie under a regular file, so neither the folder nor the database
        // file can be created.
        quillet::SetDataPathForTest(m_dir->filePath("plain/data"));
        // Captures the log so the test can check that an error naming the database file was
        // reported.
        keelson::LogCapture log;
        TextSettingDb db;
        QVERIFY(!db.isOpen());
        QVector<TextSettingInfo> rows;
        QVERIFY(!db.selectTextSetting(rows));
        QVERIFY(!db.insertTextSetting(TextSettingInfo()));
        QVERIFY(!db.begin());
        QVERIFY2(log.contains(keelson::LogLevel::Error, "TextSetting.db"), log.dump().c_str());
    }

    void unusableFileIsReportedWithoutCrash_data()
    {
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("corrupt file") << true;
        QTest::newRow("read-only file") << false;
    }

    void unusableFileIsReportedWithoutCrash()
    {
        QFETCH(bool, corrupt);
        if (corrupt) {
            QFile f(dbFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file gets 8192 copies of one filler byte, which is not a valid SQLite header, so
            // it cannot be read as a database.
            f.write(QByteArray(8192, '\x5a'));
        } else {
            // Written through a normal, writable object first, so the read-only open below has a
            // stored row to find.
            TextSettingDb seed;
            TextSettingInfo info;
            info.Text = "kept";
            QVERIFY(seed.insertTextSetting(info));
        }
        keelson::LogCapture log;
        // Read-only opening is on only while this one object is constructed. It is switched back
        // right after so the flag does not leak into later tests. In the corrupt case it stays
        // off.
        Cellarium::SetOpenReadOnlyForTest(!corrupt);
        auto db = std::make_unique<TextSettingDb>();
        Cellarium::SetOpenReadOnlyForTest(false);

        QVector<TextSettingInfo> rows;
        TextSettingInfo info;
        info.ID = 3;
        // Writes fail in both cases: the corrupt file cannot be parsed, and the read-only one
        // cannot be written.
        QVERIFY(!db->insertTextSetting(info));
        QVERIFY(!db->insertBeautySetting(BeautySettingInfo(), 0, 1));
        if (corrupt) {
            QVERIFY(!db->selectTextSetting(rows));
            QVector<BeautySettingInfo> list;
            QVERIFY(!db->selectBeautySetting(list, 2));
        } else {
            QVERIFY(db->selectTextSetting(rows));
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].Text, QString("kept"));
        }
        QVERIFY2(log.contains(keelson::LogLevel::Error, "TextSetting.db"), log.dump().c_str());
        // Destroying the object first closes its connection, so the size check sees the file as
        // TextSettingDb leaves it.
        db.reset();
        if (corrupt) {
            QCOMPARE(QFileInfo(dbFile()).size(), qint64(8192)); // the file is left as it was
        }
    }
};

VISTRO_TEST_GUILESS_MAIN(TestTextSettingDb)
#include "tst_textsettingdb.moc"
