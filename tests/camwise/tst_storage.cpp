#include <QTest>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "MediaProbe.h"
#include "PcmFormat.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "recording/Storage.h"

using camwise::CStorage;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray le32(uint32_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}
QByteArray le16(uint16_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}

QByteArray pcm(int size, int seed)
{
    QByteArray d(size, 0);
    for (int i = 0; i < size; ++i)
        d[i] = char((i * 7 + seed) & 0xff);
    return d;
}

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT
private slots:
    // One second of 16 kHz mono 16-bit PCM, handed in as pieces of any size, is a 32,044-byte file.
    void goldenWav_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("one call") << 32000;
        QTest::newRow("20 ms pieces") << 640;
        QTest::newRow("odd pieces") << 777;
    }
    void goldenWav()
    {
        QFETCH(int, piece);
        QTemporaryDir dir;
        const QString path = dir.filePath("mic.wav");
        const QByteArray samples = pcm(32000, 3);
        {
            CStorage storage;
            storage.setAudioParam(pcmFormat(1, 16000, 16));
            QVERIFY(storage.StartStorage(path.toStdString()));
            QVERIFY(storage.isOpen());
            for (int off = 0; off < samples.size(); off += piece)
                storage.InputData(reinterpret_cast<const unsigned char*>(samples.constData()) + off,
                                  unsigned(qMin(piece, samples.size() - off)));
            QCOMPARE(storage.byteCount(), 32000u);
            (void)storage.StopStorage(std::string()); // the file is checked below
            QVERIFY(!storage.isOpen());
        }
        const QByteArray golden = QByteArray("RIFF") + le32(32036) + "WAVE" + "fmt " + le32(16) + le16(1) +
                                  le16(1) + le32(16000) + le32(32000) + le16(2) + le16(16) + "data" +
                                  le32(32000);
        QCOMPARE(golden.size(), 44);
        const QByteArray file = readAll(path);
        QCOMPARE(file.size(), 32044);
        QCOMPARE(file.left(44).toHex(), golden.toHex());
        QCOMPARE(file.mid(44), samples);
    }

    // While writing the header says 36/0; the destructor completes an open file.
    void headerDuringAndAfter()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.wav");
        auto* storage = new CStorage;
        storage->setAudioParam(pcmFormat(2, 48000, 16));
        QVERIFY(storage->StartStorage(path.toStdString()));
        const QByteArray during = readAll(path);
        QCOMPARE(during.size(), 44);
        QCOMPARE(during.mid(4, 4), le32(36));
        QCOMPARE(during.mid(28, 4), le32(192000)); // byte rate
        QCOMPARE(during.mid(32, 2), le16(4));      // block alignment from the format
        QCOMPARE(during.mid(40, 4), le32(0));
        storage->InputData(reinterpret_cast<const unsigned char*>("abcd"), 4);
        storage->InputData(nullptr, 4); // nothing to write, nothing counted
        delete storage;
        const QByteArray after = readAll(path);
        QCOMPARE(after.size(), 48);
        QCOMPARE(after.mid(4, 4), le32(40));
        QCOMPARE(after.mid(40, 4), le32(4));
    }

    void inputWithoutFileCountsNothing()
    {
        CStorage storage;
        storage.InputData(reinterpret_cast<const unsigned char*>("abcd"), 4);
        QCOMPARE(storage.byteCount(), 0u);
        QVERIFY(storage.StopStorage("ignored.wav")); // no file: nothing happens
        QVERIFY(!QFile::exists("ignored.wav"));
    }

    // A start while a file is open completes that file first under its own name.
    void restartCompletesTheOpenFile()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.wav");
        const QString b = dir.filePath("b.wav");
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 8000, 8));
        QVERIFY(storage.StartStorage(a.toStdString()));
        storage.InputData(reinterpret_cast<const unsigned char*>("xyz"), 3);
        QVERIFY(storage.StartStorage(b.toStdString()));
        QCOMPARE(readAll(a).size(), 47);
        QCOMPARE(readAll(a).mid(40, 4), le32(3));
        QCOMPARE(storage.byteCount(), 0u);
        (void)storage.StopStorage(std::string()); // the file is checked below
        QCOMPARE(readAll(b).mid(40, 4), le32(0));
    }

    void twoWritersKeepTheirOwnFiles()
    {
        QTemporaryDir dir;
        CStorage one, two;
        one.setAudioParam(pcmFormat(1, 16000, 16));
        two.setAudioParam(pcmFormat(2, 48000, 16));
        QVERIFY(one.StartStorage(dir.filePath("1.wav").toStdString()));
        QVERIFY(two.StartStorage(dir.filePath("2.wav").toStdString()));
        const QByteArray d = pcm(1000, 1);
        one.InputData(reinterpret_cast<const unsigned char*>(d.constData()), 100);
        two.InputData(reinterpret_cast<const unsigned char*>(d.constData()), 1000);
        (void)one.StopStorage(std::string()); // the files are checked below
        (void)two.StopStorage(std::string());
        QCOMPARE(readAll(dir.filePath("1.wav")).mid(40, 4), le32(100));
        QCOMPARE(readAll(dir.filePath("2.wav")).mid(40, 4), le32(1000));
        QCOMPARE(readAll(dir.filePath("2.wav")).mid(22, 2), le16(2));
    }

    // The final name: replaced in one step, and never lost when the rename fails.
    void stopWithFinalName_data()
    {
        QTest::addColumn<QString>("finalName");
        QTest::addColumn<bool>("oldFinal");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("empty name keeps the file") << "" << false << false;
        QTest::newRow("own name keeps the file") << "rec.tmp" << false << false;
        QTest::newRow("new name") << "final.wav" << false << true;
        QTest::newRow("existing name is replaced") << "final.wav" << true << true;
        QTest::newRow("rename onto a folder fails") << "folder" << false << false;
    }
    void stopWithFinalName()
    {
        QFETCH(QString, finalName);
        QFETCH(bool, oldFinal);
        QFETCH(bool, renamed);
        QTemporaryDir dir;
        const QString own = dir.filePath("rec.tmp");
        const QString fin = finalName.isEmpty() ? QString() : dir.filePath(finalName);
        if (oldFinal) {
            QFile f(fin);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old recording");
        }
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QFile(dir.filePath("folder/keep")).open(QIODevice::WriteOnly);
        keelson::LogCapture log;
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 16000, 16));
        QVERIFY(storage.StartStorage(own.toStdString()));
        storage.InputData(reinterpret_cast<const unsigned char*>("abcdef"), 6);
        (void)storage.StopStorage(fin.toStdString()); // the file is checked below
        const QString result = renamed ? fin : own;
        QCOMPARE(readAll(result).size(), 50);
        QCOMPARE(readAll(result).mid(44), QByteArray("abcdef"));
        if (renamed)
            QVERIFY(!QFile::exists(own));
        if (finalName == "folder") {
            QVERIFY(log.contains(keelson::LogLevel::Error, "Filed to PVX_RenameFile"));
            QVERIFY(QFile::exists(dir.filePath("folder/keep")));
        } else {
            QVERIFY2(!log.contains(keelson::LogLevel::Error, "CStorage"), log.dump().c_str());
        }
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("header write fails on a full disk") << "full";
    }
    void startFailures()
    {
        QFETCH(QString, kind);
        vistro::test::SmallFileSystem disk(256 * 1024);
        if (kind == "full") {
            VISTRO_SKIP_UNLESS_MOUNTED(disk);
            QVERIFY(disk.fill(0));
        }
        keelson::LogCapture log;
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 16000, 16));
        QTemporaryDir dir;
        // The file is created (that takes no room), then its header finds none.
        const std::string path = kind == "missing" ? dir.filePath("no/such/dir/a.wav").toStdString()
                                                   : disk.filePath("a.wav").toStdString();
        QVERIFY(!storage.StartStorage(path));
        QVERIFY(!storage.isOpen()); // a failed header write does not leave the file open
        QVERIFY(log.contains(keelson::LogLevel::Error,
                             "AudioRecord Filed to PVX_OpenFile, the file name = [" + path + "]."));
        if (kind == "full")
            QVERIFY(log.contains(keelson::LogLevel::Error,
                                 "Filed to write wav head PVX_WriteFile, pvx error code: [28]"));
    }

    // A disk that fills mid-file ends the file there: what reached the disk stays, cut to whole sample
    // frames, under a header that counts exactly that, and the stop succeeds. With room again, the next
    // file is whole.
    void diskFillsMidFile_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("frameCut");
        // The file system gives room in pages: the failing write stops at a page boundary, where a
        // 6-byte frame is cut in half unless the page count happens to suit it (636 KiB does not).
        QTest::newRow("mono 16-bit 16 kHz in 20 ms pieces, 64 KiB free")
            << 1 << 16000 << 16 << 640 << 64 * 1024 << false;
        QTest::newRow("stereo 24-bit 48 kHz in odd pieces: a half frame goes")
            << 2 << 48000 << 24 << 777 << 636 * 1024 << true;
    }
    void diskFillsMidFile()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, piece);
        QFETCH(int, room);
        QFETCH(bool, frameCut);
        vistro::test::SmallFileSystem disk(2 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QString path = disk.filePath("full.wav");
        CStorage storage;
        storage.setAudioParam(pcmFormat(uint16_t(channels), uint32_t(rate), uint16_t(bits)));
        QVERIFY(storage.StartStorage(path.toStdString()));
        QVERIFY(disk.fill(room));
        const int byteRate = channels * rate * bits / 8;
        const int frame = channels * bits / 8;
        const QByteArray samples = pcm(5 * byteRate, 9);
        keelson::LogCapture log;
        for (int off = 0; off < samples.size(); off += piece)
            storage.InputData(reinterpret_cast<const unsigned char*>(samples.constData()) + off,
                              unsigned(qMin(piece, samples.size() - off)));
        QVERIFY(storage.endedByFullDisk());
        QVERIFY(storage.isOpen()); // until its stop
        QVERIFY(log.contains(keelson::LogLevel::Error,
                             "[ZR],[CStorage::InputData]Filed to PVX_WriteFile, pvx error code: [28]."));
        QCOMPARE(log.count("Filed to PVX_WriteFile"), 1); // nothing was tried after the first failure
        QVERIFY(storage.StopStorage(std::string()));

        const QByteArray file = readAll(path);
        QVERIFY(file.size() > 44);
        const uint32_t dataSize = qFromLittleEndian<uint32_t>(file.constData() + 40);
        QCOMPARE(qint64(file.size()), 44 + qint64(dataSize));
        QCOMPARE(file.mid(4, 4), le32(36 + dataSize));
        QCOMPARE(dataSize % uint32_t(frame), 0u);
        QCOMPARE(file.size() % int(::sysconf(_SC_PAGESIZE)) != 0, frameCut);
        QCOMPARE(file.mid(44), samples.left(int(dataSize)));
        QVERIFY(storage.endedByFullDisk());
        QCOMPARE(storage.heldMs(), int64_t(dataSize) * 1000 / byteRate);
        const mediaprobe::Probe probe = mediaprobe::probe(path);
        QVERIFY2(probe.ok, qPrintable(probe.error));
        QCOMPARE(probe.audioStreams, 1);
        QCOMPARE(probe.channels, channels);
        const double fit = std::floor(double(room) / byteRate);
        QVERIFY2(probe.duration >= fit - 1, qPrintable(QString::number(probe.duration)));

        disk.release();
        const QString next = disk.filePath("next.wav");
        QVERIFY(storage.StartStorage(next.toStdString()));
        QVERIFY(!storage.endedByFullDisk());
        storage.InputData(reinterpret_cast<const unsigned char*>(samples.constData()), unsigned(byteRate));
        QVERIFY(storage.StopStorage(std::string()));
        QCOMPARE(readAll(next).mid(44), samples.left(byteRate));
        QCOMPARE(storage.heldMs(), int64_t(1000));
        QVERIFY(!storage.endedByFullDisk());
    }

    // No room left at the stop: the final header overwrites bytes the file has and needs none.
    void fullDiskAtTheStop_data()
    {
        QTest::addColumn<bool>("writeAfter");
        QTest::newRow("nothing written after the disk filled") << false;
        QTest::newRow("a write found the disk full") << true;
    }
    void fullDiskAtTheStop()
    {
        QFETCH(bool, writeAfter);
        vistro::test::SmallFileSystem disk(1 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const QString path = disk.filePath("stop.wav");
        const QByteArray samples = pcm(64000, 2);
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 16000, 16));
        auto input = [&](int from, int n) {
            storage.InputData(reinterpret_cast<const unsigned char*>(samples.constData()) + from,
                              unsigned(n));
        };
        QVERIFY(storage.StartStorage(path.toStdString()));
        input(0, 32000);
        QVERIFY(disk.fill(0));
        QCOMPARE(disk.freeBytes(), 0);
        if (writeAfter)
            input(32000, 32000);
        QCOMPARE(storage.endedByFullDisk(), writeAfter);
        QVERIFY(storage.StopStorage(std::string()));
        const QByteArray file = readAll(path);
        const uint32_t dataSize = qFromLittleEndian<uint32_t>(file.constData() + 40);
        QCOMPARE(qint64(file.size()), 44 + qint64(dataSize));
        QCOMPARE(file.mid(4, 4), le32(36 + dataSize));
        QCOMPARE(file.mid(44), samples.left(int(dataSize)));
        // Without a write after the disk filled, the file has all of it; with one, what fit of it.
        QVERIFY(writeAfter ? dataSize > 32000 && dataSize < 64000 : dataSize == 32000);
    }

    // While samples come in, the header on disk is brought up to date at least once a second, so a
    // recording cut by a crash keeps all but its last second; samples still go on at the end.
    void headerKeptCurrentWhileRecording()
    {
        keelson::VirtualClock clock;
        QTemporaryDir dir;
        const QString path = dir.filePath("cut.wav");
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 16000, 16));
        QVERIFY(storage.StartStorage(path.toStdString()));
        const QByteArray samples = pcm(3000, 5);
        auto input = [&](int from, int n) {
            storage.InputData(reinterpret_cast<const unsigned char*>(samples.constData()) + from, n);
        };
        input(0, 1000);
        clock.advance(CStorage::kHeaderUpdateMs - 1);
        input(1000, 500);
        QCOMPARE(readAll(path).mid(40, 4), le32(0)); // not yet a second
        clock.advance(1);
        input(1500, 500);
        QByteArray onDisk = readAll(path); // what a reader finds if the process died now
        QCOMPARE(onDisk.size(), 44 + 2000);
        QCOMPARE(onDisk.mid(4, 4), le32(36 + 2000));
        QCOMPARE(onDisk.mid(40, 4), le32(2000));
        input(2000, 1000); // appended at the end, not after the header
        clock.advance(CStorage::kHeaderUpdateMs);
        input(0, 0); // nothing to write: the header waits for samples
        QCOMPARE(readAll(path).mid(40, 4), le32(2000));
        QVERIFY(storage.StopStorage(std::string()));
        onDisk = readAll(path);
        QCOMPARE(onDisk.mid(40, 4), le32(3000));
        QCOMPARE(onDisk.mid(44), samples);
    }

    // A stop that cannot seek back to the header reports it and still leaves a readable file.
    void stopWhoseSeekFails_data()
    {
        QTest::addColumn<bool>("fileStillThere");
        QTest::newRow("header written through a second handle") << true;
        QTest::newRow("file gone: reported as not completed") << false;
    }
    void stopWhoseSeekFails()
    {
        QFETCH(bool, fileStillThere);
        keelson::VirtualClock clock;
        QTemporaryDir dir;
        const QString path = dir.filePath("s.wav");
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 16000, 16));
        QVERIFY(storage.StartStorage(path.toStdString()));
        storage.InputData(reinterpret_cast<const unsigned char*>("good"), 4);
        const int fd = openFdOf(path);
        QVERIFY(fd >= 0);
        if (!fileStillThere) {
            QVERIFY(QFile::remove(path));
        }
        // A pipe in place of the file: every seek fails with ESPIPE.
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        QVERIFY(::dup2(pipeFds[1], fd) == fd);
        keelson::LogCapture log;
        QCOMPARE(storage.StopStorage(std::string()), fileStillThere);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        QVERIFY(log.contains(keelson::LogLevel::Error, "[ZR],[CStorage::StopStorage]Filed to PVX_FileSeek"));
        QVERIFY(!storage.isOpen());
        if (fileStillThere) {
            const QByteArray file = readAll(path);
            QCOMPARE(file.size(), 48);
            QCOMPARE(file.mid(4, 4), le32(40));
            QCOMPARE(file.mid(40, 4), le32(4));
            QCOMPARE(file.mid(44), QByteArray("good"));
        } else {
            QVERIFY(log.contains(keelson::LogLevel::Error, "not completed"));
        }
    }

    // A stop on one thread while another hands in samples: nothing is written after the stop, and
    // every file's header counts exactly the samples it holds.
    void stopRacingInput()
    {
        keelson::VirtualClock clock;
        QTemporaryDir dir;
        CStorage storage;
        storage.setAudioParam(pcmFormat(1, 16000, 16));
        std::atomic<bool> done{false};
        const QByteArray chunk = pcm(320, 3);
        std::thread feeder([&] {
            while (!done) {
                storage.InputData(reinterpret_cast<const unsigned char*>(chunk.constData()), 320);
            }
        });
        keelson::LogCapture log;
        for (int round = 0; round < 50; ++round) {
            const QString path = dir.filePath(QString("r%1.wav").arg(round));
            QVERIFY(storage.StartStorage(path.toStdString()));
            clock.advance(400); // header updates happen while the feeder writes
            QVERIFY(storage.StopStorage(dir.filePath(QString("f%1.wav").arg(round)).toStdString()));
        }
        done = true;
        feeder.join();
        QVERIFY2(!log.contains(keelson::LogLevel::Error, "CStorage"), log.dump().c_str());
        for (int round = 0; round < 50; ++round) {
            const QByteArray file = readAll(dir.filePath(QString("f%1.wav").arg(round)));
            QVERIFY(file.size() >= 44);
            QCOMPARE(file.mid(40, 4), le32(uint32_t(file.size() - 44)));
            QCOMPARE((file.size() - 44) % 320, 0);
        }
    }

private:
    // The descriptor this process holds open on path, -1 when none.
    static int openFdOf(const QString& path)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        for (int i = 3; i < 1024; ++i) {
            char link[64], target[1024] = {};
            snprintf(link, sizeof link, "/proc/self/fd/%d", i);
            const ssize_t n = readlink(link, target, sizeof target - 1);
            if (n > 0 && QString::fromLocal8Bit(target) == canonical)
                return i;
        }
        return -1;
    }
};

VISTRO_TEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
