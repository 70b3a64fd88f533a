// A tile's recording whose stop could not complete its file is completed by the repair at the next
// recording's start, while that recording runs; the preview area then tells the user which recording
// was completed, with its length when the repair knows it and what damage was skipped, or which ones
// were left as they were and why (with the room to free), once, and links its folder. Closing the area
// while a repair waits cancels it. Tips are read in the built English.
#include <QDesktopServices>
#include <QPainter>
#include <QSignalSpy>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "Catalogue.h"
#include "PreviewWorld.h"
#include "RecordingWorld.h"
#include "RepairTellings.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "UrlSink.h"
#include "basalt/AppConfig.h"
#include "morphex/Morphex.h"
#include "morphex/MorphexTestControl.h"
#include "recording/DiskRoom.h"
#include "recording/RecordingRepairer.h"

using namespace camwise;
using previewtest::manager;

class TestPreviewRepair : public QObject
{
    Q_OBJECT

private:
    previewtest::PreviewWorld m_world;
    QTranslator m_english;
    UrlSink m_sink;

    static QString english(const char* key)
    {
        return QCoreApplication::translate("camwise::PreviewContainerFrame", key);
    }
    QPushButton* recordBtn() const { return m_world.barButton(1, "recordBtn"); }

    // Presses record in window 1 (camera 1 with its microphone) and feeds `ms` of both streams.
    void recordFor(int ms)
    {
        trellis::test::ClearJournal();
        recordBtn()->click();
        QVERIFY(recordBtn()->isChecked());
        recordtest::RecordingWorld streams;
        streams.camera = m_world.cameras[0];
        streams.microphone = manager()->getAudioDevList().front();
        const recordtest::StreamHandles h = streams.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        keelson::LogCapture log;
        QVERIFY(streams.record(h, 30, ms, log));
    }

    // A recording of window 1 whose stop could not complete the file: kept with its marker.
    void cutRecording(QString* file, int ms = 1500)
    {
        m_world.sources->onSourceBtnClicked(1);
        QVERIFY(m_world.area->startPreview(m_world.cameras[0], USB_STREAM_MJPEG, Window1));
        QVERIFY(m_world.showFrames(1));
        recordFor(ms);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The start's repair is done before the writes fail, so the fault meets only the recording.
        QTRY_VERIFY(!RecordingRepairer::instance()->busy());
        morphex::test::FailCall(morphex::test::Fault("AviFile::write", EIO).times(1000000));
        recordBtn()->click();
        morphex::test::ClearFaults();
        QCOMPARE(m_world.lastTip(), english("RecodeFailed"));
        const QStringList avis = m_world.files("*.avi");
        QCOMPARE(avis.size(), 1);
        *file = QDir(m_world.folder->path()).filePath(avis.first());
        QVERIFY(QFile::exists(*file + ".unfinished"));
        m_world.closeTips();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(vistro::test::LoadCatalogue(m_english, "camwise", "en"));
        QCoreApplication::installTranslator(&m_english);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCoreApplication::removeTranslator(&m_english);
    }
    void init()
    {
        morphex::test::Reset();
        m_sink.urls.clear();
        QVERIFY(m_world.setUp());
    }
    void cleanup()
    {
        morphex::test::Reset();
        m_world.tearDown();
    }

