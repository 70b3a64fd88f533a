// The dialog shows on working X servers that the helper reaches at once (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

class tst_PlatformsShown : public PlatformsTest
{
    Q_OBJECT

private slots:
    void initTestCase() { PlatformsTest::initTestCase(); }
    void workingServerShowsDialog_data() { PlatformsTest::workingServerShowsDialog_data(ShownRows::Direct); }
    void workingServerShowsDialog() { PlatformsTest::workingServerShowsDialog(); }
};

VISTRO_TEST_GUILESS_MAIN(tst_PlatformsShown)
#include "tst_platforms_shown.moc"
