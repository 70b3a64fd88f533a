// No dialog on display servers that answer what no server would (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

class tst_PlatformsFailing : public PlatformsTest
{
    Q_OBJECT

private slots:
    void initTestCase() { PlatformsTest::initTestCase(); }
    void noDialog_data() { PlatformsTest::noDialog_data(NoDialogRows::Failing); }
    void noDialog() { PlatformsTest::noDialog(); }
};

VISTRO_TEST_GUILESS_MAIN(tst_PlatformsFailing)
#include "tst_platforms_failing.moc"
