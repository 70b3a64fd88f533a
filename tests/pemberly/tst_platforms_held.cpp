// The dialog shows on working X servers behind a link that holds each setup reply 2 s
// (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

class tst_PlatformsHeld : public PlatformsTest
{
    Q_OBJECT

private slots:
    void initTestCase() { PlatformsTest::initTestCase(); }
    void workingServerShowsDialog_data() { PlatformsTest::workingServerShowsDialog_data(ShownRows::Held); }
    void workingServerShowsDialog() { PlatformsTest::workingServerShowsDialog(); }
};

VISTRO_TEST_GUILESS_MAIN(tst_PlatformsHeld)
#include "tst_platforms_held.moc"
