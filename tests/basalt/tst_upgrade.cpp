// Updates from the local feed: the answer of needUpgrade and the signals of upgradeNow.
#include <QSignalSpy>
#include <QTest>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/UpgradeManager.h"

namespace {

// One signal seen by the recorder, with the thread it was emitted on.
struct Event
{
    QString name;
    QThread* thread;
};

class Recorder
{
public:
    // All connections are direct, so each lambda runs on the emitting thread and records that
    // thread; the mutex guards events because the worker appends while the test thread reads.
    explicit Recorder(basalt::UpgradeManager& m)
    {
        auto add = [this](const QString& name) {
            QMutexLocker lock(&mutex);
            events.append({name, QThread::currentThread()});
        };
        QObject::connect(
            &m, &basalt::UpgradeManager::signalStart, &m, [add] { add("start"); }, Qt::DirectConnection);
        QObject::connect(
            &m, &basalt::UpgradeManager::signalDownloadProgress, &m,
            [this, add](double f) {
                // Keeps the most recent progress fraction; after a successful run it must be
                // exactly 1.0.
                last = f;
                add("progress");
            },
            Qt::DirectConnection);
        QObject::connect(
            &m, &basalt::UpgradeManager::signalStartUnzip, &m, [add] { add("startUnzip"); },
            Qt::DirectConnection);
        QObject::connect(
            &m, &basalt::UpgradeManager::signalFinishUnzip, &m, [add] { add("finishUnzip"); },
            Qt::DirectConnection);
        // Recorded as "end <ok> <error>", ok showing as 1 or 0, e.g. "end 1 0" for success or "end
        // 0 -2" for a bad package.
        QObject::connect(
            &m, &basalt::UpgradeManager::signalEnd, &m,
            [add](bool ok, int error) { add(QString("end %1 %2").arg(ok).arg(error)); },
            Qt::DirectConnection);
    }
    // Names with repeated progress folded into one.
    QStringList sequence() const
    {
        QMutexLocker lock(&mutex);
        QStringList out;
        for (const Event& e : events) {
            // Only consecutive repeats fold: start, progress, progress, end becomes start,
            // progress, end.
            if (out.isEmpty() || out.last() != e.name) {
                out << e.name;
            }
        }
        return out;
    }
    // True once any recorded name contains "end".
    bool ended() const { return sequence().join(',').contains("end"); }
    bool allOffThread(QThread* gui) const
    {
        QMutexLocker lock(&mutex);
        for (const Event& e : events) {
            if (e.thread == gui) {
                return false;
            }
        }
        // False when nothing was recorded, so a run without signals does not pass as off-thread.
        return !events.isEmpty();
    }
    mutable QMutex mutex;
    QList<Event> events;
    double last = -1;
};

// Gives an empty string when the file cannot be read.
QString sha256Of(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // Parent folders are made first, so nested paths such as content/translations/... can be
    // written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The "<missing>" marker makes a missing file compare unequal to any expected contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Counts calls of the restart hook, which the tests install in place of a real restart.
int g_restarts = 0;
void countRestart()
{
    ++g_restarts;
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        basalt::test::SetStoreFolder(m_dir->filePath("store"));
        basalt::test::SetProgramFolder(m_dir->filePath("program"));
        basalt::test::SetRestartHook(&countRestart);
        QDir().mkpath(m_dir->filePath("program"));
        g_restarts = 0;
        // The package: a program file and a translation, large enough for several progress steps.
        QVERIFY(writeFile(m_dir->filePath("content/Vistro"), QByteArray(300 * 1024, 'v')));
        QVERIFY(writeFile(m_dir->filePath("content/translations/vistro_en.qm"), "qm"));
        QDir().mkpath(m_dir->filePath("feed"));
        // Packing with -C content and "." stores paths relative to the content folder; the tar
        // tool must be found and exit with 0.
        QCOMPARE(QProcess::execute("tar", {"-czf", m_dir->filePath("feed/update.tar.gz"), "-C",
                                           m_dir->filePath("content"), "."}),
                 0);
    }
    void cleanup()
    {
        // Install faults, restart hook and folders are reset so the next test starts without them.
        basalt::test::FailInstallStep(0);
        basalt::test::SetRestartHook(nullptr);
        basalt::test::SetStoreFolder(QString());
        basalt::test::SetProgramFolder(QString());
    }

    void feed_data()
    {
        QTest::addColumn<bool>("withFeed");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ignored");
        QTest::addColumn<bool>("wrongSha");
        QTest::addColumn<bool>("need");
        QTest::addColumn<QStringList>("expected");

        // The full success sequence; a bad package stops after the download with error -2 and
        // never unpacks.
        const QStringList ok{"start", "progress", "startUnzip", "finishUnzip", "end 1 0"};
        const QStringList badPackage{"start", "progress", "end 0 -2"};
        const QString running = basalt::AppConfig::Instance()->getAppBaseInfo().strVersion;
        const QStringList parts = running.split('.');
        const QString newer =
            QString("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3].toInt() + 9);

        QTest::newRow("no feed: no upgrade") << false << newer << 0 << "" << false << false << QStringList();
        QTest::newRow("newer version") << true << newer << 0 << "" << false << true << ok;
        QTest::newRow("same version") << true << running << 0 << "" << false << false << QStringList();
        QTest::newRow("wrong SHA-256") << true << newer << 0 << "" << true << true << badPackage;
        // Mode 1 offers the update even when that version was skipped; mode 0 below honours the
        // skip.
        QTest::newRow("mandatory despite skipped version")
            << true << newer << 1 << newer << false << true << ok;
        QTest::newRow("optional skipped version")
            << true << newer << 0 << newer << false << false << QStringList();
        // Mode 2 is the silent one, for which upgradeNow is called with true.
        QTest::newRow("silent") << true << newer << 2 << "" << false << true << ok;
    }
    void feed()
    {
        QFETCH(bool, withFeed);
        QFETCH(QString, version);
        QFETCH(int, mode);
        QFETCH(QString, ignored);
        QFETCH(bool, wrongSha);
        QFETCH(bool, need);
        QFETCH(QStringList, expected);

        const QString package = m_dir->filePath("feed/update.tar.gz");
        QString sha = sha256Of(package);
        if (wrongSha) {
            // Flips the first hex digit, so the size still matches but the hash does not.
            sha[0] = sha[0] == QChar('0') ? QChar('1') : QChar('0');
        }
        writeManifest(version, mode, QFileInfo(package).size(), sha);
        basalt::test::SetUpdateFeedFolder(withFeed ? m_dir->filePath("feed") : QString());
        // An empty string stores no skipped version for this row.
        basalt::AppConfig::Instance()->ignoreVersion(ignored);

        basalt::UpgradeManager manager;
        // The spy is set up before needUpgrade because the answer signal is emitted during that
        // call, exactly once.
        QSignalSpy answer(&manager, &basalt::UpgradeManager::signalNeedUpgrade);
        Recorder recorder(manager);
        QCOMPARE(manager.needUpgrade(true), need);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.at(0).at(0).toBool(), need);
        if (withFeed) {
            QCOMPARE(manager.getNewVersion(), version);
            QCOMPARE(manager.getUpdateMode(), mode);
            QCOMPARE(manager.getUpdateInfo(), QString("Faster previews."));
        } else {
            QVERIFY(manager.getNewVersion().isEmpty());
        }

        // upgradeNow returns the same answer as needUpgrade; when no upgrade is needed nothing is
        // emitted at all.
        QCOMPARE(manager.upgradeNow(mode == basalt::UpdateSilent), need);
        if (!need) {
            QVERIFY(recorder.events.isEmpty());
            return;
        }
        // Spins the event loop until the end signal is recorded or the default timeout passes.
        QTRY_VERIFY(recorder.ended());
        manager.cancelUpgrade(true);
        QCOMPARE(recorder.sequence(), expected);
        // Every signal came from a thread other than the test's own.
        QVERIFY(recorder.allOffThread(QThread::currentThread()));
        if (expected.last() == "end 1 0") {
            QCOMPARE(recorder.last, 1.0);
            // A finished download does not touch the program folder; rebootLater installs it and,
            // unlike rebootNow, does not call the restart hook.
            QVERIFY(!QFile::exists(m_dir->filePath("program/Vistro")));
            QVERIFY(manager.rebootLater());
            QCOMPARE(QFileInfo(m_dir->filePath("program/Vistro")).size(), qint64(300 * 1024));
            QVERIFY(QFile::exists(m_dir->filePath("program/translations/vistro_en.qm")));
            QCOMPARE(g_restarts, 0);
        } else {
            // A failed download leaves nothing to install, so rebootNow refuses.
            QVERIFY(!manager.rebootNow());
            QVERIFY(!QFile::exists(m_dir->filePath("program/Vistro")));
        }
    }

    void packageFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("end");
        // A package absent from the feed ends with -1, like an unreachable source; a wrong size or
        // an entry outside the folder ends with -2.
        QTest::newRow("package missing from the feed") << "missing"
                                                       << "end 0 -1";
        QTest::newRow("size differs") << "size"
                                      << "end 0 -2";
        QTest::newRow("entry leaves its folder") << "escape"
                                                 << "end 0 -2";
    }

