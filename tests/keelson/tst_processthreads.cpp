// The stoppers of process-wide threads: each runs once, the newest first, and one that registers
// while the stoppers run waits for the next call. The list outlives every static that unregisters at
// exit (a child program; AddressSanitizer sees a list destroyed too early), and a program's end
// tells of stoppers left.
#include <QProcess>
#include <QTest>

#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "keelson/ProcessThreads.h"

namespace {

// The program's end as main sees it, with what it writes on stderr.
int endOfProgram(int code, QByteArray& said)
{
    QTemporaryFile file;
    if (!file.open()) {
        qFatal("no temporary file for stderr");
    }
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    const int result = keelson::ExitCodeWithThreadsEnded("tst_processthreads", code);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.seek(0);
    said = file.readAll();
    return result;
}

} // namespace

class TestProcessThreads : public QObject
{
    Q_OBJECT

private slots:
    void stoppersRunOnceNewestFirst()
    {
        std::vector<int> ran;
        keelson::RegisterThreadStopper([&ran] { ran.push_back(1); });
        const int gone = keelson::RegisterThreadStopper([&ran] { ran.push_back(2); });
        keelson::RegisterThreadStopper([&ran] {
            ran.push_back(3);
            // A thread started again while the program ends its threads registers anew.
            keelson::RegisterThreadStopper([&ran] { ran.push_back(4); });
        });
        keelson::UnregisterThreadStopper(gone);
        keelson::UnregisterThreadStopper(12345); // not registered: nothing happens

        keelson::StopProcessThreads();
        QCOMPARE(ran, (std::vector<int>{3, 1}));
        keelson::StopProcessThreads();
        QCOMPARE(ran, (std::vector<int>{3, 1, 4}));
        keelson::StopProcessThreads();
        QCOMPARE(ran.size(), size_t(3));
    }

    // The end of a program: a stopper that has not run is a thread outliving main, which fails a clean
    // exit and leaves a failing one as it is. It is told on stderr and in the log (an error).
    void exitCodeWithThreadsEnded_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QString>("logged");
        QTest::newRow("none left, clean exit") << 0 << 0 << 0 << QByteArray() << QString();
        QTest::newRow("none left, failed exit") << 0 << 255 << 255 << QByteArray() << QString();
        QTest::newRow("one left fails a clean exit")
            << 1 << 0 << 1
            << QByteArray("tst_processthreads: 1 thread(s) of its libraries still run at its end\n")
            << QString("1 thread(s) of the libraries still run as tst_processthreads ends");
        QTest::newRow("two left")
            << 2 << 0 << 1
            << QByteArray("tst_processthreads: 2 thread(s) of its libraries still run at its end\n")
            << QString("2 thread(s) of the libraries still run as tst_processthreads ends");
        QTest::newRow("a failed exit keeps its code")
            << 1 << -1 << -1
            << QByteArray("tst_processthreads: 1 thread(s) of its libraries still run at its end\n")
            << QString("1 thread(s) of the libraries still run as tst_processthreads ends");
    }
    void exitCodeWithThreadsEnded()
    {
        QFETCH(int, left);
        QFETCH(int, code);
        QFETCH(int, expected);
        QFETCH(QByteArray, said);
        QFETCH(QString, logged);
        int ran = 0;
        for (int i = 0; i < left; ++i) {
            keelson::RegisterThreadStopper([&ran] { ++ran; });
        }
        keelson::LogCapture log;
        QByteArray written;
        QCOMPARE(endOfProgram(code, written), expected);
        QCOMPARE(written, said);
        const std::vector<keelson::LogRecord> records = log.records();
        QCOMPARE(records.size(), size_t(logged.isEmpty() ? 0 : 1));
        if (!logged.isEmpty()) {
            QCOMPARE(records[0].level, keelson::LogLevel::Error);
            QCOMPARE(QString::fromStdString(records[0].message), logged);
        }
        log.clear();
        keelson::StopProcessThreads();
        QCOMPARE(ran, left); // the check runs none of them
        QCOMPARE(endOfProgram(code, written), code);
        QCOMPARE(written, QByteArray());
        QVERIFY2(log.records().empty(), log.dump().c_str());
    }

    void listOutlivesStaticsDestroyedAfterIt()
    {
        QProcess child;
        child.start(QStringLiteral(VISTRO_PROCESSTHREADS_CHILD), QStringList());
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
    }
};

VISTRO_TEST_GUILESS_MAIN(TestProcessThreads)
#include "tst_processthreads.moc"
