#include "Channels.h"

#include "Mp4File.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include "V4l2Feed.h"
#include "keelson/Log.h"
#include "usbsim/EncodedStream.h"
#include "v4l2/V4l2FrameDecoder.h"
#include "v4l2/V4l2Node.h"

namespace trellis {
namespace channels {

namespace {

bool FillRecordState(const Mp4File& file, UsbRecordState* out)
{
    out->byFullDisk = file.fullDisk() ? 1 : 0;
    out->llRecordedMs = file.recordedMs();
    return true;
}

// The SDK's own recording: the camera's H.264 at its current size and rate, with its settings, muxed
// into MP4.
class RecordChannel : public Channel
{
public:
    RecordChannel(int loginId, std::shared_ptr<usbsim::Camera> camera, const usbsim::VideoMode& mode,
                  std::shared_ptr<const usbsim::EncodedLoop> loop, const std::string& path)
        : Channel(loginId, mode.frameRate), m_camera(std::move(camera)), m_mode(mode), m_loop(loop),
          m_encoded(CameraName(*m_camera), std::move(loop)), m_file(path)
    {
    }

    ~RecordChannel() override
    {
        m_thread.stop();
        int error = 0;
        finish(&error);
    }

    bool open(int* error)
    {
        return m_file.open(AV_CODEC_ID_H264, m_mode.width, m_mode.height, m_mode.frameRate, m_loop->headers,
                           AVRational{1, m_mode.frameRate}, error);
    }

    bool stop(int* error) override
    {
        Channel::stop(error);
        if (onOwnThread()) {
            return true; // a recording has no callbacks; nothing stops it from its own thread
        }
        return finish(error);
    }

    bool recordState(UsbRecordState* out) const override { return FillRecordState(m_file, out); }

protected:
    bool produce(uint32_t /*index*/) override
    {
        if (!m_camera->plugged()) {
            return true;
        }
        return writeFrame(); // a failed write ended the file: nothing more goes into it
    }

private:
    bool writeFrame()
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (!m_file.isOpen()) {
            return false;
        }
        const int64_t n = m_file.written();
        const usbsim::EncodedFrame* next = m_encoded.next(uint32_t(n), m_camera->pictureSettings());
        if (!next) {
            return true; // no live frame this time: the next one follows
        }
        if (!m_file.write(next->data.data(), next->data.size(), next->key, n)) {
            return false;
        }
        keepLast(usbsim::StreamH264, m_mode.width, m_mode.height, uint32_t(n), next->key, next->data.data(),
                 next->data.size());
        return true;
    }

    // Completes the file; false when it is not whole (see Mp4File::finish). Runs once.
    bool finish(int* error)
    {
        if (m_file.isOpen() && m_file.written() == 0) {
            writeFrame(); // stopped before the first frame: one frame makes the file a playable video
        }
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (!m_file.finish()) {
            *error = USB_ERR_FILE;
            return false;
        }
        return true;
    }

    std::shared_ptr<usbsim::Camera> m_camera;
    usbsim::VideoMode m_mode;
    std::shared_ptr<const usbsim::EncodedLoop> m_loop;
    usbsim::EncodedStream m_encoded; // guarded by m_writeMutex
    std::mutex m_writeMutex;
    Mp4File m_file; // guarded by m_writeMutex
};

// A V4L2 camera's frames, stamped by their arrival: H.264 as it comes from its first key frame, the
// other formats as MJPEG (each frame a complete JPEG; raw frames encoded).
class V4l2Recording final : public V4l2Channel<Channel>
{
public:
    V4l2Recording(int loginId, const UsbVideoParam& format, const std::string& path)
        : V4l2Channel<Channel>(loginId, std::max(1, format.dwFrameRate)), m_format(format), m_file(path)
    {
    }
    ~V4l2Recording() override
    {
        m_feed.detach();
        m_file.finish();
    }

    bool open(int* error)
    {
        const AVCodecID codec =
            m_format.dwStreamType == usbsim::StreamH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG;
        return m_file.open(codec, m_format.dwWidth, m_format.dwHeight, m_fps, {}, AVRational{1, 1000}, error);
    }

