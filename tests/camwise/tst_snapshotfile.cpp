// A snapshot's file: a kill at any step of its write leaves no file under a snapshot's name or the
// whole picture, and the next start completes or removes the hidden part it left; a full disk keeps
// what fit under the snapshot's name and says so.
#include <QScopeGuard>
#include <QTest>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "SmallFileSystem.h"
#include "TestMain.h"
#include "recording/SnapshotFile.h"
#include "recording/SnapshotTestControl.h"

using camwise::SnapshotWrite;

namespace {

// A picture of noise: large enough to take several blocks of the write.
QByteArray noisePicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, random.generate());
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// A picture whose header holds a thumbnail of its own, as cameras write them (an EXIF segment): the
// thumbnail's end marker lies inside the picture.
QByteArray withThumbnail(const QByteArray& picture)
{
    const QByteArray thumbnail = noisePicture(8, 8, 7);
    QByteArray exif = QByteArray("Exif\0\0", 6) + thumbnail;
    const int length = exif.size() + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xFF));
    return picture.left(2) + app1 + exif + picture.mid(2);
}

bool whole(const QByteArray& bytes)
{
    return camwise::jpegIsWhole(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file of the folder, hidden ones too, but a small file system's own fillers.
QStringList filesIn(const QString& folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString& f) { return f.startsWith(QLatin1String(".filler-")); }),
                files.end());
    return files;
}

SnapshotWrite write(const QString& stem, const QByteArray& picture)
{
    return camwise::writeSnapshot(QFile::encodeName(stem).toStdString(),
                                  reinterpret_cast<const uint8_t*>(picture.constData()),
                                  size_t(picture.size()));
}

int finish(const QString& folder)
{
    return camwise::finishSnapshotParts(QFile::encodeName(folder).toStdString());
}

} // namespace