    // The tip names the file completed or left as it was (up to three of those left together for lack
    // of room), says how much was skipped around damage where frames were lost, or else how much
    // damage was kept where none was, gives the length or the room to free only when the repair knows
    // it, and its link opens the file's folder.
    void tipNamesTheRecording_data()
    {
        QTest::addColumn<int>("left"); // 0 completed, else RecordingRepairer::LeftReason
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("skipped"); // completed: the bytes skipped, and those kept
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        const int noRoom = RecordingRepairer::LeftNoRoom;
        QTest::newRow("completed, length known")
            << 0 << 1 << qint64(751400) << qint64(0) << qint64(0) << "iconBtnSuccess"
            << "A recording cut short was completed: 20261215_093000.avi (00:12:31).";
        QTest::newRow("completed, length not known")
            << 0 << 1 << qint64(0) << qint64(0) << qint64(0) << "iconBtnSuccess"
            << "A recording cut short was completed: 20261215_093000.avi.";
        QTest::newRow("completed, under a second")
            << 0 << 1 << qint64(999) << qint64(0) << qint64(0) << "iconBtnSuccess"
            << "A recording cut short was completed: 20261215_093000.avi (less than a second).";
        QTest::newRow("completed, a second")
            << 0 << 1 << qint64(1000) << qint64(0) << qint64(0) << "iconBtnSuccess"
            << "A recording cut short was completed: 20261215_093000.avi (00:00:01).";
        QTest::newRow("completed around damage")
            << 0 << 1 << qint64(751400) << qint64(49152) << qint64(0) << "iconBtnWarning"
            << "A recording cut short was completed around damage: 20261215_093000.avi (00:12:31). The "
               "frames in "
               "49.2\u00a0kB of damaged data were skipped.";
        QTest::newRow("completed around damage, length not known")
            << 0 << 1 << qint64(0) << qint64(1) << qint64(0) << "iconBtnWarning"
            << "A recording cut short was completed around damage: 20261215_093000.avi. The frames in "
               "1\u00a0byte of damaged data were skipped.";
        // Frames lost are what the user needs to hear of; the bytes kept beside them cost none.
        QTest::newRow("completed around damage, some kept where no frame was lost")
            << 0 << 1 << qint64(751400) << qint64(49152) << qint64(7) << "iconBtnWarning"
            << "A recording cut short was completed around damage: 20261215_093000.avi (00:12:31). The "
               "frames in 49.2\u00a0kB of damaged data were skipped.";
        QTest::newRow("completed, a damaged byte kept")
            << 0 << 1 << qint64(751400) << qint64(0) << qint64(1) << "iconBtnWarning"
            << "A recording cut short was completed: 20261215_093000.avi (00:12:31). It holds 1\u00a0byte "
               "of damaged data; no frame was lost.";
        QTest::newRow("completed, damage kept, length not known")
            << 0 << 1 << qint64(0) << qint64(0) << qint64(2345) << "iconBtnWarning"
            << "A recording cut short was completed: 20261215_093000.avi. It holds 2.3\u00a0kB of damaged "
               "data; no frame was lost.";
        // What stands there is named and left alone, with no promise of a later try.
        QTest::newRow("a symbolic link under its name")
            << int(RecordingRepairer::LeftNotAFile) << 1 << qint64(S_IFLNK) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short cannot be completed: a symbolic link stands in place of "
               "20261215_093000.avi. The link is left alone.";
        QTest::newRow("a folder under its name")
            << int(RecordingRepairer::LeftNotAFile) << 1 << qint64(S_IFDIR) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short cannot be completed: a folder stands in place of 20261215_093000.avi. "
               "The folder is left alone.";
        QTest::newRow("a FIFO under its name")
            << int(RecordingRepairer::LeftNotAFile) << 1 << qint64(S_IFIFO) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short cannot be completed: a FIFO (named pipe) stands in place of "
               "20261215_093000.avi. It is left alone.";
        QTest::newRow("a device under its name")
            << int(RecordingRepairer::LeftNotAFile) << 1 << qint64(S_IFCHR) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short cannot be completed: something other than a file (a socket or a "
               "device) "
               "stands in place of 20261215_093000.avi. It is left alone.";
        // Rounded up: freeing 12.3 MB would not be enough.
        QTest::newRow("no room, room known")
            << noRoom << 1 << qint64(12345678) << qint64(0) << qint64(0) << "iconBtnWarning"
            << "A recording cut short could not be completed for lack of room: 20261215_093000.avi. Free at "
               "least 12.4\u00a0MB on its disk; it is completed at the next start.";
        QTest::newRow("no room, room not known")
            << noRoom << 1 << qint64(0) << qint64(0) << qint64(0) << "iconBtnWarning"
            << "A recording cut short could not be completed for lack "
               "of room: 20261215_093000.avi. Free some "
               "room on its disk; it is completed at the next start.";
        QTest::newRow("no room, two files")
            << noRoom << 2 << qint64(18800) << qint64(0) << qint64(0) << "iconBtnWarning"
            << "Recordings cut short could not be completed for lack of room: 20261215_093000.avi and "
               "20261215_093001.avi. Free at least 18.8\u00a0kB on their disk; they are completed at the "
               "next "
               "start.";
        QTest::newRow("no room, three files")
            << noRoom << 3 << qint64(1000) << qint64(0) << qint64(0) << "iconBtnWarning"
            << "Recordings cut short could not be completed for lack of room: 20261215_093000.avi, "
               "20261215_093001.avi, and 20261215_093002.avi. Free at least 1.0\u00a0kB on their disk; they "
               "are completed at the next start.";
        QTest::newRow("no room, five files, room not known")
            << noRoom << 5 << qint64(0) << qint64(0) << qint64(0) << "iconBtnWarning"
            << "Recordings cut short could not be completed for lack of room: 20261215_093000.avi, "
               "20261215_093001.avi, 20261215_093002.avi, and 2 more. Free some room on their disk; they are "
               "completed at the next start.";
        QTest::newRow("damaged")
            << int(RecordingRepairer::LeftDamaged) << 1 << qint64(0) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short is damaged and was kept as it is: 20261215_093000.avi.";
        QTest::newRow("read failed")
            << int(RecordingRepairer::LeftFailed) << 1 << qint64(EIO) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short could not be completed now: 20261215_093000.avi "
               "(a read or write error of the disk). It is kept as it is and tried again at the next "
               "start.";
        QTest::newRow("failed, an errno without words of ours")
            << int(RecordingRepairer::LeftFailed) << 1 << qint64(ENOMEM) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short could not be completed now: 20261215_093000.avi (system error 12). It "
               "is "
               "kept as it is and tried again at the next start.";
        // Never "(Success)".
        QTest::newRow("failed, no errno")
            << int(RecordingRepairer::LeftFailed) << 1 << qint64(0) << qint64(0) << qint64(0)
            << "iconBtnFailed"
            << "A recording cut short could not be completed now: 20261215_093000.avi. It is kept as it is "
               "and tried again at the next start.";
    }
    void tipNamesTheRecording()
    {
        QFETCH(int, left);
        QFETCH(int, files);
        QFETCH(qint64, value);
        QFETCH(qint64, skipped);
        QFETCH(qint64, kept);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QTemporaryDir elsewhere;
        QStringList paths;
        for (int i = 0; i < files; ++i)
            paths << elsewhere.filePath(QStringLiteral("20261215_09300%1.avi").arg(i));
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        if (left == RecordingRepairer::LeftNoRoom)
            emit repairer->signalRepairLeftNoRoom(paths, value);
        else if (left)
            emit repairer->signalRepairLeft(paths.first(), left, value);
        else
            emit repairer->signalRepaired(paths.first(), value, skipped, kept);
        QCOMPARE(m_world.lastTip(), text);
        MessageTip* tip = m_world.area->findChildren<MessageTip*>().last();
        QVERIFY(tip->findChild<QPushButton*>(icon));
        auto* link = tip->findChild<QPushButton*>("m_pOpenBtn");
        QVERIFY(link && link->isVisible());
        link->click();
        QCOMPARE(m_sink.urls.size(), 1);
        QCOMPARE(m_sink.urls.first(), QUrl::fromLocalFile(elsewhere.path()));
    }

    // What Morphex tells of a cut file reaches its own tip, once however often the folder is repaired:
    // a file of someone else's is damaged, a read that fails names its error, and so does a name that
    // is a symbolic link, a full disk names the room Morphex says the file needs, a lost block is
    // skipped, and so is a byte inserted between two chunks (from the file alone it reads as what is
    // left of a frame: nothing proves it cost none).
    void eachRepairEventReachesItsTip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file of someone else's") << "foreign";
        QTest::newRow("a read error") << "read error";
        QTest::newRow("a symbolic link") << "link";
        QTest::newRow("a full disk") << "full disk";
        QTest::newRow("a lost block") << "lost block";
        QTest::newRow("a byte inserted between two chunks") << "byte inserted";
    }
    void eachRepairEventReachesItsTip()
    {
        QFETCH(QString, kind);
        vistro::test::SmallFileSystem disk(16 << 20);
        if (kind == QLatin1String("full disk"))
            VISTRO_SKIP_UNLESS_MOUNTED(disk);
        QByteArray bytes = QByteArray("not a recording of ours ").repeated(100);
        if (kind != QLatin1String("foreign")) {
            // Long enough that its index does not fit in the slack of its last page.
            QString cut;
            cutRecording(&cut, 6000);
            if (QTest::currentTestFailed())
                return;
            bytes = repairtest::contents(cut);
            QVERIFY(QFile::remove(cut) && QFile::remove(cut + ".unfinished"));
        }
        if (kind == QLatin1String("lost block"))
            bytes = repairtest::withLostBlock(bytes);
        else if (kind == QLatin1String("byte inserted"))
            bytes = repairtest::withByteInserted(bytes);
        const QString folder = kind == QLatin1String("full disk") ? disk.path() : m_world.folder->path();
        const QString name = QStringLiteral("20261216_093000.avi");
        const QString file = QDir(folder).filePath(name);
        QTemporaryDir elsewhere;
        if (kind == QLatin1String("link")) {
            QVERIFY(repairtest::putCut(elsewhere.filePath(name), bytes));
            QVERIFY(QFile::link(elsewhere.filePath(name), file));
            QVERIFY(QFile(file + ".unfinished").open(QIODevice::WriteOnly));
        } else {
            QVERIFY(repairtest::putCut(file, bytes));
        }
        QString text;
        if (kind == QLatin1String("foreign")) {
            text = english("RecordingLeftDamaged").arg(name);
        } else if (kind == QLatin1String("read error")) {
            morphex::test::FailCall(morphex::test::Fault("AviCompleter::read", EIO).times(1000000));
            text = english("RecordingLeftFailed").arg(name, english("FileErrorIo"));
        } else if (kind == QLatin1String("link")) {
            text = english("RecordingLeftLink").arg(name);
        } else if (kind == QLatin1String("full disk")) {
            QVERIFY(disk.fill(0));
            const qint64 needed = repairtest::valueTold(repairtest::toldByMorphex(folder), MX_REPAIR_NO_ROOM);
            QVERIFY(needed > 0);
            text = english("RecordingLeftNoRoom").arg(name, MessageTip::roomNeededText(needed));
        } else {
            QTemporaryDir twin;
            QVERIFY(repairtest::putCut(twin.filePath(name), bytes));
            const auto told = repairtest::toldByMorphex(twin.path());
            // Frames may have been lost in either, and the user is told so.
            const qint64 damaged = repairtest::valueTold(told, MX_REPAIR_SKIPPED);
            QVERIFY2(damaged > 0, "Morphex did not tell the damage it completed the file around");
            QCOMPARE(repairtest::valueTold(told, MX_REPAIR_KEPT), qint64(-1));
            text = english("RecordingRepairedSkippedWithLength")
                       .arg(name, SavedLengthText(repairtest::valueTold(told, MX_REPAIR_COMPLETED)),
                            MessageTip::roomText(damaged));
        }
        m_world.closeTips();

        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        for (int repairs = 0; repairs < 3; ++repairs) {
            repairer->repair(folder.toStdString());
            QTRY_VERIFY(!repairer->busy());
            QCoreApplication::processEvents();
        }
        QStringList tips;
        for (MessageTip* tip : m_world.area->findChildren<MessageTip*>())
            tips << tip->findChild<CLabel*>("messageLabel")->strText();
        QCOMPARE(tips, QStringList{text});
    }

