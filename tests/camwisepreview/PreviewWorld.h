#pragma once
// Fixture of the preview area's tests: the built-in world's two cameras and the microphone on camera
// 1's USB parent, logged in by the camera manager, a preview area on screen observed by a recording
// page, the SDK's channels on manual frame delivery, Keelson's clock virtual and a storage folder of
// the test's own.
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "BasaltTestSupport.h"
#include "CLabel.h"
#include "CPreviewFrame.h"
#include "MessageTip.h"
#include "PreviewContainerFrame.h"
#include "PreviewWinBottom.h"
#include "PreviewWinTitle.h"
#include "SourceBtnFrame.h"
#include "basalt/FileRead.h"
#include "devices/UsbDevManage.h"
#include "keelson/LogTestControl.h"
#include "keelson/Singleton.h"
#include "keelson/TimeTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

namespace previewtest {

inline camwise::UsbDevManage* manager()
{
    return CSingleton<camwise::UsbDevManage>::Instance();
}

// A page: records the codes it is sent; `during` runs inside each notification.
inline bool hasPicture(const QLabel* surface)
{
    return !surface->pixmap(Qt::ReturnByValue).isNull();
}

class RecordingPage : public camwise::CPreviewObserver
{
public:
    void notify(camwise::PreviewEvent& event) override
    {
        if (during) {
            during();
        }
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(event.code);
    }
    std::vector<int> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        out.swap(codes);
        return out;
    }
    std::function<void()> during;

private:
    std::mutex mutex;
    std::vector<int> codes;
};

class PreviewWorld
{
public:
    bool setUp()
    {
        // The SDK is reset once per program: its login ids then never repeat, so a camera record the
        // manager retired in an earlier test can never name a login of a later one.
        static const bool sdkReady = [] {
            trellis::test::Reset();
            return CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit();
        }();
        if (!sdkReady) {
            return false;
        }
        trellis::test::ClearFaults();
        trellis::test::SetManualFrames(true);
        clock = std::make_unique<keelson::VirtualClock>();
        store = std::make_unique<basalttest::TemporaryStore>();
        folder = std::make_unique<QTemporaryDir>();
        if (!basalt::FileRead::Instance()->set("base", "fileStoragePath", folder->path())) {
            return false;
        }
        manager()->updateDevInfo(false); // records of earlier tests are retired first
        cameras[0] = cameras[1] = nullptr;
        const auto world = usbsim::World::DefaultDevices();
        cameraIds[0] = usbsim::Bus::Instance()->plug(world[0]);
        cameraIds[1] = usbsim::Bus::Instance()->plug(world[1]);
        microphoneId = usbsim::Bus::Instance()->plug(world[2]);
        manager()->updateDevInfo(true);
        for (camwise::UsbDev* dev : manager()->getUsbDevList()) {
            (dev->deviceName() == world[0].name ? cameras[0] : cameras[1]) = dev;
        }
        if (!cameras[0] || !cameras[1] || manager()->getAudioDevList().size() != 1) {
            qWarning("the world's devices are not all logged in");
            return false;
        }
        for (camwise::UsbDev* dev : cameras) {
            if (!setVideoMode(dev, USB_STREAM_MJPEG, 1280, 720, 30)) {
                qWarning("%s refuses its video mode", dev->deviceName().c_str());
                return false;
            }
        }
        sources = std::make_unique<camwise::SourceBtnFrame>();
        sources->onSourceBtnClicked(1);
        area = std::make_unique<camwise::PreviewContainerFrame>();
        area->resize(800, 600);
        area->show();
        area->onSplitTypeChanged(7);
        page.taken();
        page.during = nullptr;
        area->attach(&page);
        manager()->attach(area.get());
        trellis::test::ClearJournal();
        return QTest::qWaitForWindowExposed(area.get());
    }

    void tearDown()
    {
        if (area) {
            for (int window = 1; window <= 4; ++window) {
                area->onStopPreview(window);
            }
            manager()->detach(area.get());
        }
        area.reset();
        trellis::test::ClearFaults();
        usbsim::Bus::Instance()->unplugAll();
        manager()->updateDevInfo(false);
        // Channels a test left on unplugged cameras (a preview of a camera pulled out) go with them.
        for (camwise::UsbDev* dev : cameras) {
            if (dev && dev->previewHandle() >= 0) {
                std::ignore = manager()->stopPreview(dev); // the channel may have gone with its camera
            }
        }
        trellis::test::SetManualFrames(false);
        sources.reset();
        store.reset();
        clock.reset();
    }

    static bool setVideoMode(camwise::UsbDev* dev, int type, int width, int height, int fps)
    {
        UsbVideoParam p{};
        p.dwStreamType = type;
        p.dwWidth = width;
        p.dwHeight = height;
        p.dwFrameRate = fps;
        if (!manager()->setParamInfo(dev, &p, USB_SET_VIDEO_PARAM)) {
            return false;
        }
        manager()->storeVideoParam(dev, p);
        return true;
    }

    camwise::CPreviewFrame* tile(int window) const { return area->getPreviewWindow(window); }
    QPushButton* barButton(int window, const char* name) const
    {
        return tile(window)->bottomBar()->findChild<QPushButton*>(name);
    }

    // Delivers frames to every preview and waits until the tile's surface shows a picture.
    bool showFrames(int window, int frames = 2)
    {
        trellis::test::PumpFrames(frames);
        QLabel* surface = area->getPreviewVideoWnd(window);
        return QTest::qWaitFor([surface] { return hasPicture(surface); }, 5000);
    }

    // The newest tip the area shows, empty when none.
    QString lastTip() const
    {
        const auto tips = area->findChildren<camwise::MessageTip*>();
        if (tips.isEmpty()) {
            return QString();
        }
        auto* label = tips.last()->findChild<camwise::CLabel*>("messageLabel");
        return label ? label->strText() : QString();
    }
    void closeTips() const { qDeleteAll(area->findChildren<camwise::MessageTip*>()); }

    QStringList files(const QString& pattern) const
    {
        return QDir(folder->path()).entryList(QStringList() << pattern, QDir::Files, QDir::Name);
    }

    std::unique_ptr<keelson::VirtualClock> clock;
    std::unique_ptr<basalttest::TemporaryStore> store;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<camwise::SourceBtnFrame> sources;
    std::unique_ptr<camwise::PreviewContainerFrame> area;
    RecordingPage page;
    camwise::UsbDev* cameras[2] = {nullptr, nullptr};
    usbsim::DeviceId cameraIds[2] = {0, 0};
    usbsim::DeviceId microphoneId = 0;
};

} // namespace previewtest
