// The exported interface: record layouts, version words, the table accessors and the life cycle.
#include "FakeBackend.h"
#include "TestMain.h"
#include "VexloTestControl.h"
#include "VexloTestSupport.h"
#include "vexlo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>
#include <fcntl.h>
#include <new>
#include <semaphore.h>
#include <unistd.h>

// The caller-visible record layout is fixed: 356 bytes, every offset as the callers expect.
static_assert(sizeof(VexloChar) == 2, "texts are two-byte characters");
static_assert(sizeof(UvcDevInfo) == 356, "UvcDevInfo is 356 bytes");
static_assert(offsetof(UvcDevInfo, productValid) == 4, "");
static_assert(offsetof(UvcDevInfo, serialValid) == 8, "");
static_assert(offsetof(UvcDevInfo, videoIntfValid) == 12, "");
static_assert(offsetof(UvcDevInfo, audioIntfValid) == 16, "");
static_assert(offsetof(UvcDevInfo, vidPidBcdValid) == 20, "");
static_assert(offsetof(UvcDevInfo, vid) == 24, "");
static_assert(offsetof(UvcDevInfo, pid) == 28, "");
static_assert(offsetof(UvcDevInfo, bcd) == 32, "");
// The text fields follow one another 64 bytes apart: 36, 100, 164, 228 and 292, and 292 + 64 =
// 356, the record's size. Before them come eight 4-byte values at 4 to 32.
static_assert(offsetof(UvcDevInfo, manuFacture) == 36, "");
static_assert(offsetof(UvcDevInfo, product) == 100, "");
static_assert(offsetof(UvcDevInfo, serial) == 164, "");
static_assert(offsetof(UvcDevInfo, videoIntf) == 228, "");
static_assert(offsetof(UvcDevInfo, audioIntf) == 292, "");
// Four fields in order; pointer-wide on 64 bits.
static_assert(offsetof(UvcDevInst, check) == 0, "");
static_assert(offsetof(UvcDevInst, pDev) == sizeof(void*), "");
static_assert(offsetof(UvcDevInst, devType) == 2 * sizeof(void*), "");
static_assert(offsetof(UvcDevInst, devName) == 3 * sizeof(void*), "");
// A firmware version is a single 32-bit word, the same one versionWord builds.
static_assert(sizeof(UvcFwVersion) == 4, "");

namespace {

// Packs a date the way the library's version words are checked: year - 2000 in bits 0-7, month in
// 8-13, day in 14-19, hour in 20-25 and minute in 26-31. Nothing is masked, so each value must fit
// its field. Example: 2021-03-15 10:30 is 21 | 3 << 8 | 15 << 14 | 10 << 20 | 30 << 26.
uint32_t versionWord(int year, int month, int day, int hour, int minute)
{
    return uint32_t(year - 2000) | uint32_t(month) << 8 | uint32_t(day) << 14 | uint32_t(hour) << 20 |
           uint32_t(minute) << 26;
}

// Copies the UTF-16 units without a terminator; c_str() on the result adds the one the export
// needs.
std::u16string path16(const QString& p)
{
    return std::u16string(reinterpret_cast<const char16_t*>(p.utf16()), size_t(p.size()));
}

// Writes w little-endian at the given offset without moving the file offset. A short write is
// recorded as the running test's failure.
void putWord(int fd, off_t at, uint32_t w)
{
    const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    QCOMPARE(::pwrite(fd, b, 4, at), ssize_t(4));
}

} // namespace

class tst_Exports : public QObject
{
    Q_OBJECT

private slots:
    // Every test function starts with a new FakeBackend installed and the library initialised
    // against it.
    void init();
    void cleanup();
    void versionToStr_data();
    void versionToStr();
    void fileVersion_data();
    void fileVersion();
    void devInstSlot();
    void infoMsgEmptyBeforeAnyTask();
    void lifeCycle();
    void noExceptionLeaves_data();
    void noExceptionLeaves();

private:
    std::shared_ptr<vexlo::fake::FakeBackend> m_backend;
    QTemporaryDir m_dir;
};

void tst_Exports::init()
{
    m_backend = std::make_shared<vexlo::fake::FakeBackend>();
    vexlo::test::InstallBackend(m_backend);
    QCOMPARE(KT_UVC_Init(0, nullptr), 1);
}