class TestSnapshotFile : public QObject
{
    Q_OBJECT

private slots:
    // Whole only from the start marker to the end marker at its end: every shorter cut of a picture
    // is not, also one that ends on the end marker of a thumbnail inside it.
    void onlyAWholePictureIsWhole_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("a picture") << noisePicture(64, 48, 1);
        QTest::newRow("a picture with a thumbnail") << withThumbnail(noisePicture(64, 48, 2));
        QImage grey(40, 30, QImage::Format_Grayscale8);
        grey.fill(128);
        QByteArray progressive;
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPG");
        writer.setProgressiveScanWrite(true);
        writer.write(grey);
        QTest::newRow("a progressive picture of one colour") << progressive;
    }
    void onlyAWholePictureIsWhole()
    {
        QFETCH(QByteArray, picture);
        QVERIFY(!QImage::fromData(picture).isNull());
        QVERIFY(whole(picture));
        for (int cut = 0; cut < picture.size(); ++cut) {
            QVERIFY2(!whole(picture.left(cut)), qPrintable(QString::number(cut)));
        }
        QVERIFY(!whole(picture + QByteArray(1, '\0')));
        QVERIFY(!whole(QByteArray(64, '\0')));
    }

    // A kill at each step of a snapshot's write, the writer in a process of its own: under the
    // snapshot's name there is nothing or the whole picture, never a part; the next start completes a
    // part that holds the whole picture and removes one that does not, so that afterwards the folder
    // holds nothing or the whole picture under its name, and nothing hidden.
    void aKillAtEveryStepLeavesNothingOrTheWholePicture()
    {
        QTemporaryDir dir;
        const QByteArray picture = noisePicture(640, 480, 3);
        QVERIFY2(picture.size() > 3 * 64 * 1024, qPrintable(QString::number(picture.size())));
        const QString source = dir.filePath("source.bin");
        QVERIFY(put(source, picture));
        const QString folder = dir.filePath("storage");
        QVERIFY(QDir().mkdir(folder));
        const QString stem = QDir(folder).filePath("2024-03-04 09.05.03");
        const QString name = "2024-03-04 09.05.03.jpg";
        bool finished = false;
        int picturesLeft = 0;
        for (int step = 1; !finished; ++step) {
            QVERIFY2(step < 100, "the write never ended");
            QProcess child;
            child.start(QCoreApplication::applicationDirPath() + "/snap_child",
                        {stem, source, QString::number(step)});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains('\n') && child.waitForReadyRead(30000)) {
                said += child.readAllStandardOutput();
            }
            finished = said.startsWith("done");
            if (!finished) {
                QCOMPARE(said, QByteArray("ready\n"));
                child.kill();
            }
            QVERIFY(child.waitForFinished(30000));

            // Under the snapshot's name: nothing, or the whole picture.
            const QStringList named = QDir(folder).entryList(QDir::Files, QDir::Name);
            QVERIFY2(named.isEmpty() ||
                         (named == QStringList{name} && contents(QDir(folder).filePath(name)) == picture),
                     qPrintable(QString("step %1: %2").arg(step).arg(named.join(','))));
            // The next start.
            const int completed = finish(folder);
            QVERIFY(completed == 0 || named.isEmpty());
            const QStringList left = filesIn(folder);
            QVERIFY2(left.isEmpty() || left == QStringList{name}, qPrintable(left.join(',')));
            if (!left.isEmpty()) {
                QCOMPARE(contents(QDir(folder).filePath(name)), picture);
                ++picturesLeft;
                QVERIFY(QFile::remove(QDir(folder).filePath(name)));
            }
        }
        // Once all of it was written, every kill kept the picture: after the last block, the sync
        // and the name.
        QVERIFY2(picturesLeft >= 3, qPrintable(QString::number(picturesLeft)));
    }

    // What a kill left, met by the next start. Parts the writer still holds or is about to lock are
    // its own; files that only look alike are not ours.
    void theStartFinishesWhatAKillLeft_data()
    {
        QTest::addColumn<QStringList>("files"); // name=content: "picture", "torn", "empty", "big"
        QTest::addColumn<QStringList>("after"); // name=content once the start is done
        QTest::addColumn<int>("completed");
        const QString own = QString::number(::getpid());
        QTest::newRow("a whole picture, not yet named")
            << QStringList{".a.jpg.999999-0.part=picture"} << QStringList{"a.jpg=picture"} << 1;
        QTest::newRow("a whole picture whose name was taken meanwhile")
            << QStringList{".a.jpg.999999-0.part=picture", "a.jpg=torn"}
            << QStringList{"a.jpg=torn", "a_2.jpg=picture"} << 1;
        QTest::newRow("a torn picture") << QStringList{".a.jpg.999999-3.part=torn"} << QStringList{} << 0;
        QTest::newRow("an empty part of a writer that is gone")
            << QStringList{".a.jpg.999999-0.part=empty"} << QStringList{} << 0;
        QTest::newRow("an empty part of a writer that runs")
            << QStringList{".a.jpg." + own + "-0.part=empty"}
            << QStringList{".a.jpg." + own + "-0.part=empty"} << 0;
        QTest::newRow("an older version's picture and its empty name")
            << QStringList{".a.jpg.part=picture", "a.jpg=empty"} << QStringList{"a.jpg=picture"} << 1;
        QTest::newRow("an older version's torn picture and its empty name")
            << QStringList{".a.jpg.part=torn", "a.jpg=empty"} << QStringList{} << 0;
        QTest::newRow("a file that only looks like a part")
            << QStringList{".a.jpg.x-0.part=torn", ".notes.part=torn", "a.jpg.part=torn"}
            << QStringList{".a.jpg.x-0.part=torn", ".notes.part=torn", "a.jpg.part=torn"} << 0;
        QTest::newRow("larger than any picture of ours")
            << QStringList{".a.jpg.999999-0.part=big"} << QStringList{".a.jpg.999999-0.part=big"} << 0;
    }
    void theStartFinishesWhatAKillLeft()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, after);
        QFETCH(int, completed);
        QTemporaryDir dir;
        const QByteArray picture = noisePicture(64, 48, 4);
        const auto bytesOf = [&picture](const QString& what) {
            return what == "picture" ? picture
                   : what == "torn"  ? picture.left(picture.size() / 2)
                   : what == "big"   ? QByteArray(11 << 20, '\x55')
                                     : QByteArray();
        };
        for (const QString& file : files) {
            QVERIFY(put(dir.filePath(file.section('=', 0, 0)), bytesOf(file.section('=', 1))));
        }
        QCOMPARE(finish(dir.path()), completed);
        QStringList expected;
        for (const QString& file : after) {
            expected << file.section('=', 0, 0);
        }
        expected.sort();
        QCOMPARE(filesIn(dir.path()), expected);
        for (const QString& file : after) {
            QCOMPARE(contents(dir.filePath(file.section('=', 0, 0))), bytesOf(file.section('=', 1)));
        }
    }

    // A part its writer holds locked is not touched, whatever it holds; once let go, it is finished.
    void aPartBeingWrittenIsLeftToItsWriter()
    {
        QTemporaryDir dir;
        const QByteArray picture = noisePicture(64, 48, 5);
        const QString part = dir.filePath(".a.jpg.999999-0.part");
        QVERIFY(put(part, picture.left(100)));
        const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        QCOMPARE(finish(dir.path()), 0);
        QCOMPARE(contents(part), picture.left(100));
        QVERIFY(put(part, picture));
        ::close(fd);
        QCOMPARE(finish(dir.path()), 1);
        QCOMPARE(filesIn(dir.path()), QStringList{"a.jpg"});
    }

    // Written when the name is free, next to it when not, and never over a file: each write takes a
    // name of its own, with nothing hidden left behind.
    void namesAreTakenNotOverwritten()
    {
        QTemporaryDir dir;
        const QString stem = dir.filePath("s");
        const QByteArray picture = noisePicture(64, 48, 6);
        QVERIFY(put(dir.filePath("s_2.jpg"), "user's"));
        for (const char* name : {"s.jpg", "s_3.jpg", "s_4.jpg"}) {
            const SnapshotWrite w = write(stem, picture);
            QCOMPARE(int(w.outcome), int(SnapshotWrite::Saved));
            QCOMPARE(QString::fromStdString(w.path), dir.filePath(name));
            QCOMPARE(contents(dir.filePath(name)), picture);
        }
        QCOMPARE(contents(dir.filePath("s_2.jpg")), QByteArray("user's"));
        QCOMPARE(filesIn(dir.path()), (QStringList{"s.jpg", "s_2.jpg", "s_3.jpg", "s_4.jpg"}));
        // A folder that cannot be written: nothing at all, and why.
        const SnapshotWrite none = write(dir.filePath("missing/s"), picture);
        QCOMPARE(int(none.outcome), int(SnapshotWrite::Failed));
        QCOMPARE(none.error, ENOENT);
    }

    // Where the file system has no hard links, the picture takes its name by a rename that never
    // replaces: the next free name, the user's file kept, nothing hidden left; a kill at every step
    // still leaves nothing or the whole picture under a name.
    void withoutHardLinksARenameNamesIt()
    {
        QTemporaryDir dir;
        const QString stem = dir.filePath("s");
        const QByteArray picture = noisePicture(64, 48, 9);
        QVERIFY(put(dir.filePath("s.jpg"), "user's"));
        camwise::test::RefuseSnapshotLinks(true);
        const auto linksBack = qScopeGuard([] { camwise::test::RefuseSnapshotLinks(false); });
        const SnapshotWrite w = write(stem, picture);
        QCOMPARE(int(w.outcome), int(SnapshotWrite::Saved));
        QCOMPARE(QString::fromStdString(w.path), dir.filePath("s_2.jpg"));
        QCOMPARE(contents(dir.filePath("s_2.jpg")), picture);
        QCOMPARE(contents(dir.filePath("s.jpg")), QByteArray("user's"));
        QCOMPARE(filesIn(dir.path()), (QStringList{"s.jpg", "s_2.jpg"}));
        // A hidden part a kill left is named the same way at the next start.
        const QString part = dir.filePath(".s.jpg.part");
        QVERIFY(put(part, picture));
        QCOMPARE(finish(dir.path()), 1);
        QCOMPARE(contents(dir.filePath("s_3.jpg")), picture);
        QCOMPARE(filesIn(dir.path()), (QStringList{"s.jpg", "s_2.jpg", "s_3.jpg"}));
    }

    // With every name of the stem taken the picture is not lost: it stays under its hidden name, and
    // the next start names it once a name is free.
    void aPictureWithNoFreeNameIsKeptForTheStart()
    {
        QTemporaryDir dir;
        const QString stem = dir.filePath("s");
        for (int n = 1; n <= 999; ++n)
            QVERIFY(put(dir.filePath(n < 2 ? QString("s.jpg") : QString("s_%1.jpg").arg(n)), "user's"));
        const QByteArray picture = noisePicture(64, 48, 7);
        const SnapshotWrite w = write(stem, picture);
        QCOMPARE(int(w.outcome), int(SnapshotWrite::Failed));
        QCOMPARE(w.error, EEXIST);
        const QStringList hidden = QDir(dir.path()).entryList({".*.part"}, QDir::Files | QDir::Hidden);
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(contents(dir.filePath(hidden.first())), picture);
        QVERIFY(QFile::remove(dir.filePath("s_500.jpg")));
        QCOMPARE(finish(dir.path()), 1);
        QCOMPARE(contents(dir.filePath("s_500.jpg")), picture);
        QCOMPARE(contents(dir.filePath("s_501.jpg")), QByteArray("user's"));
        QVERIFY(QDir(dir.path()).entryList({".*.part"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // Which failed write the tip tells as a full disk: want of room only, not any error.
    void aFullDiskIsWantOfRoomOnly_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("full");
        QTest::newRow("no room") << ENOSPC << true;
        QTest::newRow("a quota") << EDQUOT << true;
        QTest::newRow("the largest file allowed") << EFBIG << true;
        QTest::newRow("an I/O error") << EIO << false;
        QTest::newRow("no right") << EACCES << false;
    }
    void aFullDiskIsWantOfRoomOnly()
    {
        QFETCH(int, error);
        QFETCH(bool, full);
        SnapshotWrite w;
        w.error = error;
        QCOMPARE(w.diskFull(), full);
    }

    // The kernel's own full disk: with no room nothing is left; with room for part of the picture,
    // what fit is kept under the snapshot's name and told as cut short; nothing hidden stays.
    void aFullDiskKeepsWhatFitAndSaysSo_data()
    {
        QTest::addColumn<qint64>("room"); // left on the disk, -1: all of it
        QTest::addColumn<int>("outcome");
        QTest::newRow("no room") << qint64(0) << int(SnapshotWrite::Failed);
        QTest::newRow("room for part of it") << qint64(64 << 10) << int(SnapshotWrite::CutShort);
        QTest::newRow("room for all of it") << qint64(-1) << int(SnapshotWrite::Saved);
    }
    void aFullDiskKeepsWhatFitAndSaysSo()
    {
        QFETCH(qint64, room);
        QFETCH(int, outcome);
        vistro::test::SmallFileSystem disk(2 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QByteArray picture = noisePicture(640, 480, 8);
        QVERIFY(picture.size() > 3 * (64 << 10));
        if (room >= 0) {
            QVERIFY(disk.fill(room));
        }
        const SnapshotWrite w = write(QDir(disk.path()).filePath("s"), picture);
        QCOMPARE(int(w.outcome), outcome);
        if (outcome == SnapshotWrite::Failed) {
            QCOMPARE(w.error, ENOSPC);
            QCOMPARE(filesIn(disk.path()), QStringList());
            return;
        }
        QCOMPARE(QString::fromStdString(w.path), QDir(disk.path()).filePath("s.jpg"));
        QCOMPARE(filesIn(disk.path()), QStringList{"s.jpg"});
        const QByteArray kept = contents(QDir(disk.path()).filePath("s.jpg"));
        if (outcome == SnapshotWrite::Saved) {
            QCOMPARE(kept, picture);
        } else {
            QCOMPARE(w.error, ENOSPC);
            QVERIFY(w.diskFull());
            QVERIFY(kept.size() > 0 && kept.size() < picture.size());
            QCOMPARE(kept, picture.left(kept.size()));
        }
    }
};

VISTRO_TEST_MAIN(TestSnapshotFile)
#include "tst_snapshotfile.moc"
