// The helper itself: where it comes from, how it goes, what it says (PlatformsTest.h).
#include "PlatformsTest.h"
#include "TestMain.h"

// Each slot only forwards to the PlatformsTest routine of the same name, where the rows and checks
// live; this class picks which of those routines this executable runs.
class tst_PlatformsHelper : public PlatformsTest
{
    Q_OBJECT

private slots:
    // Runs the shared PlatformsTest setup once, before any row of the four tests below.
    void initTestCase() { PlatformsTest::initTestCase(); }
    void helperGoes_data() { PlatformsTest::helperGoes_data(); }
    void helperGoes() { PlatformsTest::helperGoes(); }
    void helperEndsWithItsCaller_data() { PlatformsTest::helperEndsWithItsCaller_data(); }
    void helperEndsWithItsCaller() { PlatformsTest::helperEndsWithItsCaller(); }
    void helperFromTheLibrarysFolder_data() { PlatformsTest::helperFromTheLibrarysFolder_data(); }
    void helperFromTheLibrarysFolder() { PlatformsTest::helperFromTheLibrarysFolder(); }
    void helperOutputBounded_data() { PlatformsTest::helperOutputBounded_data(); }
    void helperOutputBounded() { PlatformsTest::helperOutputBounded(); }
};

// Runs the slots above under the GUI-less main that TestMain.h provides.
VISTRO_TEST_GUILESS_MAIN(tst_PlatformsHelper)
#include "tst_platforms_helper.moc"
