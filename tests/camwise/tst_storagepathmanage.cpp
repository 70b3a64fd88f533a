/*
 * Checks the storage-path manager against the settings store it reads from. An empty stored path
 * gives an empty path and opens nothing. A changed setting is read back at once and opened as a
 * local file URL. The default folder beside the executable is created when absent and left alone
 * once present. From initTestCase to cleanupTestCase, file URLs go to a UrlSink, so
 * openFileStoragePath is seen through m_sink.urls and no file manager starts.
 */
#include <QTest>

#include <QDesktopServices>
#include <QTemporaryDir>

#include "BasaltTestSupport.h"
#include "TestMain.h"
#include "UrlSink.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/FileRead.h"
#include "recording/StoragePathManage.h"

using camwise::StoragePathManage;

class TestStoragePathManage : public QObject
{
    Q_OBJECT
private:
    basalttest::TemporaryStore m_store;
    UrlSink m_sink;

private slots:
    void initTestCase()
    {
        QVERIFY(m_store.isValid());
        // From here on, every file: URL the desktop services would open lands in m_sink.urls
        // through the sink's open slot.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void emptySettingOpensNothing()
    {
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", QString()));
        QVERIFY(StoragePathManage::Instance()->getFileStoragePath().isEmpty());
        StoragePathManage::Instance()->openFileStoragePath();
        QVERIFY(m_sink.urls.isEmpty());
    }

    void changedSettingAppliesAtOnceAndOpensAsLocalUrl()
    {
        QTemporaryDir dir;
        // The folder name has a non-ASCII character, so the checks below show the path survives
        // conversion to a URL and back.
        const QString folder = dir.path() + QString::fromUtf8("/Schnappsch\xc3\xbcsse");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", dir.path()));
        QCOMPARE(StoragePathManage::Instance()->getFileStoragePath(), dir.path());
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", folder));
        QCOMPARE(StoragePathManage::Instance()->getFileStoragePath(), folder);
        StoragePathManage::Instance()->openFileStoragePath();
        QCOMPARE(m_sink.urls.size(), 1);
        QCOMPARE(m_sink.urls.first(), QUrl::fromLocalFile(folder));
        QCOMPARE(m_sink.urls.first().toLocalFile(), folder);
    }

    void defaultFolderIsCreatedUnderTheProgram()
    {
        const QString expected = QCoreApplication::applicationDirPath() + "/storage";
        // Removed first so the call itself must create the folder rather than find one left by an
        // earlier run.
        QDir(expected).removeRecursively();
        QCOMPARE(StoragePathManage::Instance()->getDefaultStoragePath(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QFile marker(expected + "/keep.txt");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QCOMPARE(StoragePathManage::Instance()->getDefaultStoragePath(), expected);
        QVERIFY(marker.exists()); // an existing folder is left untouched
        QDir(expected).removeRecursively();
    }
};

VISTRO_TEST_MAIN(TestStoragePathManage)
#include "tst_storagepathmanage.moc"
