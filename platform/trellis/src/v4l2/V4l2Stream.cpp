// The shared capture of a V4L2 camera and the pictures made from its frames.
#include "v4l2/V4l2Stream.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>

#include "keelson/TimeUtil.h"

namespace trellis {
namespace v4l2 {

namespace {

// How long the capture thread waits for the driver before it looks at its stop flag again.
constexpr int kPollMs = 100;
// How long a snapshot waits for a frame: a camera's first frames come after its exposure settles.
constexpr int64_t kGrabMs = 3000;
constexpr int64_t kGrabStepMs = 10;
// H.264 frames kept for a snapshot since the last key frame; a longer group waits for the next one.
constexpr size_t kMaxChainFrames = 300;
constexpr size_t kMaxChainBytes = 64u << 20;

bool StandsAlone(const CapturedFrame& frame)
{
    return frame.pixelFormat != V4L2_PIX_FMT_H264 || frame.keyFrame;
}

} // namespace

CaptureSource::CaptureSource(DeviceIo& io, int fd) : m_io(io), m_fd(fd) {}

CaptureSource::~CaptureSource()
{
    close();
}

void CaptureSource::setFd(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fd = fd;
}

bool CaptureSource::onCaptureThread() const
{
    return m_captureThread.load() == std::this_thread::get_id();
}

int CaptureSource::startLocked()
{
    auto capture = std::make_unique<Capture>(m_io, m_fd);
    const int r = capture->start();
    if (r < 0) {
        return r;
    }
    m_capture = std::move(capture);
    m_latest.reset();
    m_sinceKey.clear();
    return 0;
}

void CaptureSource::stopCaptureLocked()
{
    if (m_capture) {
        m_capture->stop();
        m_capture.reset();
    }
}

int CaptureSource::attach(FrameReceiver* receiver)
{
    if (onCaptureThread()) {
        // From inside a receiver: the thread runs and goes on while anyone is attached.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receivers.push_back(receiver);
        return 0;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_threadRunning) {
        if (!m_capture) {
            const int r = startLocked();
            if (r < 0) {
                return r;
            }
        }
        m_threadRunning = true;
        // Unpaced: the driver's poll gives the camera's rate. Joins a thread that ended on its own.
        m_thread.start(1000, [this](uint32_t) {
            const bool more = produce();
            if (!more) {
                m_captureThread = std::thread::id(); // a later thread may get this id
            }
            return more;
        });
    }
    m_receivers.push_back(receiver);
    return 0;
}

void CaptureSource::detach(FrameReceiver* receiver)
{
    if (onCaptureThread()) {
        std::lock_guard<std::recursive_mutex> handOut(m_handOutMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), receiver), m_receivers.end());
        return; // the thread ends itself after this hand-out when nobody is left
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> handOut(m_handOutMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto before = m_receivers.size();
        m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), receiver), m_receivers.end());
        last = before > 0 && m_receivers.empty();
        if (last) {
            m_threadRunning = false;
        }
    }
    if (last) {
        m_thread.stop();
        m_captureThread = std::thread::id();
        std::lock_guard<std::mutex> lock(m_mutex);
        stopCaptureLocked();
    }
}

void CaptureSource::waitForHandOut()
{
    if (!onCaptureThread()) {
        std::lock_guard<std::recursive_mutex> handOut(m_handOutMutex);
    }
}

