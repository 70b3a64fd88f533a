// Lasting stores: settings, window state, configuration values and error texts.
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "BasaltTestSupport.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/ErrorInfoMgr.h"
#include "basalt/FileRead.h"
#include "basalt/StateMemoryInterface.h"

namespace {

// Two record classes with different key sets; each class keeps a record of its own in the store.
class MainWindowState : public basalt::StateMemoryInterface
{
public:
    // Keys 0 to 5 are the only ones addData accepts for this record.
    MainWindowState() : StateMemoryInterface({0, 1, 2, 3, 4, 5}) {}
};

class OtherWindowState : public basalt::StateMemoryInterface
{
public:
    OtherWindowState() : StateMemoryInterface({0, 1}) {}
};

} // namespace

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test runs on a fresh temporary store, discarded again in cleanup.
        m_store.reset(new basalttest::TemporaryStore);
        QVERIFY(m_store->isValid());
    }
    void cleanup() { m_store.reset(); }

    void defaultStoreIsUnderUserConfiguration()
    {
        // Test mode redirects the standard locations; clearing the store override makes storeFile
        // fall back to its default under the generic config location.
        QStandardPaths::setTestModeEnabled(true);
        basalt::test::SetStoreFolder(QString());
        QVERIFY(basalt::FileRead::storeFile().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        QStandardPaths::setTestModeEnabled(false);
    }

    void settingSurvivesRestart()
    {
        // A non-ASCII folder name checks that text comes back unchanged through the store.
        const QString folder = QString::fromUtf8("/data/K\xc3\xa4mera Aufnahmen");
        {
            // This instance is destroyed at the end of the block before the second one is made,
            // which stands for a restart.
            basalt::FileRead first;
            QVERIFY(first.get("base", "fileStoragePath").toString().isEmpty());
            QVERIFY(first.set("base", "fileStoragePath", folder));
            QVERIFY(first.set("base", "other", 7));
        }
        basalt::FileRead second;
        QCOMPARE(second.get("base", "fileStoragePath").toString(), folder);
        QCOMPARE(second.get("base", "other").toInt(), 7);
        QVERIFY(second.set("base", "fileStoragePath", "/tmp/new"));
        // A write through one instance is seen at once through the shared Instance.
        QCOMPARE(basalt::FileRead::Instance()->get("base", "fileStoragePath").toString(),
                 QString("/tmp/new"));
        // An empty group is refused and an empty key reads as an invalid QVariant.
        QVERIFY(!second.set("", "key", 1));
        QVERIFY(!second.get("base", "").isValid());
    }

    void windowStateComesFromThePreviousRun()
    {
        {
            MainWindowState run1;
            QVERIFY(run1.getAllDatas().isEmpty());
            QVERIFY(run1.addData(0, 100));
            QVERIFY(run1.addData(1, 50));
            QVERIFY(run1.addData(2, 1280));
            QVERIFY(run1.addData(3, 800));
            // Stored as 1u and later read back with toBool as true.
            QVERIFY(run1.addData(5, 1u));
            QVERIFY(!run1.addData(9, 1)); // not one of the record's keys
            // Still the previous run's (empty) record while this run stores.
            QVERIFY(run1.getAllDatas().isEmpty());
        }
        {
            MainWindowState run2;
            const QMap<int, QVariant> data = run2.getAllDatas();
            // Keys come back sorted; 4 is absent because run1 never stored it, and 9 was refused.
            QCOMPARE(data.keys(), (QList<int>{0, 1, 2, 3, 5}));
            QCOMPARE(data.value(0).toInt(), 100);
            QCOMPARE(data.value(3).toInt(), 800);
            QCOMPARE(data.value(5).toBool(), true);
            // A run that stores only some keys replaces the whole record.
            QVERIFY(run2.addData(0, 5));
            // Only keys 0 and 5 are stored in this run, so run3 sees just these two.
            QVERIFY(run2.addData(5, 0u));
        }
        MainWindowState run3;
        QCOMPARE(run3.getAllDatas().keys(), (QList<int>{0, 5}));
        QCOMPARE(run3.getAllDatas().value(5).toBool(), false);
        OtherWindowState other; // another class has a record of its own
        QVERIFY(other.getAllDatas().isEmpty());
    }

    void configurationValuesLast()
    {
        basalt::AppConfig first;
        const basalt::AppBaseInfo info = first.getAppBaseInfo();
        // The version must be four dot-separated numbers.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(info.strVersion).hasMatch());
        QCOMPARE(info.iLanguage, 0);
        QCOMPARE(first.getAppType(), 0);
        QVERIFY(first.changeSkin(1));
        // Skin 1 is accepted and 4 refused; likewise language 2 is accepted and 3 refused below.
        QVERIFY(!first.changeSkin(4));
        QVERIFY(first.changeLanguage(2));
        QVERIFY(!first.changeLanguage(3));
        // The skipped version, like skin and language, must be read back by a second config.
        first.ignoreVersion("2.0.0.1");
        basalt::AppConfig second;
        QCOMPARE(second.getAppBaseInfo().iSkin, 1);
        QCOMPARE(second.getLanguageType(), 2);
        QCOMPARE(second.ignoredVersion(), QString("2.0.0.1"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("subCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Code 0 returns the caller's text as it is, whatever the sub-code.
        QTest::newRow("code 0 gives the text") << 0 << 5 << "Saved."
                                               << "Saved.";
        QTest::newRow("network")
            << -1 << 0 << ""
            << "The update source could not be reached. Check the connection and try again.";
        QTest::newRow("unpacking") << -2 << 0 << "x"
                                   << "The update package is damaged or could not be unpacked.";
        // The sub-code is part of the text: 3 attempts left here, and for code 101 a sub-code of
        // 60 reads as 2 minute(s).
        QTest::newRow("attempts left") << 100 << 3 << ""
                                       << "Wrong user name or password. 3 attempt(s) left.";
        QTest::newRow("lock in minutes") << 101 << 60 << ""
                                         << "The account is locked. Try again in 2 minute(s).";
        // An unknown code keeps the caller's text, and only when that is empty falls back to a
        // generic text naming both codes.
        QTest::newRow("unknown code keeps the text") << 4711 << 0 << "Camera busy"
                                                     << "Camera busy";
        QTest::newRow("unknown code without text") << 4711 << 2 << ""
                                                   << "An error occurred (code 4711, 2).";
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(int, subCode);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // A fresh manager for each row.
        basalt::ErrorInfoMgr mgr;
        QCOMPARE(mgr.getTipMessageByCode(code, subCode, text), expected);
    }

private:
    QScopedPointer<basalttest::TemporaryStore> m_store;
};

VISTRO_TEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