    // A manifest whose size no file can have offers no update (and is never converted blindly).
    void manifestSizeOutOfRange_data()
    {
        QTest::addColumn<QString>("size");
        // A number too large for any file size, a negative one, a fraction and a quoted string are
        // all refused.
        QTest::newRow("huge") << "1e300";
        QTest::newRow("negative") << "-5";
        QTest::newRow("fraction") << "1000.5";
        QTest::newRow("text") << "\"1000\"";
    }
    void manifestSizeOutOfRange()
    {
        QFETCH(QString, size);
        const QString package = m_dir->filePath("feed/update.tar.gz");
        writeManifest("99.0.0.0", 0, QFileInfo(package).size(), sha256Of(package));
        QFile manifest(m_dir->filePath("feed/manifest.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QByteArray json = manifest.readAll();
        manifest.close();
        // Rewrites the size number writeManifest produced; this depends on its exact "size":N text
        // with no spaces.
        json.replace("\"size\":" + QByteArray::number(QFileInfo(package).size()),
                     "\"size\":" + size.toUtf8());
        QVERIFY(writeFile(manifest.fileName(), json));
        basalt::test::SetUpdateFeedFolder(m_dir->filePath("feed"));

        basalt::UpgradeManager manager;
        QVERIFY(!manager.needUpgrade(false));
        QVERIFY(!manager.upgradeNow(false));
    }
    void packageFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, end);
        QString package = m_dir->filePath("feed/update.tar.gz");
        if (fault == "escape") {
            QVERIFY(writeFile(m_dir->filePath("evil/x/placeholder"), "x"));
            QVERIFY(writeFile(m_dir->filePath("evil/outside"), "owned"));
            // -P keeps "../outside" as written, so the archive holds an entry that points out of
            // its folder.
            QCOMPARE(QProcess::execute("tar", {"-czPf", package, "-C", m_dir->filePath("evil/x"),
                                               "placeholder", "../outside"}),
                     0);
        }
        // Size and hash are taken after any rebuild, so only the chosen fault is wrong in the
        // manifest.
        qint64 size = QFileInfo(package).size();
        const QString sha = sha256Of(package);
        if (fault == "size") {
            // One byte more than the real package.
            size += 1;
        }
        if (fault == "missing") {
            // Removed after hashing, so the manifest still describes a package that is no longer
            // there.
            QFile::remove(package);
        }
        writeManifest("99.0.0.0", 0, size, sha);
        basalt::test::SetUpdateFeedFolder(m_dir->filePath("feed"));

        basalt::UpgradeManager manager;
        Recorder recorder(manager);
        // The manifest alone decides this answer; the faults show only once the download runs.
        QVERIFY(manager.needUpgrade(false));
        QVERIFY(manager.upgradeNow(false));
        QTRY_VERIFY(recorder.ended());
        manager.cancelUpgrade(true);
        QCOMPARE(recorder.sequence().last(), end);
        QVERIFY(!manager.rebootLater());
        // Every fault must leave the program folder empty.
        QVERIFY(
            QDir(m_dir->filePath("program")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void rebootNowInstallsAndRestarts()
    {
        const QString package = m_dir->filePath("feed/update.tar.gz");
        writeManifest("99.0.0.0", 0, QFileInfo(package).size(), sha256Of(package));
        basalt::test::SetUpdateFeedFolder(m_dir->filePath("feed"));
        QVERIFY(writeFile(m_dir->filePath("program/Vistro"), "old"));
        basalt::UpgradeManager manager;
        Recorder recorder(manager);
        // Before any download there is nothing to install, so rebootNow fails.
        QVERIFY(!manager.rebootNow()); // nothing unpacked yet
        QVERIFY(manager.needUpgrade(false));
        QVERIFY(manager.upgradeNow(false));
        // While a run is going a second upgradeNow is refused; it may succeed only if the first
        // has already ended.
        QVERIFY(!manager.upgradeNow(false) || recorder.ended()); // one at a time
        QTRY_VERIFY(recorder.ended());
        manager.cancelUpgrade(true);
        // rebootNow installs the unpacked files and then calls the restart hook exactly once.
        QVERIFY(manager.rebootNow());
        QCOMPARE(g_restarts, 1);
        QCOMPARE(QFileInfo(m_dir->filePath("program/Vistro")).size(), qint64(300 * 1024));
    }

    // A failure at any step of the install leaves the installed version as it was, with nothing of
    // the new one beside it; the update stays ready and a later attempt installs it.
    void installFailureKeepsTheOldVersion_data()
    {
        // Step n makes the nth operation of the install fail.
        QTest::addColumn<int>("step");
        // Files in name order: Vistro (replaces the old one), translations/vistro_en.qm (new folder).
        QTest::newRow("first copy") << 1;
        QTest::newRow("copy of the last file") << 2;
        QTest::newRow("old program moved aside") << 3;
        QTest::newRow("new program into place") << 4;
        QTest::newRow("last file into place, program already replaced") << 5;
    }
    void installFailureKeepsTheOldVersion()
    {
        QFETCH(int, step);
        const QString package = m_dir->filePath("feed/update.tar.gz");
        writeManifest("99.0.0.0", 0, QFileInfo(package).size(), sha256Of(package));
        basalt::test::SetUpdateFeedFolder(m_dir->filePath("feed"));
        QVERIFY(writeFile(m_dir->filePath("program/Vistro"), "old"));
        // A file that is not in the package must survive both the failure and the later install.
        QVERIFY(writeFile(m_dir->filePath("program/libCamwise.so"), "old plug-in"));
        basalt::UpgradeManager manager;
        Recorder recorder(manager);
        QVERIFY(manager.needUpgrade(false));
        QVERIFY(manager.upgradeNow(false));
        QTRY_VERIFY(recorder.ended());
        manager.cancelUpgrade(true);

        // The fault holds only for this one rebootNow and is cleared at once, so the later
        // rebootLater succeeds.
        basalt::test::FailInstallStep(step);
        QVERIFY(!manager.rebootNow());
        basalt::test::FailInstallStep(0);
        QCOMPARE(g_restarts, 0);
        QStringList left;
        // Hidden entries and subfolders are listed too, so any leftover of the failed attempt
        // would show.
        QDirIterator it(m_dir->filePath("program"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            left << QDir(m_dir->filePath("program")).relativeFilePath(it.next());
        }
        left.sort();
        QCOMPARE(left, (QStringList{"Vistro", "libCamwise.so"}));
        QCOMPARE(readFile(m_dir->filePath("program/Vistro")), QByteArray("old"));
        QCOMPARE(readFile(m_dir->filePath("program/libCamwise.so")), QByteArray("old plug-in"));

        QVERIFY(manager.rebootLater());
        QCOMPARE(QFileInfo(m_dir->filePath("program/Vistro")).size(), qint64(300 * 1024));
        QCOMPARE(readFile(m_dir->filePath("program/translations/vistro_en.qm")), QByteArray("qm"));
        QCOMPARE(readFile(m_dir->filePath("program/libCamwise.so")), QByteArray("old plug-in"));
        // After the install no "*.upgrade-*" file is left beside the program.
        QVERIFY(QDir(m_dir->filePath("program")).entryList({"*.upgrade-*"}, QDir::Files).isEmpty());
    }

    void cancelStopsTheDownload()
    {
        const QString package = m_dir->filePath("feed/update.tar.gz");
        writeManifest("99.0.0.0", 0, QFileInfo(package).size(), sha256Of(package));
        basalt::test::SetUpdateFeedFolder(m_dir->filePath("feed"));
        basalt::UpgradeManager manager;
        Recorder recorder(manager);
        // Cancel from the first progress report, on the worker thread itself.
        QObject::connect(
            &manager, &basalt::UpgradeManager::signalDownloadProgress, &manager,
            [&manager] { manager.cancelUpgrade(false); }, Qt::DirectConnection);
        QVERIFY(manager.needUpgrade(false));
        QVERIFY(manager.upgradeNow(false));
        QTRY_VERIFY(recorder.ended());
        manager.cancelUpgrade(true);
        // A cancel ends with ok 0 and error 0, set apart from a failure by its error code.
        QCOMPARE(recorder.sequence(), (QStringList{"start", "progress", "end 0 0"}));
        QVERIFY(!manager.rebootLater());
        // The downloaded data in the store's Upgrade folder is removed by the cancel.
        QVERIFY(!QDir(basalt::test::StoreFolder() + "/Upgrade").exists());
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("newer");
        // Parts compare as numbers, so 10 is greater than 9.
        QTest::newRow("numeric, not text") << "2.0.0.10"
                                           << "2.0.0.9" << true;
        QTest::newRow("older") << "1.9.9.9"
                               << "2.0.0.0" << false;
        QTest::newRow("equal") << "2.0.0.1"
                               << "2.0.0.1" << false;
        // A version without exactly four parts never counts as newer, whatever its first part.
        QTest::newRow("three parts") << "3.0.0"
                                     << "2.0.0.1" << false;
        QTest::newRow("five parts") << "3.0.0.0.0"
                                    << "2.0.0.1" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, running);
        QFETCH(bool, newer);
        QCOMPARE(basalt::UpgradeManager::isNewerVersion(candidate, running), newer);
    }

private:
    void writeManifest(const QString& version, int mode, qint64 size, const QString& sha)
    {
        // The notes text is what getUpdateInfo must return, and the package is named relative to
        // the feed folder.
        const QString json = QString("{\"version\":\"%1\",\"mode\":%2,\"notes\":\"Faster previews.\","
                                     "\"package\":\"update.tar.gz\",\"size\":%3,\"sha256\":\"%4\"}")
                                 .arg(version)
                                 .arg(mode)
                                 .arg(size)
                                 .arg(sha);
        // QVERIFY in this void helper returns only from the helper, so the calling test goes on
        // after a failed write.
        QVERIFY(writeFile(m_dir->filePath("feed/manifest.json"), json.toUtf8()));
    }

    QScopedPointer<QTemporaryDir> m_dir;
};

VISTRO_TEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
