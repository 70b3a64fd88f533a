// Vistro started with a recording that a kill cut short in its storage folder: the window comes up and
// stays usable while the recording is completed beside it, and a tip tells which recording was
// completed and how long it is. The cut recording comes from rec_child, killed three seconds in.
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "E2eSupport.h"
#include "MediaProbe.h"
#include "TestMain.h"

using e2e::binDir;
using e2e::field;

namespace {
constexpr int kFps = 30; // rec_child's camera
}

class CutRecordingTest : public QObject
{
    Q_OBJECT

    e2e::PrivateXServer xserver;
    e2e::AgentProgram vistro;
    std::unique_ptr<QTemporaryDir> config;

    template <typename Check> QString askUntil(const QString& command, Check check, int timeoutMs)
    {
        return vistro.askUntil(command, check, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        E2E_SKIP_UNLESS_VISTRO_RUNS();
        QVERIFY2(xserver.start("1440x960"), qPrintable(xserver.errors()));
        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
    }

    void cleanupTestCase()
    {
        if (vistro.process().state() != QProcess::NotRunning) {
            vistro.ask("quit");
            vistro.waitForExit(20000);
        }
        xserver.stop();
    }

    void cutRecordingIsCompletedBesideTheWindow()
    {
        const QString storage = config->filePath("storage");
        QVERIFY(QDir().mkpath(storage));
        const QString failed = e2e::recordAndKill(storage, 3000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QStringList avis = QDir(storage).entryList({"*.avi"}, QDir::Files);
        QCOMPARE(avis.size(), 1);
        const QString cut = QDir(storage).filePath(avis.first());
        QVERIFY(QFile::exists(cut + ".unfinished"));
        // What the cut file holds: rec_child writes three seconds, each frame before it reports it.
        const auto held = mediaprobe::videoPackets(cut);
        QVERIFY2(held.ok, qPrintable(held.error));
        QCOMPARE(int(held.value.size()), 3 * kFps);
        {
            QSettings settings(config->filePath("config/Vistro/Settings.ini"), QSettings::IniFormat);
            settings.setValue("base/fileStoragePath", storage);
        }

        QVERIFY(vistro.start(binDir() + "/Vistro",
                             e2e::isolatedEnvironment(config->path(), xserver.display()), binDir()));
        QCOMPARE(askUntil(
                     "signin-page", [](const QString& a) { return a == "1"; }, e2e::AgentProgram::kAnswerMs),
                 QString("1"));
        QCOMPARE(vistro.ask("register cutuser Quartz#Lantern42"), QString("started"));
        // The main page comes up; the plug-in's start asks for the repair and does not wait for it.
        const QString windows = askUntil(
            "windows", [](const QString& a) { return a.contains("commontoolsfw::CommonToolsMainPage"); },
            60000);
        QVERIFY2(windows.contains("commontoolsfw::CommonToolsMainPage"), qPrintable(windows));
        const QRegularExpression told("link=1 A recording cut short was completed: " +
                                      QRegularExpression::escape(avis.first()) + " \\(00:00:0(\\d)\\)\\.");
        const QString tips = askUntil(
            "tips", [&told](const QString& a) { return told.match(a).hasMatch(); }, 30000);
        const QRegularExpressionMatch m = told.match(tips);
        QVERIFY2(m.hasMatch(), qPrintable(tips));
        QVERIFY(!QFile::exists(cut + ".unfinished"));

        const mediaprobe::Probe info = mediaprobe::probe(cut);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoStreams, 1);
        QCOMPARE(info.audioStreams, 1);
        // No frame it held is lost, and it plays as long as they last, to a frame's time.
        const double frame = 1.0 / kFps;
        QCOMPARE(info.videoPackets, int(held.value.size()));
        QVERIFY2(std::abs(info.duration - 3.0) <= frame,
                 qPrintable(QString("%1 s in the file").arg(info.duration)));
        // The tip leaves out the part of a second.
        const int toldSeconds = m.captured(1).toInt();
        QVERIFY2(toldSeconds >= int(info.duration - frame) && toldSeconds <= int(info.duration + frame),
                 qPrintable(QString("%1 s in the file; %2").arg(info.duration).arg(tips)));
        // The window is still the user's: a camera starts in a tile.
        QCOMPARE(vistro.ask("camera Vistro N200"), QString("started"));
    }
};

VISTRO_TEST_GUILESS_MAIN(CutRecordingTest)
#include "tst_cutrecording.moc"