    // A tip open while the user switches the language says the same in the new one, its folder link
    // too, also the one that stays until the room is freed; back in English it reads as before.
    void tipsFollowALanguageSwitch_data()
    {
        QTest::addColumn<int>("left"); // 0 completed, else RecordingRepairer::LeftReason
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("no room") << int(RecordingRepairer::LeftNoRoom) << qint64(12345678)
                                 << "RecordingLeftNoRoom";
        QTest::newRow("a link") << int(RecordingRepairer::LeftNotAFile) << qint64(S_IFLNK)
                                << "RecordingLeftLink";
        QTest::newRow("a read error")
            << int(RecordingRepairer::LeftFailed) << qint64(EIO) << "RecordingLeftFailed";
        QTest::newRow("completed") << 0 << qint64(751400) << "RecordingRepairedWithLength";
    }
    void tipsFollowALanguageSwitch()
    {
        QFETCH(int, left);
        QFETCH(qint64, value);
        QFETCH(QString, key);
        const QString path = QDir(m_world.folder->path()).filePath("20261215_093000.avi");
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        if (left == RecordingRepairer::LeftNoRoom)
            emit repairer->signalRepairLeftNoRoom({path}, value);
        else if (left)
            emit repairer->signalRepairLeft(path, left, value);
        else
            emit repairer->signalRepaired(path, value, 0, 0);
        MessageTip* tip = m_world.area->findChildren<MessageTip*>().last();
        const auto shown = [tip] { return tip->findChild<CLabel*>("messageLabel")->strText(); };
        const auto link = [tip] { return tip->findChild<QPushButton*>("m_pOpenBtn")->text(); };
        const QString english = shown();
        QVERIFY2(english.startsWith(this->english(key.toLatin1().constData()).section('%', 0, 0)),
                 qPrintable(english));
        const QString englishLink = link();

        QTranslator chinese;
        QVERIFY(vistro::test::LoadCatalogue(chinese, "camwise", "zh"));
        const QString chineseKey =
            chinese.translate("camwise::PreviewContainerFrame", key.toLatin1().constData());
        QVERIFY(!chineseKey.isEmpty());
        QCoreApplication::removeTranslator(&m_english);
        QCoreApplication::installTranslator(&chinese);
        QCoreApplication::processEvents(); // the language-change events
        QVERIFY2(shown().startsWith(chineseKey.section('%', 0, 0)), qPrintable(shown()));
        QVERIFY(shown().contains("20261215_093000.avi"));
        QCOMPARE(link(), chinese.translate("MessageTip", "OpenFolder"));
        QCoreApplication::removeTranslator(&chinese);
        QCoreApplication::installTranslator(&m_english);
        QCoreApplication::processEvents();
        QCOMPARE(shown(), english);
        QCOMPARE(link(), englishLink);
    }

