// The beauty binding with the real player library, reached as the pages reach it (Instance, which loads
// it from the program folder) on the player port of a simulated preview in window 1. The test ends
// with that preview and its effect still running, as the plug-in does at exit: the exit-time
// destructors, the binding's among them, must not pull the library's frame hook from under the stream.
#include "FaceBeautyCall.h"
#include "PagesWorld.h"
#include "TestMain.h"

using namespace pagestest;

class tst_FaceBeautyReelctl : public QObject
{
    Q_OBJECT

private slots:
    void effectOnARunningPreview()
    {
        // Never torn down: the preview outlives the test on purpose. A static holds it, so leak
        // checking sees it kept rather than lost.
        static PagesWorld* world = new PagesWorld;
        QVERIFY(world->setUp({camera(1)}));
        world->pick(world->ui()->camCombox, world->cameraIndex("Camera 1"));
        camwise::UsbDev* dev = manager()->getUsbDev(1);
        QVERIFY(dev);
        QVERIFY(dev->playerPort() >= 0);

        camwise::FaceBeautyCall* call = CSingleton<camwise::FaceBeautyCall>::Instance();
        QVERIFY(call->isLoaded());
        QVERIFY(call->setFaceBeautyEnable(dev->playerPort(), true));
        QVERIFY(call->setBeautyEffect(camwise::BeautyWhiten, 80, dev->playerPort()));
        // Frames go through the library's hook up to the end.
        const int64_t before = trellis::test::PaintedFrames();
        trellis::test::PumpChannel(dev->previewHandle(), 2);
        QTRY_VERIFY(trellis::test::PaintedFrames() > before);
        trellis::test::SetManualFrames(false);
    }
};

VISTRO_TEST_MAIN(tst_FaceBeautyReelctl)
#include "tst_facebeautyreelctl.moc"
