#include <QTest>

#include <QTemporaryDir>

#include "MorphexFixture.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;

// The MX_* functions are a C interface: an allocation that fails inside one gives the function's
// failure value, never an exception in the caller, and the library works on afterwards.
class TestMorphexBarrier : public QObject
{
    Q_OBJECT
private slots:
    void init() { morphex::test::Reset(); }

    void allocationFailsInsideStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("first.avi");
        morphex::test::FailCall(morphex::test::Fault("Recording::start", 1));
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, path, {}, &failedAt));
        QCOMPARE(failedAt, 3); // MX_Start
        const auto starts = morphex::test::Journal("MX_Start");
        QCOMPARE(int(starts.size()), 1);
        QCOMPARE(starts.front().result, MX_ERR_MEMORY);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + ".unfinished"));
        QCOMPARE(morphex::test::LiveHandleCount(), 0);

        // The next recording starts and completes.
        const QString next = dir.filePath("next.avi");
        void* h = setUp(MX_VIDEO_MJPEG, next);
        QVERIFY(h);
        QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(0), 0, 0), MX_OK);
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QVERIFY(QFile::exists(next));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexBarrier)
#include "tst_barrier.moc"
