// The dialog shows on working X servers that are stopped, or that reset, as the helper connects
// (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

class tst_PlatformsStopped : public PlatformsTest
{
    Q_OBJECT

private slots:
    void initTestCase() { PlatformsTest::initTestCase(); }
    void workingServerShowsDialog_data() { PlatformsTest::workingServerShowsDialog_data(ShownRows::Stopped); }
    void workingServerShowsDialog() { PlatformsTest::workingServerShowsDialog(); }
};

VISTRO_TEST_GUILESS_MAIN(tst_PlatformsStopped)
#include "tst_platforms_stopped.moc"
