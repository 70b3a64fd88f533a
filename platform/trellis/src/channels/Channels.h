#pragma once
// The SDK's channels: previews painted into a window, stream callbacks and recordings. Each runs on a
// stream thread of its own (usbsim::StreamThread); the manager hands out handles and stops them.
//
// Video channels draw with Qt and need a QGuiApplication for the picture's text; every channel is
// stopped when the application object is destroyed, and the rest at process exit.
//
// Channels log through Keelson's process-wide logger. These sources are built with hidden visibility:
// the logger's declarations keep the default so that its singleton here is Keelson's, not a copy.
#pragma GCC visibility push(default)
#include "keelson/Log.h"
#pragma GCC visibility pop

#include "TrellisInternal.h"
#include "usbsim/UsbStream.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace trellis {
namespace channels {

// dwPacketType of delivered frames. The raw streams (101..104 and PCM) never carry a stream header.
enum PacketType : uint32_t
{
    kPacketStreamHeader = 1,
    kPacketKeyFrame = 3,
    kPacketFrame = 4,
    kPacketAudio = 6
};

// A copy of what a channel delivered last, kept only while tests ask for it.
struct KeptFrame
{
    uint32_t streamType = 0;
    int width = 0;
    int height = 0;
    uint32_t index = 0;
    bool key = false;
    QByteArray data;
    QImage picture;
};
// Whether channels keep their last frame (a test switch; off in the product). Switching it off drops
// what they kept.
bool KeepingLastFrames();
void SetKeepingLastFrames(bool on);
// Frames painted into preview windows since the process started.
int64_t PaintedFrameCount();

class Channel
{
public:
    Channel(int loginId, int fps) : m_loginId(loginId), m_fps(fps) {}
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int loginId() const { return m_loginId; }
    int handle() const { return m_handle; }
    void setHandle(int handle) { m_handle = handle; }

    // Starts the stream thread.
    virtual void run();
    // Ends the channel. From another thread: when it returns no frame is produced and nothing of the
    // channel runs again. False (with *error) when the channel's output could not be completed.
    virtual bool stop(int* error);
    virtual int pump(int n) { return m_thread.pump(n); }
    // True on the thread that delivers the channel's frames.
    virtual bool onOwnThread() const { return m_thread.isStreamThread(); }
    // A recording's state (flag and time) into *out; false for a channel that is not a recording.
    // Thread-safe, and never waits for a write.
    virtual bool recordState(UsbRecordState* /*out*/) const { return false; }

    // The frame kept by keepLast; false when there is none.
    bool lastFrame(KeptFrame* out) const;
    void dropLastFrame();

protected:
    // One frame; false ends the stream.
    virtual bool produce(uint32_t index) = 0;
    // Keeps a copy of the frame just delivered, while tests ask for it.
    void keepLast(uint32_t streamType, int width, int height, uint32_t index, bool key, const uint8_t* data,
                  size_t size, const QImage& picture = QImage());

    usbsim::StreamThread m_thread;
    const int m_loginId;
    const int m_fps;
    int m_handle = -1;

private:
    mutable std::mutex m_lastMutex; // guards m_last and m_hasLast
    KeptFrame m_last;
    bool m_hasLast = false;
};

class ChannelManager
{
public:
    static ChannelManager& Instance();
    ~ChannelManager();

    // Registers a running channel and returns its handle.
    int add(const std::shared_ptr<Channel>& channel);
    std::shared_ptr<Channel> find(int handle) const;
    // Removes the channel from the table (the caller stops it).
    std::shared_ptr<Channel> take(int handle);
    // Stops the channels of a login, every channel for -1.
    void stopLogin(int loginId);
    // Keeps a channel that was stopped from its own thread until that thread has ended.
    void retire(const std::shared_ptr<Channel>& channel);
    std::vector<std::shared_ptr<Channel>> all() const;
    // The application whose exit stopped every channel is gone; a new one gets the hook again.
    void forgetApplication();

    // Where the preview of a login is: the picture it shows now can be drawn again at full size.
    struct FramePosition
    {
        usbsim::VideoMode mode;
        int64_t runningMs = 0;
        uint32_t index = 0;
    };
    void setPosition(int loginId, const FramePosition& position);
    bool position(int loginId, FramePosition* out) const;
    void clearPosition(int loginId);

private:
    ChannelManager();
    // Joins retired channels whose threads are not the caller's.
    void reap();

    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<Channel>> m_channels;
    std::vector<std::shared_ptr<Channel>> m_retired;
    std::map<int, FramePosition> m_positions;
    int m_nextHandle = 0;
};

// The camera's current stream; the first listed format when none was set.
usbsim::VideoMode CurrentMode(const usbsim::Camera& camera);
// The camera's name as text.
QString CameraName(const usbsim::Device& device);

// Starts a preview into the window of `windowId`; fills *error on failure.
std::shared_ptr<Channel> StartPreview(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                      uintptr_t windowId, int* error);
int PlayerPortOf(const std::shared_ptr<Channel>& channel);
std::shared_ptr<Channel> StartVideoStream(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                          int32_t streamType, UsbStreamDataCallBack callback, void* user,
                                          int* error);
std::shared_ptr<Channel> StartAudioStream(int loginId, const std::shared_ptr<usbsim::Microphone>& mic,
                                          UsbStreamDataCallBack callback, void* user, int* error);
std::shared_ptr<Channel> StartRecording(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                        const std::string& path, int* error);

// The same channels on a V4L2 camera: fed by the one capture of the login (v4l2/V4l2Stream.h) instead
// of a stream thread of their own.
std::shared_ptr<Channel> StartV4l2Preview(int loginId, uintptr_t windowId, int* error);
std::shared_ptr<Channel> StartV4l2VideoStream(int loginId, int32_t streamType, UsbStreamDataCallBack callback,
                                              void* user, int* error);
std::shared_ptr<Channel> StartV4l2Recording(int loginId, const std::string& path, int* error);
// USB_Capture on a V4L2 camera: the newest frame as a JPEG; 0 or the SDK's error.
int CaptureV4l2Jpeg(int loginId, std::vector<uint8_t>* jpeg);

} // namespace channels
} // namespace trellis