    // The repair's tips as the user sees them, in both skins and the three languages, for looking at by
    // eye: the pictures go to the folder VISTRO_PREVIEW_SHOTS names.
    void screenshotsOfTheTips()
    {
        const QString folder = qEnvironmentVariable("VISTRO_PREVIEW_SHOTS");
        if (folder.isEmpty()) {
            QSKIP("VISTRO_PREVIEW_SHOTS names no folder");
        }
        const QString path = QDir(m_world.folder->path()).filePath("20261215_093000.avi");
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        for (const char* language : {"en", "zh", "ru"}) {
            QTranslator translator;
            QVERIFY(vistro::test::LoadCatalogue(translator, "camwise", language));
            QCoreApplication::removeTranslator(&m_english);
            QCoreApplication::installTranslator(&translator);
            for (int skin : {0, 1}) {
                QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
                for (MessageTip* old : m_world.area->findChildren<MessageTip*>())
                    delete old;
                emit repairer->signalRepairLeftNoRoom({path}, 12345678);
                emit repairer->signalRepairLeft(path, RecordingRepairer::LeftNotAFile, qint64(S_IFLNK));
                emit repairer->signalRepairLeft(path, RecordingRepairer::LeftNotAFile, qint64(S_IFDIR));
                emit repairer->signalRepairLeft(path, RecordingRepairer::LeftNotAFile, qint64(S_IFIFO));
                emit repairer->signalRepairLeft(path, RecordingRepairer::LeftFailed, qint64(EIO));
                emit repairer->signalRepaired(path, 751400, 784, 0);
                QCoreApplication::processEvents();
                // One picture a language and skin: the tips one under another.
                QList<QPixmap> tips;
                int width = 0, height = 0;
                for (MessageTip* tip : m_world.area->findChildren<MessageTip*>()) {
                    tips << tip->grab();
                    width = qMax(width, tips.last().width());
                    height += tips.last().height() + 4;
                }
                QImage sheet(qMax(width, 1), qMax(height, 1), QImage::Format_RGB32);
                sheet.fill(Qt::gray);
                QPainter painter(&sheet);
                int y = 0;
                for (const QPixmap& tip : tips) {
                    painter.drawPixmap(0, y, tip);
                    y += tip.height() + 4;
                }
                painter.end();
                QVERIFY(
                    sheet.save(QDir(folder).filePath(QString("tips-%1-skin%2.png").arg(language).arg(skin))));
            }
            QCoreApplication::removeTranslator(&translator);
            QCoreApplication::installTranslator(&m_english);
        }
    }