void CaptureSource::close()
{
    std::lock_guard<std::mutex> control(m_controlMutex);
    {
        std::lock_guard<std::recursive_mutex> handOut(m_handOutMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receivers.clear();
        m_threadRunning = false;
    }
    m_thread.stop();
    m_captureThread = std::thread::id();
    std::lock_guard<std::mutex> lock(m_mutex);
    stopCaptureLocked();
    m_latest.reset();
    m_sinceKey.clear();
}

int CaptureSource::pump(int n)
{
    std::lock_guard<std::mutex> control(m_controlMutex);
    return m_thread.pump(n);
}

void CaptureSource::keepLocked(const std::shared_ptr<CapturedFrame>& frame)
{
    m_latest = frame;
    if (StandsAlone(*frame)) {
        m_sinceKey.clear();
        if (frame->pixelFormat == V4L2_PIX_FMT_H264) {
            m_sinceKey.push_back(frame);
        }
        return;
    }
    size_t bytes = frame->bytes.size();
    for (const auto& f : m_sinceKey) {
        bytes += f->bytes.size();
    }
    if (m_sinceKey.empty() || m_sinceKey.size() >= kMaxChainFrames || bytes > kMaxChainBytes) {
        m_sinceKey.clear(); // no key frame to start from: a snapshot waits for the next one
        return;
    }
    m_sinceKey.push_back(frame);
}

std::shared_ptr<CapturedFrame> CaptureSource::copyLocked(const Frame& frame)
{
    // The previous frame's buffer is reused when nobody holds it any more.
    std::shared_ptr<CapturedFrame> copy;
    if (m_latest && m_latest.use_count() == 1) {
        copy = std::move(m_latest);
    } else {
        copy = std::make_shared<CapturedFrame>();
    }
    copy->bytes.assign(frame.data, frame.data + frame.size);
    copy->pixelFormat = frame.pixelFormat;
    copy->width = frame.width;
    copy->height = frame.height;
    copy->sequence = frame.sequence;
    copy->keyFrame = frame.keyFrame;
    copy->tickMs = TimeUtil::TickMs();
    return copy;
}

bool CaptureSource::produce()
{
    m_captureThread = std::this_thread::get_id();
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fd = m_fd;
    }
    // Waiting happens outside the lock, so configuration and snapshots go on meanwhile; the dequeue
    // below looks again.
    m_io.poll(fd, kPollMs);
    std::shared_ptr<CapturedFrame> frame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_threadRunning) {
            return false; // being stopped: the stopper releases the capture
        }
        const int r =
            m_capture ? m_capture->next(0, [&](const Frame& f) { frame = copyLocked(f); }) : -ENODEV;
        if (r < 0) {
            // The camera is gone or the ring broke: the channels keep their last picture and get no
            // more frames; a later start opens the capture again.
            stopCaptureLocked();
            m_threadRunning = false;
            return false;
        }
        if (frame) {
            keepLocked(frame);
        }
    }
    if (frame) {
        std::lock_guard<std::recursive_mutex> handOut(m_handOutMutex);
        std::vector<FrameReceiver*> receivers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            receivers = m_receivers;
        }
        for (FrameReceiver* receiver : receivers) {
            {
                // A receiver detached by an earlier one in this hand-out is left out.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (std::find(m_receivers.begin(), m_receivers.end(), receiver) == m_receivers.end()) {
                    continue;
                }
            }
            receiver->onFrame(*frame);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receivers.empty() && m_threadRunning) {
        // The last receiver left from inside the hand-out: nobody on another thread stops us.
        m_threadRunning = false;
        stopCaptureLocked();
        return false;
    }
    return m_threadRunning;
}

int CaptureSource::setFormat(const UsbVideoParam& param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_capture) {
        const int r = m_capture->changeFormat(param);
        m_latest.reset();
        m_sinceKey.clear();
        return r;
    }
    return SetVideoParam(m_io, m_fd, param);
}

int CaptureSource::currentFormat(UsbVideoParam* param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ReadVideoParam(m_io, m_fd, param);
}

int CaptureSource::grab(FrameChain* out)
{
    std::unique_lock<std::mutex> control(m_controlMutex, std::defer_lock);
    if (!onCaptureThread()) {
        control.lock();
    }
    const int64_t deadline = TimeUtil::TickMs() + kGrabMs;
    // What the newest frame needs: itself, or an H.264 frame's group from its key frame.
    auto chainLocked = [this](FrameChain* chain) {
        if (!m_latest) {
            return false;
        }
        if (StandsAlone(*m_latest)) {
            chain->assign(1, m_latest);
            return true;
        }
        if (m_sinceKey.empty() || m_sinceKey.back() != m_latest) {
            return false;
        }
        chain->assign(m_sinceKey.begin(), m_sinceKey.end());
        return true;
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_threadRunning) {
        // The running capture's newest frame; right after its start, the first one that decodes.
        while (!chainLocked(out) && m_threadRunning && !onCaptureThread() && TimeUtil::TickMs() < deadline) {
            lock.unlock();
            TimeUtil::SleepMs(kGrabStepMs);
            lock.lock();
        }
        if (out->empty()) {
            return m_threadRunning ? -EAGAIN : -ENODEV;
        }
        return 0;
    }
    // Nothing streams: a capture of its own, up to the first frame that decodes alone. The thread
    // cannot start meanwhile.
    int r = startLocked();
    if (r < 0) {
        return r;
    }
    std::shared_ptr<CapturedFrame> frame;
    while (!(frame && StandsAlone(*frame)) && TimeUtil::TickMs() < deadline) {
        r = m_capture->next(int(kGrabStepMs), [&](const Frame& f) { frame = copyLocked(f); });
        if (r < 0) {
            break;
        }
    }
    stopCaptureLocked();
    m_latest.reset();
    if (!frame || !StandsAlone(*frame)) {
        return r < 0 ? r : -EAGAIN;
    }
    out->assign(1, frame);
    return 0;
}

Frame ViewOf(const CapturedFrame& frame)
{
    Frame view;
    view.data = frame.bytes.data();
    view.size = uint32_t(frame.bytes.size());
    view.pixelFormat = frame.pixelFormat;
    view.width = frame.width;
    view.height = frame.height;
    view.sequence = frame.sequence;
    view.keyFrame = frame.keyFrame;
    return view;
}

} // namespace v4l2
} // namespace trellis