void tst_Exports::cleanup()
{
    // Deinit's result is kept and compared only after the backend is uninstalled, so a failing
    // comparison cannot leave the backend installed for the next test.
    const int deinit = KT_UVC_Deinit();
    vexlo::test::InstallBackend(nullptr);
    QCOMPARE(deinit, 1);
}

void tst_Exports::versionToStr_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 is no version") << 0u << 0 << "";
    QTest::newRow("4096 is no version") << 4096u << 0 << "";
    // 4097 is 0x1001: the year byte is 1, giving 2001, and bits 8-13 hold 0x10, giving month 16.
    // The 4096 row (0x1000) has the same month but a zero year byte, and like 0 it is refused.
    QTest::newRow("4097 is the first version") << 4097u << 1 << "2001-16-00-0000";
    QTest::newRow("2021-03-15 10:30") << uint(versionWord(2021, 3, 15, 10, 30)) << 1 << "2021-03-15-1030";
    // All bits set makes every field its largest value: 255 + 2000 = 2255, and 63 for each 6-bit
    // field.
    QTest::newRow("every field at its widest") << 0xFFFFFFFFu << 1 << "2255-63-63-6363";
}

void tst_Exports::versionToStr()
{
    QFETCH(uint, word);
    QFETCH(int, result);
    QFETCH(QString, expected);
    VexloChar out[VEXLO_VERSION_STR_CHARS];
    // The '#' fill shows anything the export leaves unterminated. out[0] = 0 makes the text empty
    // when nothing is written, which is what the refused words expect.
    std::fill(std::begin(out), std::end(out), u'#');
    out[0] = 0;
    QCOMPARE(KT_UVC_VersionToStr(word, out), result);
    QCOMPARE(vexloText(out), expected);
}

// Files are sparse: their size decides where the version sits.
void tst_Exports::fileVersion_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<bool>("complement");
    QTest::addColumn<bool>("found");
    QTest::newRow("small image") << qint64(0xB0000) << qint64(0xAFFF0) << true << true;
    QTest::newRow("0x700000 bytes still small") << qint64(0x700000) << qint64(0xAFFF0) << true << true;
    // Files above 0x700000 bytes are read at 0x74FFF0 instead of 0xAFFF0. A word that is present
    // but at the wrong place is not found.
    QTest::newRow("large image reads further on") << qint64(0x800000) << qint64(0x74FFF0) << true << true;
    QTest::newRow("large image, word at the small place")
        << qint64(0x800000) << qint64(0xAFFF0) << true << false;
    // 0x700001 bytes is a large image whose version place lies past its end.
    QTest::newRow("0x700001 bytes, word at the small place")
        << qint64(0x700001) << qint64(0xAFFF0) << true << false;
    QTest::newRow("wrong complement") << qint64(0xB0000) << qint64(0xAFFF0) << false << false;
    // At 0xAFFF6 bytes the word fits (0xAFFF0 to 0xAFFF4), but the complement would need the file
    // to reach 0xAFFF8.
    QTest::newRow("file ends inside the complement") << qint64(0xAFFF6) << qint64(0xAFFF0) << true << false;
    QTest::newRow("file ends before the version") << qint64(0x1000) << qint64(-1) << true << false;
}

void tst_Exports::fileVersion()
{
    QFETCH(qint64, size);
    QFETCH(qint64, at);
    QFETCH(bool, complement);
    QFETCH(bool, found);
    const uint32_t word = versionWord(2023, 11, 2, 8, 5);
    const QString path = m_dir.filePath("image.img");
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    QVERIFY(fd >= 0);
    // Extends the file with zeros, so even the 8 MB rows use no disk space outside the written
    // words.
    QCOMPARE(::ftruncate(fd, size), 0);
    if (at >= 0) {
        putWord(fd, at, word);
        // The complement is written only when both words fit. Otherwise the end of the file cuts
        // it off, as the "ends inside" row needs.
        if (at + 8 <= size)
            putWord(fd, at + 4, complement ? ~word : ~word ^ 1);
    }
    ::close(fd);
    // The export reports a missing, misplaced or unconfirmed version as 0.
    QCOMPARE(KT_UVC_GetFileVersion(path16(path).c_str()), found ? word : 0u);
}

