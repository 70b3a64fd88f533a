#pragma once
// Fixture of the recording tests: the default world's first camera and the microphone on its USB
// parent, logged in by the camera manager, with the SDK's channels on manual frame delivery and
// Keelson's clock virtual. Helpers pump the two streams side by side and read an AVI through FFmpeg.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MediaProbe.h"
#include "devices/UsbDevManage.h"
#include "keelson/LogTestControl.h"
#include "keelson/Singleton.h"
#include "keelson/TimeTestControl.h"
#include "morphex/MorphexTestControl.h"
#include "sdk/TrellisCall.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"

namespace recordtest {

inline camwise::UsbDevManage* manager()
{
    return CSingleton<camwise::UsbDevManage>::Instance();
}

inline usbsim::Bus* bus()
{
    return usbsim::Bus::Instance();
}

// Polls a condition, letting other threads run. The minute only ends a stuck run: a sanitized build on
// a busy machine may take several seconds where a plain one takes milliseconds.
template <typename F> bool waitFor(F condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::usleep(200);
    }
    return true;
}

struct StreamHandles
{
    int video = -1;
    int audio = -1;
};

class RecordingWorld
{
public:
    // The microphone lists `micFormats` (its first is what a recording takes); empty: its defaults.
    bool setUp(const std::vector<usbsim::AudioFormat>& micFormats = {})
    {
        trellis::test::Reset();
        morphex::test::Reset();
        if (!CSingleton<camwise::TrellisCall>::Instance()->usbSDKInit()) {
            return false;
        }
        trellis::test::SetManualFrames(true);
        clock.reset(new keelson::VirtualClock);
        // Records of earlier tests are retired before the same devices are plugged again.
        manager()->updateDevInfo(false);
        auto world = usbsim::World::DefaultDevices();
        world[2].audioFormats = micFormats;
        cameraId = bus()->plug(world[0]);
        microphoneId = bus()->plug(world[2]);
        manager()->updateDevInfo(true);
        const auto cameras = manager()->getUsbDevList();
        const auto mics = manager()->getAudioDevList();
        if (cameras.size() != 1 || mics.size() != 1) {
            return false;
        }
        camera = cameras.front();
        microphone = mics.front();
        trellis::test::ClearJournal();
        folderDir.reset(new QTemporaryDir);
        return folderDir->isValid();
    }

    void tearDown()
    {
        trellis::test::Reset();
        manager()->updateDevInfo(false);
        trellis::test::SetManualFrames(false);
        clock.reset();
    }

    // Sets the camera's stream (command 3004) and its record's video parameters.
    bool setVideoMode(int type, int width, int height, int fps)
    {
        UsbVideoParam p{};
        p.dwStreamType = type;
        p.dwWidth = width;
        p.dwHeight = height;
        p.dwFrameRate = fps;
        if (!manager()->setParamInfo(camera, &p, USB_SET_VIDEO_PARAM)) {
            return false;
        }
        manager()->storeVideoParam(camera, p);
        trellis::test::ClearJournal();
        return true;
    }

    // Starts a controller's MJPEG 640x480@30 recording of the camera and its microphone into the
    // folder and returns the stream handles (none when it did not start).
    template <typename Controller> StreamHandles startMjpeg(Controller& c, const QString& folder)
    {
        if (!setVideoMode(USB_STREAM_MJPEG, 640, 480, 30) ||
            !c.startRecord(camera, microphone, folder.toStdString())) {
            return StreamHandles();
        }
        return waitForStreams();
    }

    // The handles of the stream requests made since the journal was cleared, once both are made.
    StreamHandles waitForStreams(size_t already = 0)
    {
        StreamHandles h;
        waitFor([&] { return trellis::test::Journal("USB_StartStreamCallback").size() >= already + 2; });
        const auto calls = trellis::test::Journal("USB_StartStreamCallback");
        for (size_t i = already; i < calls.size(); ++i) {
            if (calls[i].loginId == camera->loginId()) {
                h.video = calls[i].handle;
            } else if (calls[i].loginId == microphone->loginId()) {
                h.audio = calls[i].handle;
            }
        }
        return h;
    }

    // Pumps `ms` of both streams side by side (audio first, up to each video frame's time) and waits
    // after each frame until the worker has taken every delivered frame, so the queue never overflows.
    // A stream marked dead is pumped but delivers nothing. Once `ended` (when given) is true the
    // recording takes no frames any more: the rest is pumped without waiting. Returns false when the
    // worker fell behind.
    bool record(const StreamHandles& h, int fps, int ms, keelson::LogCapture& log, bool videoAlive = true,
                bool audioAlive = true, const std::function<bool()>& ended = {})
    {
        const int taken = log.count("Morphix stream Type");
        int delivered = 0;
        for (int v = 0; v * 1000 / fps < ms; ++v) {
            while (audioSent * 20 <= videoSent * 1000 / fps) {
                trellis::test::PumpChannel(h.audio, 1);
                ++audioSent;
                delivered += audioAlive ? 1 : 0;
            }
            trellis::test::PumpChannel(h.video, 1);
            ++videoSent;
            delivered += videoAlive ? 1 : 0;
            if (ended && ended()) {
                continue;
            }
            if (!waitFor([&] {
                    return log.count("Morphix stream Type") >= taken + delivered || (ended && ended());
                })) {
                return false;
            }
            // And Morphex has written them: a camera's pace, so its queue never drops one.
            morphex::test::WaitUntilWritten(nullptr);
        }
        return true;
    }

    // The newest AVI in the folder.
    QString newestAvi() const
    {
        const QFileInfoList files =
            QDir(folderDir->path()).entryInfoList(QStringList() << "*.avi", QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().absoluteFilePath();
    }
    const QTemporaryDir& folder() const { return *folderDir; }
    QStringList avis() const
    {
        return QDir(folderDir->path()).entryList(QStringList() << "*.avi", QDir::Files, QDir::Name);
    }

    std::unique_ptr<keelson::VirtualClock> clock;
    // A new folder for every test.
    std::unique_ptr<QTemporaryDir> folderDir;
    usbsim::DeviceId cameraId = 0;
    usbsim::DeviceId microphoneId = 0;
    camwise::UsbDev* camera = nullptr;
    camwise::AudioDev* microphone = nullptr;
    int videoSent = 0;
    int audioSent = 0;
};

// The recording tests read their files in this process through FFmpeg's libraries.
using mediaprobe::Probe;
using mediaprobe::probe;

} // namespace recordtest