    // The tip that asks the user to free room stays until closed, while one that informs closes after
    // its 3 s; a later one for the same disk takes its place, and it closes once a file it names was
    // completed (the repair tells again of those still waiting).
    void noRoomTipStaysUntilClosed()
    {
        QTemporaryDir elsewhere;
        const QStringList paths{elsewhere.filePath("20261215_093000.avi"),
                                elsewhere.filePath("20261215_093001.avi")};
        const std::shared_ptr<RecordingRepairer> repairer = RecordingRepairer::instance();
        const auto tipSaying = [this](const QString& start) -> MessageTip* {
            for (MessageTip* tip : m_world.area->findChildren<MessageTip*>()) {
                if (tip->isVisible() && tip->findChild<CLabel*>("messageLabel")->strText().startsWith(start))
                    return tip;
            }
            return nullptr;
        };
        const QString noRoom = english("RecordingLeftNoRoom").section(QLatin1Char(':'), 0, 0);
        const QString noRooms = english("RecordingsLeftNoRoom").section(QLatin1Char(':'), 0, 0);
        const QString completed = english("RecordingRepaired").section(QLatin1Char(':'), 0, 0);
        const QString damaged = english("RecordingLeftDamaged").section(QLatin1Char(':'), 0, 0);

        emit repairer->signalRepairLeftNoRoom(paths.mid(0, 1), 1000);
        emit repairer->signalRepairLeft(paths[1], RecordingRepairer::LeftDamaged, 0);
        QVERIFY(tipSaying(noRoom) && tipSaying(damaged));
        m_world.clock->advance(MessageTip::kAutoCloseMs);
        QTRY_VERIFY(!tipSaying(damaged));
        m_world.clock->advance(10 * MessageTip::kAutoCloseMs);
        QCoreApplication::processEvents();
        QPointer<MessageTip> first = tipSaying(noRoom);
        QVERIFY(first);

        // Another file joined it: one tip names both.
        emit repairer->signalRepairLeftNoRoom(paths, 2000);
        QTRY_VERIFY(!first);
        QPointer<MessageTip> both = tipSaying(noRooms);
        QVERIFY(both);
        QCOMPARE(m_world.area->findChildren<MessageTip*>().size(), 1);

        // A completed file it does not name leaves it; one it names closes it.
        emit repairer->signalRepaired(elsewhere.filePath("20261215_080000.avi"), 0, 0, 0);
        QVERIFY(both && both->isVisible());
        emit repairer->signalRepaired(paths[0], 0, 0, 0);
        QTRY_VERIFY(!both);
        QVERIFY(tipSaying(completed));

        // Closed by the user, it stays closed.
        emit repairer->signalRepairLeftNoRoom(paths.mid(1), 1000);
        QPointer<MessageTip> last = tipSaying(noRoom);
        QVERIFY(last);
        QTest::mouseClick(last->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
        QTRY_VERIFY(!last);
    }

    // The case seen from outside: a record press while the repair of a cut recording takes its time.
    // The recording starts, runs and is saved meanwhile; released, the repair completes the cut file
    // and the user is told which one.
    void recordingRunsWhileARepairWaits()
    {
        QString cut;
        cutRecording(&cut);
        if (QTest::currentTestFailed()) {
            return;
        }
        morphex::test::HoldRepairs(true);
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        recordFor(1000);
        QCOMPARE(started.count(), 1);
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        QVERIFY(m_world.showFrames(1)); // the preview stays live
        recordBtn()->click();
        QCOMPARE(m_world.lastTip(), english("RecodeSucceeded"));
        QCOMPARE(m_world.files("*.avi").size(), 2);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QCOMPARE(morphex::test::RepairsWaiting(), 1);

        morphex::test::HoldRepairs(false);
        // The tip names the file and the length the completed file holds.
        const QString name = QFileInfo(cut).fileName();
        QTRY_VERIFY2(m_world.lastTip().contains(name), qPrintable(m_world.lastTip()));
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const recordtest::Probe mended = recordtest::probe(cut);
        QVERIFY2(mended.ok, qPrintable(mended.error));
        // The file's length, to the second a reader's rounding may differ by.
        QStringList lengths;
        for (const qint64 ms : {-500, 0, 500})
            lengths << english("RecordingRepairedWithLength")
                           .arg(name, SavedLengthText(qint64(mended.duration * 1000) + ms));
        QVERIFY2(lengths.contains(m_world.lastTip()),
                 qPrintable(m_world.lastTip() + " / " + lengths.join(" | ")));
    }

    // Closing the preview area (the plug-in's exit) while the repair waits cancels it: the cut file
    // keeps its marker and its bytes for the next start.
    void closingCancelsAWaitingRepair()
    {
        QString cut;
        cutRecording(&cut);
        if (QTest::currentTestFailed()) {
            return;
        }
        const qint64 size = QFileInfo(cut).size();
        morphex::test::ClearJournal();
        morphex::test::HoldRepairs(true);
        recordFor(500);
        QTRY_COMPARE(morphex::test::RepairsWaiting(), 1);
        manager()->detach(m_world.area.get());
        m_world.area.reset(); // its tiles stop their recordings, the repairer's last holders go
        QCOMPARE(morphex::test::RepairsWaiting(), 0);
        const auto calls = morphex::test::Journal("MX_RepairUnfinishedEx");
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().result, MX_ERR_CANCELLED);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QCOMPARE(QFileInfo(cut).size(), size);
    }
};

VISTRO_TEST_MAIN(TestPreviewRepair)
#include "tst_previewrepair.moc"