void tst_Exports::devInstSlot()
{
    // Slot indices wrap at 256: 300 = 256 + 44, and -1 lands on 255. Slots 0 and 1 are
    // neighbouring elements of one array.
    QCOMPARE(KT_UVC_GetDevInst(300), KT_UVC_GetDevInst(44));
    QCOMPARE(KT_UVC_GetDevInst(-1), KT_UVC_GetDevInst(255));
    QCOMPARE(KT_UVC_GetDevInst(1) - KT_UVC_GetDevInst(0), 1);
    QCOMPARE(KT_UVC_GetFileVersion(u"/nonexistent/image.img"), 0u);
    QCOMPARE(KT_UVC_GetFileVersion(nullptr), 0u);
}

void tst_Exports::infoMsgEmptyBeforeAnyTask()
{
    // Both message kinds, 0 and 1, must read back empty while no upgrade has run.
    for (int which : {0, 1}) {
        VexloChar out[VEXLO_INFO_MSG_CHARS];
        std::fill(std::begin(out), std::end(out), u'#');
        KT_UVC_GetInfoMsg(which, out);
        QCOMPARE(vexloText(out), QString());
    }
}

void tst_Exports::lifeCycle()
{
    QVERIFY(vexlo::test::NamedMutexesOpen());
    // Another program finds the lock by its name.
    sem_t* sem = sem_open("/kt_uvc_mutex_upd", 0);
    QVERIFY(sem != SEM_FAILED);
    sem_close(sem);

    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(0));
    // Each call is expected to give back the value it was just passed.
    QCOMPARE(KT_UVC_SetUpdateAll(1), 1);
    QCOMPARE(KT_UVC_SetUpdateAll(0), 0);

    QCOMPARE(KT_UVC_Deinit(), 1);
    QVERIFY(!vexlo::test::NamedMutexesOpen());
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(0));
    QCOMPARE(KT_UVC_Deinit(), 1); // closing twice is harmless

    // A path that does not exist still initialises, and the named locks come back, so cleanup's
    // Deinit finds the state it expects.
    QCOMPARE(KT_UVC_Init(0, u"/nonexistent/vexlo.ini"), 1);
    QVERIFY(vexlo::test::NamedMutexesOpen());
}

void tst_Exports::noExceptionLeaves_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("enumeration, looking for cameras") << "cameras";
    QTest::newRow("upgrade, between two steps") << "upgrade";
}

// An allocation that fails deep inside an export gives the export's failure value, not an exception
// in the C caller; the library works on afterwards.
void tst_Exports::noExceptionLeaves()
{
    QFETCH(QString, where);
    vexlo::fake::FakeCamera* camera = vexlo::fake::FakeCamera::create("Camera", "SN-1");
    m_backend->addCamera(camera);
    camera->release();
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(1));
    // Used as a backend hook, so the throw happens inside the library's own call stack.
    const auto fail = [] { throw std::bad_alloc(); };
    if (where == "cameras") {
        m_backend->onCameras = fail;
        QCOMPARE(KT_UVC_EnumDevice(), 0);
    } else {
        m_backend->onSleep = fail;
        QFile image(m_dir.filePath("image.img"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("image");
        image.close();
        const QString path = image.fileName();
        // No callbacks are given. The upgrade must fail with 0 when the hook throws between steps.
        QCOMPARE(KT_UVC_Upgrade(KT_UVC_GetDevInst(0), reinterpret_cast<const char16_t*>(path.utf16()),
                                nullptr, nullptr, nullptr),
                 0);
    }
    // Both hooks are cleared so the recovery checks below run against a normal backend.
    m_backend->onCameras = nullptr;
    m_backend->onSleep = nullptr;
    // Nothing was left locked or half-made.
    QCOMPARE(KT_UVC_EnumDevice(), 1);
    QCOMPARE(KT_UVC_GetDevCount(), uint8_t(1));
    // The same slot still answers after the failure, with a plain 0 for an image that does not
    // exist.
    QCOMPARE(KT_UVC_Upgrade(KT_UVC_GetDevInst(0), u"/nonexistent.img", nullptr, nullptr, nullptr), 0);
    QCOMPARE(KT_UVC_Deinit(), 1);
    m_backend->removeCameras();
}

VISTRO_TEST_GUILESS_MAIN(tst_Exports)
#include "tst_exports.moc"
