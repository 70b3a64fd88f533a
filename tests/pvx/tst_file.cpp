/*
 * Checks the pvx file calls on files in a temporary folder: opening by flag combination, writing,
 * seeking and closing, renaming and deleting, and the byte order of PVX_Htonl. In the failure
 * paths each call must return -1 and PVX_GetSystemLastError must give the expected errno. Every
 * test makes its own QTemporaryDir, so no file outlives a row. Rows that open a handle before the
 * failing call save the error right after that call, close the handle, and then put the error back
 * into errno before the shared checks.
 */
#include <QTest>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

#include "TestMain.h"
#include "pvx/pvx.h"

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY in a void helper only returns from the helper: a failed open ends it with nothing
// written, and the calling test goes on.
void writeText(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestPvxFile : public QObject
{
    Q_OBJECT
private slots:
    // Flags 22 with attribute 8192: written from the start, created when missing, emptied when present.
    void writeCreateTruncate_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing file is created") << false;
        QTest::newRow("present file is emptied") << true;
    }
    void writeCreateTruncate()
    {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        // 100 bytes, more than the 11 written below, so any tail kept from the old content would
        // show in the final compare.
        if (exists)
            writeText(path, QByteArray(100, 'x'));
        // Ties the literal 22, also used by the open-missing-dir row below, to the three flags it
        // is made of.
        QCOMPARE(PVX_FILE_WRITE | PVX_FILE_CREATE | PVX_FILE_TRUNCATE, 22);
        const PVX_FILE f = PVX_OpenFile(path.toLocal8Bit().constData(), 22, PVX_FILE_ATTR_NORMAL);
        QVERIFY(f != PVX_INVALID_FILE);
        // Preset to 99 so the compare shows that the call stores the count it wrote.
        uint32_t written = 99;
        QCOMPARE(PVX_WriteFile(f, "hello world", 11, &written), PVX_OK);
        QCOMPARE(written, 11u);
        int64_t pos = -1;
        // Seeking back to 0 and writing 5 bytes must leave the end at 11, so the second write
        // overwrites rather than inserts or appends.
        QCOMPARE(PVX_FileSeek(f, 0, PVX_SEEK_BEGIN, &pos), PVX_OK);
        QCOMPARE(pos, int64_t(0));
        QCOMPARE(PVX_WriteFile(f, "HELLO", 5, nullptr), PVX_OK);
        QCOMPARE(PVX_FileSeek(f, 0, PVX_SEEK_END, &pos), PVX_OK);
        QCOMPARE(pos, int64_t(11));
        QCOMPARE(PVX_CloseFile(f), PVX_OK);
        // HELLO over the first five bytes of hello world; in the present-file row the 100 x bytes
        // are gone, which shows the truncate.
        QCOMPARE(readAll(path), QByteArray("HELLO world"));
    }

    void failuresReportErrno_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("expectedErrno");
        QTest::newRow("open in a missing folder") << "open-missing-dir" << ENOENT;
        QTest::newRow("open with unknown flags") << "open-bad-flags" << EINVAL;
        QTest::newRow("open read-only with truncate") << "open-read-trunc" << EINVAL;
        QTest::newRow("exclusive create of a present file") << "open-excl" << EEXIST;
        QTest::newRow("write to a closed handle") << "write-closed" << EBADF;
        QTest::newRow("write to a read-only handle") << "write-readonly" << EBADF;
        QTest::newRow("seek with a bad origin") << "seek-origin" << EINVAL;
        QTest::newRow("seek before the start") << "seek-negative" << EINVAL;
        QTest::newRow("delete a missing file") << "delete-missing" << ENOENT;
        QTest::newRow("rename a missing file") << "rename-missing" << ENOENT;
        QTest::newRow("close an invalid handle") << "close-invalid" << EBADF;
    }
    void failuresReportErrno()
    {
        QFETCH(QString, call);
        QFETCH(int, expectedErrno);
        QTemporaryDir dir;
        const QByteArray present = dir.filePath("present").toLocal8Bit();
        writeText(QString::fromLocal8Bit(present), "data");
        const QByteArray missing = dir.filePath("missing").toLocal8Bit();
        // rc starts at 0, so a call name that matches no branch fails the -1 compare.
        int rc = 0;
        if (call == "open-missing-dir")
            rc = PVX_OpenFile(dir.filePath("no/such/x").toLocal8Bit().constData(), 22, 8192);
        else if (call == "open-bad-flags")
            rc = PVX_OpenFile(present.constData(), 0x1000 | PVX_FILE_WRITE, 8192);
        else if (call == "open-read-trunc")
            rc = PVX_OpenFile(present.constData(), PVX_FILE_READ | PVX_FILE_TRUNCATE, 8192);
        else if (call == "open-excl")
            rc = PVX_OpenFile(present.constData(), PVX_FILE_WRITE | PVX_FILE_CREATE | PVX_FILE_EXCL, 8192);
        else if (call == "write-closed") {
            // The handle is written after it has been closed; the row expects EBADF.
            const PVX_FILE f = PVX_OpenFile(present.constData(), PVX_FILE_WRITE, 8192);
            QCOMPARE(PVX_CloseFile(f), PVX_OK);
            rc = PVX_WriteFile(f, "x", 1, nullptr);
        } else if (call == "write-readonly") {
            const PVX_FILE f = PVX_OpenFile(present.constData(), PVX_FILE_READ, 8192);
            // Preset to 7: a failed write must set the count to 0.
            uint32_t written = 7;
            rc = PVX_WriteFile(f, "x", 1, &written);
            // Read before CloseFile, which may set its own last error; errno is then set back to
            // this value for the checks below.
            const int err = PVX_GetSystemLastError();
            QCOMPARE(written, 0u);
            QCOMPARE(PVX_CloseFile(f), PVX_OK);
            errno = err;
        } else if (call == "seek-origin" || call == "seek-negative") {
            const PVX_FILE f = PVX_OpenFile(present.constData(), PVX_FILE_READ, 8192);
            // 7 is an origin the row expects to be unknown; -5 from the start would land before
            // byte 0.
            rc = call == "seek-origin" ? PVX_FileSeek(f, 0, 7, nullptr)
                                       : PVX_FileSeek(f, -5, PVX_SEEK_BEGIN, nullptr);
            const int err = PVX_GetSystemLastError();
            QCOMPARE(PVX_CloseFile(f), PVX_OK);
            errno = err;
        } else if (call == "delete-missing")
            rc = PVX_DeleteFile(missing.constData());
        else if (call == "rename-missing")
            rc = PVX_RenameFile(missing.constData(), present.constData());
        else if (call == "close-invalid")
            rc = PVX_CloseFile(PVX_INVALID_FILE);
        QCOMPARE(rc, -1);
        QCOMPARE(PVX_GetSystemLastError(), expectedErrno);
        // No failing call may change the present file, including the rename that targets it.
        QCOMPARE(readAll(QString::fromLocal8Bit(present)), QByteArray("data")); // nothing lost
    }

    void renameReplacesAndDeleteRemoves()
    {
        QTemporaryDir dir;
        const QByteArray a = dir.filePath("a").toLocal8Bit();
        const QByteArray b = dir.filePath("b").toLocal8Bit();
        writeText(QString::fromLocal8Bit(a), "new");
        writeText(QString::fromLocal8Bit(b), "old");
        // Renaming onto an existing file replaces it: a is gone and b holds what a held.
        QCOMPARE(PVX_RenameFile(a.constData(), b.constData()), PVX_OK);
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(a)));
        QCOMPARE(readAll(QString::fromLocal8Bit(b)), QByteArray("new"));
        QCOMPARE(PVX_DeleteFile(b.constData()), PVX_OK);
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(b)));
    }

    void htonlLaysTagsInFileOrder()
    {
        const uint32_t riff = PVX_Htonl(0x52494646); // "RIFF" as a number
        char bytes[4];
        // memcpy exposes the bytes in memory order, which must read as the four-character tag.
        memcpy(bytes, &riff, 4);
        QCOMPARE(QByteArray(bytes, 4), QByteArray("RIFF"));
        // Applying the swap twice gives back the value, whatever the host byte order.
        QCOMPARE(PVX_Htonl(PVX_Htonl(0x01020304)), 0x01020304u);
    }
};

// Runs under the application-less main from TestMain.h.
VISTRO_TEST_APPLESS_MAIN(TestPvxFile)
#include "tst_file.moc"
