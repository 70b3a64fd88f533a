// No dialog on display servers that never let it show: the bound ends the helper (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

class tst_PlatformsBound : public PlatformsTest
{
    Q_OBJECT

private slots:
    void initTestCase() { PlatformsTest::initTestCase(); }
    void noDialog_data() { PlatformsTest::noDialog_data(NoDialogRows::Bound); }
    void noDialog() { PlatformsTest::noDialog(); }
};

VISTRO_TEST_GUILESS_MAIN(tst_PlatformsBound)
#include "tst_platforms_bound.moc"