    bool stop(int* error) override
    {
        V4l2Channel<Channel>::stop(error);
        if (onOwnThread()) {
            return true; // only from a stream callback of the same camera: the file ends with the channel
        }
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (!m_file.finish()) { // without a frame there is no video to keep
            KLOG_ERROR("V4L2 recording of login %d ends without a complete file", m_loginId);
            *error = USB_ERR_FILE;
            return false;
        }
        return true;
    }

    bool recordState(UsbRecordState* out) const override { return FillRecordState(m_file, out); }

protected:
    bool produce(uint32_t) override { return false; }
    void deliver(const v4l2::CapturedFrame& frame) override
    {
        // Frames of another format or size (a format change meanwhile) do not fit the file.
        if (v4l2::StreamTypeOfPixelFormat(frame.pixelFormat) != m_format.dwStreamType ||
            int32_t(frame.width) != m_format.dwWidth || int32_t(frame.height) != m_format.dwHeight) {
            return;
        }
        const bool h264 = m_format.dwStreamType == usbsim::StreamH264;
        if (h264 && !frame.keyFrame && m_file.written() == 0) {
            return; // a player starts at a key frame
        }
        const uint8_t* data = frame.bytes.data();
        size_t size = frame.bytes.size();
        if (!h264) {
            if (!m_decoder.jpeg(v4l2::ViewOf(frame), &m_jpeg)) {
                return; // a broken frame is left out
            }
            data = m_jpeg.data();
            size = m_jpeg.size();
        }
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (m_file.written() == 0) {
            m_startTick = frame.tickMs;
        }
        // Arrival times, strictly rising even when two frames arrive within one tick.
        const int64_t pts = std::max(frame.tickMs - m_startTick, m_lastPts + 1);
        if (!m_file.write(data, size, !h264 || frame.keyFrame, pts)) {
            return; // a failed write ended the file: nothing more goes into it
        }
        m_lastPts = pts;
        keepLast(uint32_t(m_format.dwStreamType), int(frame.width), int(frame.height),
                 uint32_t(m_file.written() - 1), !h264 || frame.keyFrame, data, size);
    }

private:
    UsbVideoParam m_format;
    v4l2::FrameDecoder m_decoder; // capture thread only
    std::vector<uint8_t> m_jpeg;
    std::mutex m_writeMutex;
    Mp4File m_file; // guarded by m_writeMutex
    int64_t m_startTick = 0;
    int64_t m_lastPts = -1;
};

bool RecordingFolderWritable(const std::string& path)
{
    const QFileInfo file(QString::fromLocal8Bit(path.c_str()));
    const QFileInfo folder(file.absolutePath());
    if (path.empty() || file.fileName().isEmpty() || !folder.isDir() ||
        ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK) != 0 || file.isDir()) {
        KLOG_ERROR("recording folder of %s is missing or not writable", path.c_str());
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<Channel> StartRecording(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                        const std::string& path, int* error)
{
    if (!RecordingFolderWritable(path)) {
        *error = USB_ERR_FILE;
        return nullptr;
    }
    usbsim::VideoMode mode = CurrentMode(*camera);
    mode.streamType = usbsim::StreamH264;
    auto loop = usbsim::GetEncodedLoop(CameraName(*camera), mode);
    if (!loop || loop->frames.empty() || loop->headers.empty()) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    auto channel = std::make_shared<RecordChannel>(loginId, camera, mode, loop, path);
    if (!channel->open(error)) {
        int ignored = 0;
        channel->stop(&ignored);
        return nullptr;
    }
    return channel;
}

std::shared_ptr<Channel> StartV4l2Recording(int loginId, const std::string& path, int* error)
{
    if (!RecordingFolderWritable(path)) {
        *error = USB_ERR_FILE;
        return nullptr;
    }
    UsbVideoParam format{};
    if (!V4l2Feed::CurrentFormat(loginId, &format, error)) {
        return nullptr;
    }
    if (v4l2::PixelFormatOfStreamType(format.dwStreamType) == 0 || format.dwWidth <= 0 ||
        format.dwHeight <= 0) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    auto channel = std::make_shared<V4l2Recording>(loginId, format, path);
    if (!channel->open(error) || !channel->attachTo(loginId, error)) {
        int ignored = 0;
        channel->stop(&ignored);
        return nullptr;
    }
    return channel;
}

} // namespace channels
} // namespace trellis
