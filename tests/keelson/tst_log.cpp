/*
 * Tests the logging layer. The KLOG_* macros must record level, message and call site, which the
 * tests read back through LogCapture. FormatLog must cut its output to the buffer size. The CLog
 * singleton, set up from a log4cxx properties file, must write to the configured file. Logging
 * must also hold up while another thread initialises and uninitialises the logger. writeProperties
 * builds the properties file used by the last two tests.
 */
#include <QTest>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestMain.h"
#include "keelson/Log.h"
#include "keelson/LogTestControl.h"

namespace {
// A properties file in dir that sends every level to dir/out.log; returns its path.
QString writeProperties(const QTemporaryDir& dir)
{
    const QString props = dir.filePath("tool.log4cxx.properties");
    // The stream is closed when the function returns, so the file is complete before InitLog reads
    // it.
    std::ofstream p(props.toStdString());
    // The DEBUG root level sends every level to f. The %p %F:%L %m pattern writes the level, file,
    // line and message, which is what initWritesTheConfiguredFile searches for.
    p << "log4j.rootLogger=DEBUG, f\n"
         "log4j.appender.f=org.apache.log4j.FileAppender\n"
         "log4j.appender.f.File="
      << dir.filePath("out.log").toStdString()
      << "\n"
         "log4j.appender.f.layout=org.apache.log4j.PatternLayout\n"
         "log4j.appender.f.layout.ConversionPattern=%p %F:%L %m%n\n";
    return props;
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void lineCarriesLocation()
    {
        keelson::LogCapture capture;
        // __LINE__ + 1 is the line of the KLOG_ERROR call, so the recorded line must be exactly
        // that line.
        const int line = __LINE__ + 1;
        KLOG_ERROR("camera %d failed: %s", 3, "busy");
        const auto records = capture.records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].message, std::string("camera 3 failed: busy"));
        QCOMPARE(records[0].level, keelson::LogLevel::Error);
        QVERIFY(records[0].file.find("tst_log.cpp") != std::string::npos);
        QVERIFY(records[0].function.find("lineCarriesLocation") != std::string::npos);
        QCOMPARE(records[0].line, line);
    }

    void longMessageIsCutNotOverrun()
    {
        const std::string big(10000, 'x');
        // The 10000 characters overflow the buffer, so the "!" is cut off. Only 4095 'x' remain,
        // one less than kLogBufferSize to leave room for the NUL.
        const std::string s = keelson::FormatLog("%s!", big.c_str());
        QCOMPARE(int(s.size()), keelson::kLogBufferSize - 1);
        QCOMPARE(s, std::string(4095, 'x'));
        QCOMPARE(keelson::FormatLog("%s", "short"), std::string("short"));
        // A null format is expected to give an empty string.
        QCOMPARE(keelson::FormatLog(nullptr), std::string());
    }

    void percentInArgumentIsLiteral()
    {
        keelson::LogCapture capture;
        // The "%s" inside the argument must come out as literal text, not be read as a format
        // again.
        KLOG_INFO("%s", "100%s done");
        QVERIFY(capture.contains(keelson::LogLevel::Info, "100%s done"));
    }

    void initWritesTheConfiguredFile()
    {
        QTemporaryDir dir;
        const QString logFile = dir.filePath("out.log");
        const QString props = writeProperties(dir);
        CLog* log = CLog::Instance();
        QVERIFY(!log->InitLog(dir.filePath("missing.properties").toStdString()));
        QVERIFY(log->InitLog(props.toStdString()));
        // Calling InitLog on a logger that is already initialised must also return true.
        QVERIFY(log->InitLog(props.toStdString())); // idempotent
        KLOG_WARN("hello %d", 42);
        // The file is read only after UninitLog, once the logger has been shut down.
        log->UninitLog();
        QFile f(logFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("WARN") && text.contains("tst_log.cpp") && text.contains("hello 42"),
                 text.constData());
    }

    // Threads that log while another sets the logger up and shuts it down again must never write
    // through a logger that is being reset.
    void writeRacesInitAndUninit()
    {
        QTemporaryDir dir;
        const std::string props = writeProperties(dir).toStdString();
        CLog* log = CLog::Instance();
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    KLOG_INFO("writer %d line %d", t, i);
                }
            });
        }
        std::thread toggler([&] {
            for (int i = 0; i < 50; ++i) {
                (void)log->InitLog(props); // the re-initialising under logging is what is tested
                // The 300 µs pause keeps the logger initialised for a while, so the writers log
                // both through it and while it is being reset.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                log->UninitLog();
            }
        });
        toggler.join();
        stop = true;
        for (auto& w : writers) {
            w.join();
        }
        // Every round of the toggler ends with UninitLog, so the logger must be uninitialised
        // here.
        QVERIFY(!log->IsInit());
        QVERIFY(log->InitLog(props)); // still usable afterwards
        KLOG_INFO("after the race");
        log->UninitLog();
        QFile f(dir.filePath("out.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("after the race"));
    }
};

VISTRO_TEST_APPLESS_MAIN(TestLog)
#include "tst_log.moc"
