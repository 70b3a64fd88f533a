#pragma once
// The one capture of a V4L2 camera that all channels of its login share: only one handle may stream a
// node, so the previews, stream callbacks and the SDK's recording of a camera read the same frames.
// The capture thread (a usbsim::StreamThread, so that tests pump it as they pump the simulated
// streams) starts with the first receiver, hands every frame to each receiver in turn and stops with
// the last one; a frame the driver cannot deliver (ENODEV on unplug) ends it, the receivers staying
// attached without frames until their channels stop.
//
// Locking: m_mutex guards the receivers, the capture and the newest frame, and is held while the
// capture's ioctls run but never while frames are handed out, so a receiver may call back into the
// SDK. m_handOutMutex (recursive) is held for the whole hand-out of one frame: a detach from another
// thread waits for it, a detach from inside a receiver is the capture thread's own. m_controlMutex
// serialises the starts and stops of the thread from other threads; the capture thread never takes it.
// Order: m_controlMutex, m_handOutMutex, m_mutex. Callers may hold their login's mutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "usbsim/UsbStream.h"
#include "v4l2/V4l2Node.h"

namespace trellis {
namespace v4l2 {

// A frame copied out of the capture's ring: handed to every receiver and kept as the newest frame.
// Channels decode it with a v4l2::FrameDecoder of their own (V4l2FrameDecoder.h).
struct CapturedFrame
{
    std::vector<uint8_t> bytes;
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sequence = 0;
    bool keyFrame = false;
    int64_t tickMs = 0; // keelson's clock when it arrived
};

class FrameReceiver
{
public:
    virtual ~FrameReceiver() = default;
    // On the capture thread, once per frame while attached.
    virtual void onFrame(const CapturedFrame& frame) = 0;
};

class CaptureSource
{
public:
    CaptureSource(DeviceIo& io, int fd);
    ~CaptureSource();
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // The login's node was opened again (the camera came back); used from the next start.
    void setFd(int fd);
    // Adds a receiver; the first one starts the capture. 0, or -errno (-EBUSY while another handle
    // streams the node, -ENODEV once the camera is gone).
    int attach(FrameReceiver* receiver);
    // When it returns the receiver gets no frame again. The last one stops the capture.
    void detach(FrameReceiver* receiver);
    // Returns once no hand-out runs (at once on the capture thread): a receiver detached from inside a
    // hand-out may still be running there until then.
    void waitForHandOut();
    // Stops the capture and forgets every receiver (the login is closed).
    void close();

    // Manual pacing (tests): n frames now on the capture thread; the number taken.
    int pump(int n);
    bool onCaptureThread() const;

    // Command 3004: on a running capture through the ring's format change, else straight on the node.
    int setFormat(const UsbVideoParam& param);
    // The node's current format and frame rate (command 3003).
    int currentFormat(UsbVideoParam* param);
    // The newest frame of the running capture, or one taken now when nothing streams, preceded by the
    // frames it needs to be decoded (an H.264 frame's since the last key frame); -errno when none came
    // (-EAGAIN: the capture runs but has delivered nothing that decodes yet).
    using FrameChain = std::vector<std::shared_ptr<const CapturedFrame>>;
    int grab(FrameChain* out);

private:
    bool produce();
    int startLocked();
    void stopCaptureLocked();
    std::shared_ptr<CapturedFrame> copyLocked(const Frame& frame);
    void keepLocked(const std::shared_ptr<CapturedFrame>& frame);

    DeviceIo& m_io;
    std::mutex m_controlMutex;
    std::recursive_mutex m_handOutMutex;
    mutable std::mutex m_mutex;
    int m_fd;                           // guarded by m_mutex
    std::unique_ptr<Capture> m_capture; // guarded by m_mutex; null while nothing streams
    std::vector<FrameReceiver*> m_receivers;
    bool m_threadRunning = false;
    std::shared_ptr<CapturedFrame> m_latest;
    FrameChain m_sinceKey;                          // H.264: the frames from the last key frame to m_latest
    std::atomic<std::thread::id> m_captureThread{}; // set by the capture thread as it runs
    usbsim::StreamThread m_thread;                  // started and stopped under m_controlMutex
};

// The frame as the decoder takes it; valid while the copy lives.
Frame ViewOf(const CapturedFrame& frame);

} // namespace v4l2
} // namespace trellis
