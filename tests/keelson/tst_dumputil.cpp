#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestMain.h"
#include "keelson/DumpUtil.h"

// The crash handler is exercised in a forked child that really dies of the signal.
class TestDumpUtil : public QObject
{
    Q_OBJECT
private slots:
    void fatalSignalWritesReport_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("enabled, folder made by the handler") << true << false;
        QTest::newRow("enabled, folder present") << true << true;
        QTest::newRow("disabled: no report") << false << true;
    }

    void fatalSignalWritesReport()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, folderExists);
        QTemporaryDir dir;
        const QString folder = dir.filePath("LogPath");
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            keelson::DumpUtil::RunCrashHandler();
            keelson::DumpUtil::SetDumpParam(enabled);
            // Set after enabling, so the handler itself must make the folder when it is missing.
            keelson::DumpUtil::SetDumpFolder(folder.toStdString());
            ::raise(SIGABRT);
            ::_exit(0); // not reached
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGABRT); // the default action still ends the process

        const QStringList reports = QDir(folder).entryList({"crash-*.txt"}, QDir::Files);
        if (!enabled) {
            QVERIFY(reports.isEmpty());
            return;
        }
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].endsWith(QString("-%1.txt").arg(child)), qPrintable(reports[0]));
        QFile f(QDir(folder).filePath(reports[0]));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const QByteArray head =
            QString("Fatal signal %1 in process %2\nBacktrace:\n").arg(SIGABRT).arg(child).toUtf8();
        QVERIFY2(text.startsWith(head), text.constData());
        QVERIFY(text.size() > head.size()); // at least one frame
    }
};

VISTRO_TEST_APPLESS_MAIN(TestDumpUtil)
#include "tst_dumputil.moc"
