#include "Channels.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include "keelson/Log.h"
#include "usbsim/EncodedStream.h"

namespace trellis {
namespace channels {

namespace {

// The SDK's own recording: the camera's H.264 at its current size and rate, with its settings, muxed
// into MP4.
class RecordChannel : public Channel
{
public:
    RecordChannel(int loginId, std::shared_ptr<usbsim::Camera> camera, const usbsim::VideoMode& mode,
                  std::shared_ptr<const usbsim::EncodedLoop> loop, std::string path)
        : Channel(loginId, mode.frameRate), m_camera(std::move(camera)), m_mode(mode), m_loop(loop),
          m_encoded(CameraName(*m_camera), std::move(loop)), m_path(std::move(path))
    {
    }

    ~RecordChannel() override
    {
        m_thread.stop();
        int error = 0;
        finish(&error);
    }

    // Opens the file and writes the header; false with *error when the file cannot be made.
    bool open(int* error)
    {
        if (avformat_alloc_output_context2(&m_ctx, nullptr, "mp4", m_path.c_str()) < 0 || !m_ctx) {
            *error = USB_ERR_ALLOC;
            return false;
        }
        AVStream* st = avformat_new_stream(m_ctx, nullptr);
        if (!st) {
            *error = USB_ERR_ALLOC;
            return false;
        }
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_H264;
        st->codecpar->width = m_mode.width;
        st->codecpar->height = m_mode.height;
        st->codecpar->format = AV_PIX_FMT_YUV420P;
        st->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(m_loop->headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!st->codecpar->extradata) {
            *error = USB_ERR_ALLOC;
            return false;
        }
        memcpy(st->codecpar->extradata, m_loop->headers.data(), m_loop->headers.size());
        st->codecpar->extradata_size = int(m_loop->headers.size());
        st->time_base = AVRational{1, m_mode.frameRate};
        st->avg_frame_rate = AVRational{m_mode.frameRate, 1};
        m_timeBase = st->time_base;
        if (avio_open(&m_ctx->pb, m_path.c_str(), AVIO_FLAG_WRITE) < 0) {
            *error = USB_ERR_FILE;
            return false;
        }
        m_created = true;
        if (avformat_write_header(m_ctx, nullptr) < 0) {
            *error = USB_ERR_FILE;
            return false;
        }
        m_timeBase = st->time_base; // the muxer may have chosen its own
        m_open = true;
        return true;
    }

    bool stop(int* error) override
    {
        Channel::stop(error);
        if (onOwnThread()) {
            return true; // a recording has no callbacks; nothing stops it from its own thread
        }
        return finish(error);
    }

protected:
    bool produce(uint32_t /*index*/) override
    {
        if (!m_camera->plugged()) {
            return true;
        }
        if (!writeFrame()) {
            m_failed = true; // the stop reports it and removes the file
            return false;
        }
        return true;
    }

private:
    bool writeFrame()
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (!m_open) {
            return false;
        }
        const usbsim::EncodedFrame* next = m_encoded.next(uint32_t(m_written), m_camera->pictureSettings());
        if (!next) {
            return true; // no live frame this time: the next one follows
        }
        const usbsim::EncodedFrame& frame = *next;
        AVPacket* pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, int(frame.data.size())) < 0) {
            av_packet_free(&pkt);
            return false;
        }
        memcpy(pkt->data, frame.data.data(), frame.data.size());
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = av_rescale_q(m_written, AVRational{1, m_mode.frameRate}, m_timeBase);
        pkt->duration = av_rescale_q(1, AVRational{1, m_mode.frameRate}, m_timeBase);
        if (frame.key) {
            pkt->flags |= AV_PKT_FLAG_KEY;
        }
        const int r = av_write_frame(m_ctx, pkt);
        av_packet_free(&pkt);
        if (r < 0) {
            KLOG_ERROR("recording %s: writing frame %lld failed", m_path.c_str(),
                       static_cast<long long>(m_written));
            return false;
        }
        keepLast(usbsim::StreamH264, m_mode.width, m_mode.height, uint32_t(m_written), frame.key,
                 frame.data.data(), frame.data.size());
        ++m_written;
        return true;
    }

    // Completes the file, or removes it when it could not be completed. Runs once.
    bool finish(int* error)
    {
        if (m_finished) {
            return m_finishedOk;
        }
        m_finished = true;
        bool ok = m_open && !m_failed;
        if (ok && m_written == 0) {
            // Stopped before the first frame: one frame makes the file a playable video.
            ok = writeFrame();
        }
        if (m_open) {
            ok = av_write_trailer(m_ctx) >= 0 && ok;
        }
        if (m_ctx) {
            if (m_ctx->pb) {
                ok = avio_closep(&m_ctx->pb) >= 0 && ok;
            }
            avformat_free_context(m_ctx);
            m_ctx = nullptr;
        }
        m_open = false;
        if (!ok && m_created) {
            ::unlink(m_path.c_str());
        }
        if (!ok) {
            *error = USB_ERR_FILE;
        }
        m_finishedOk = ok;
        return ok;
    }

    std::shared_ptr<usbsim::Camera> m_camera;
    usbsim::VideoMode m_mode;
    std::shared_ptr<const usbsim::EncodedLoop> m_loop;
    usbsim::EncodedStream m_encoded; // guarded by m_writeMutex
    std::string m_path;
    std::mutex m_writeMutex;
    AVFormatContext* m_ctx = nullptr;
    AVRational m_timeBase{1, 30};
    int64_t m_written = 0;
    bool m_created = false;
    bool m_open = false;
    bool m_failed = false;
    bool m_finished = false;
    bool m_finishedOk = false;
};

} // namespace

std::shared_ptr<Channel> StartRecording(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                        const std::string& path, int* error)
{
    const QFileInfo file(QString::fromLocal8Bit(path.c_str()));
    const QFileInfo folder(file.absolutePath());
    if (path.empty() || file.fileName().isEmpty() || !folder.isDir() ||
        ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK) != 0 || file.isDir()) {
        KLOG_ERROR("recording folder of %s is missing or not writable", path.c_str());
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

} // namespace channels
} // namespace trellis
