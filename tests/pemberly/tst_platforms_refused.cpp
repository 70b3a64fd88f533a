// No dialog, at once: no platform starts, or nobody sees the one that does (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

class tst_PlatformsRefused : public PlatformsTest
{
    Q_OBJECT

private slots:
    void initTestCase() { PlatformsTest::initTestCase(); }
    void noDialog_data() { PlatformsTest::noDialog_data(NoDialogRows::AtOnce); }
    void noDialog() { PlatformsTest::noDialog(); }
};

VISTRO_TEST_GUILESS_MAIN(tst_PlatformsRefused)
#include "tst_platforms_refused.moc"
