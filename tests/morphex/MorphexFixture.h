/*
 * Builds Morphex recording handles and feeds them generated input for tests. setUp configures a
 * handle with a raw live source and an AVI target, then starts writing to the path. The target
 * keeps MJPEG as MJPEG, turns every other source codec into H.264, and always sets stereo 48 kHz
 * MP3 audio. feedVideo and feedAudio then wrap caller buffers into frame or packet records for
 * MX_InputSourceData. planarFrame and jpegFrame vary with the frame index, and Tone yields
 * consecutive audio chunks in call order.
 */
#pragma once
// Shared pieces of the Morphex tests: handles set up as the recording controller sets them up,
// synthetic frames and tones. The files written are read through MediaProbe.h.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>
#include <cstring>
#include <vector>

#include "MediaProbe.h"
#include "morphex/Morphex.h"

namespace fixture {

// A file's bytes; empty when it cannot be read.
inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFps = 25;

inline QByteArray planarFrame(int index, bool yvu, int w = kW, int h = kH)
{
    // A full-size luma plane plus two quarter-size chroma planes; for 320x240 that is 76800 + 2 *
    // 19200 = 115200 bytes.
    QByteArray f(w * h * 3 / 2, 0);
    uchar* y = reinterpret_cast<uchar*>(f.data());
    // Luma is a checkerboard of 16-pixel squares at 64 or 192, and the index flips its parity. At
    // r=0, c=0, index 0 gives 64 and index 1 gives 192, so consecutive frames differ everywhere.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[r * w + c] = uchar(64 + ((r / 16 + c / 16 + index) & 1) * 128);
    uchar* first = y + w * h;
    // yvu swaps which chroma plane gets 200 and which gets 60, so V-first and U-first layouts
    // carry the same two plane values in opposite order.
    memset(first, yvu ? 200 : 60, size_t(w * h / 4));
    memset(first + w * h / 4, yvu ? 60 : 200, size_t(w * h / 4));
    return f;
}

inline QByteArray jpegFrame(int index)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    // The hue steps 7 degrees per frame, wrapping at 360. The white square moves 5 px per frame,
    // wrapped within kW - 40 so it stays inside the image; index 60 puts it at x = 300 % 280 = 20.
    img.fill(QColor::fromHsv((index * 7) % 360, 200, 200));
    QPainter(&img).fillRect((index * 5) % (kW - 40), 40, 40, 40, Qt::white);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return out;
}

struct AudioFormat
{
    int channels = 1;
    int bits = 16;
    int rate = 16000;
    // Bytes per sample across all channels, e.g. 2 * 16 / 8 = 4. chunkBytes for the default mono
    // 16-bit 16 kHz gives 16000 * 16 / 400 = 640.
    int block() const { return channels * bits / 8; }
    // Bytes of one 20 ms chunk as the recording cuts them (may split a sample).
    int chunkBytes() const { return channels * rate * bits / 400; }
};

inline MX_MEDIA_INFO_STRU media(uint32_t system, uint32_t video, uint32_t audio, const AudioFormat& a,
                                int w = kW, int h = kH)
{
    MX_MEDIA_INFO_STRU m{};
    m.systemFormat = system;
    m.hasVideo = 1;
    // Video is always marked present, while audio counts as present for any codec but
    // MX_AUDIO_NONE.
    m.hasAudio = audio != MX_AUDIO_NONE;
    m.videoCodec = video;
    m.frameRate = kFps;
    m.width = uint16_t(w);
    m.height = uint16_t(h);
    m.audioCodec = audio;
    m.channels = uint16_t(a.channels);
    m.bitsPerSample = uint16_t(a.bits);
    m.sampleRate = uint32_t(a.rate);
    m.bitRate = 128000;
    return m;
}

// A handle set up as the recording controller does; null when a step fails (failedAt: its index).
inline void* setUp(uint32_t sourceVideo, const QString& path, const AudioFormat& audio = {},
                   int* failedAt = nullptr, int width = kW, int height = kH)
{
    void* h = MX_CreateHandle();
    MX_MEDIA_INFO_STRU src = media(MX_SYSTEM_RAW, sourceVideo, MX_AUDIO_PCM, audio, width, height);
    MX_SESSION_INFO_STRU session{};
    session.sessionType = MX_SESSION_LIVE;
    session.mediaInfoLen = sizeof src;
    session.mediaInfo = &src;
    MX_EXTEND_INFO_STRU ext{};
    ext.compressedVideo = sourceVideo == MX_VIDEO_MJPEG || sourceVideo == MX_VIDEO_H264;
    ext.useTimeStamps = 1;
    MX_MEDIA_INFO_STRU target =
        media(MX_SYSTEM_AVI, sourceVideo == MX_VIDEO_MJPEG ? MX_VIDEO_MJPEG : MX_VIDEO_H264, MX_AUDIO_MP3,
              AudioFormat{2, 16, 48000}, width, height);
    // The local 8-bit path must outlive MX_Start, which receives its raw pointer.
    const QByteArray local = path.toLocal8Bit();
    // A braced list evaluates left to right, so all four steps run in order before any result is
    // checked. The loop then reports the first failure, e.g. index 2 for the target format.
    const int rcs[] = {MX_SetSourceSessionInfo(h, 0, &session), MX_SetExtendInfo(h, &ext),
                       MX_SetTargetMediaInfo(h, &target), MX_Start(h, nullptr, local.constData())};
    for (int i = 0; i < 4; ++i) {
        if (rcs[i] != MX_OK) {
            if (failedAt)
                *failedAt = i;
            // The set-up failed already (reported through failedAt); this only frees the handle.
            (void)MX_Stop(h);
            (void)MX_DestroyHandle(h);
            return nullptr;
        }
    }
    return h;
}

inline int feedVideo(void* h, uint32_t codec, const QByteArray& data, int num, int stamp)
{
    // Planar codecs go as frame records of kind MX_DATA_VIDEO_PLANAR; everything else goes as a
    // packet.
    if (codec == MX_VIDEO_YV12 || codec == MX_VIDEO_I420) {
        MX_FRAME_DATA_STRU rec{};
        rec.pData = reinterpret_cast<const unsigned char*>(data.constData());
        rec.dataLen = uint32_t(data.size());
        rec.frameNum = uint32_t(num);
        rec.timeStamp = stamp;
        return MX_InputSourceData(h, MX_DATA_VIDEO_PLANAR, reinterpret_cast<const unsigned char*>(&rec),
                                  sizeof rec);
    }
    MX_PACKET_DATA_STRU rec{};
    rec.pData = reinterpret_cast<const unsigned char*>(data.constData());
    rec.dataLen = uint32_t(data.size());
    rec.frameNum = uint32_t(num);
    rec.timeStamp = stamp;
    // Only H.264 packets are marked with a frame kind; other packets get 0.
    rec.frameKind = codec == MX_VIDEO_H264 ? MX_FRAME_KIND_H264 : 0;
    return MX_InputSourceData(h, MX_DATA_VIDEO_PACKET, reinterpret_cast<const unsigned char*>(&rec),
                              sizeof rec);
}

inline int feedAudio(void* h, const QByteArray& pcm, int num, int stamp)
{
    MX_FRAME_DATA_STRU rec{};
    rec.pData = reinterpret_cast<const unsigned char*>(pcm.constData());
    rec.dataLen = uint32_t(pcm.size());
    rec.frameNum = uint32_t(num);
    rec.timeStamp = stamp;
    return MX_InputSourceData(h, MX_DATA_AUDIO, reinterpret_cast<const unsigned char*>(&rec), sizeof rec);
}

// A continuous PCM byte stream of a 440 Hz tone (amplitude 0 where `silent` says so), cut into the
// recording's 20 ms chunks.
class Tone
{
public:
    explicit Tone(const AudioFormat& f, double amplitude = 0.3) : m_f(f), m_amplitude(amplitude) {}

    // The next chunk; `loud` false gives silence of the same length.
    QByteArray next(bool loud = true)
    {
        // Whole samples are generated until a chunk's worth is pending, and the rest is kept. A
        // sample cut by a chunk boundary therefore finishes at the start of the next chunk.
        const int bytes = m_f.chunkBytes();
        while (m_pending.size() < bytes) {
            const double v =
                loud ? m_amplitude * std::sin(2 * M_PI * 440 * double(m_sample) / m_f.rate) : 0.0;
            // The counter also advances during silence, so the tone resumes at the phase it would
            // have reached.
            ++m_sample;
            for (int c = 0; c < m_f.channels; ++c) {
                if (m_f.bits == 8) {
                    // 8-bit samples are unsigned around 128; amplitude 0.3 gives 128 + 38 = 166.
                    m_pending.append(char(uchar(128 + int(v * 127))));
                } else {
                    // The value is scaled to full 32-bit range, and its top bytesPer bytes are
                    // emitted low byte first. For 16 bits that means bytes 2 then 3.
                    const int32_t s = int32_t(v * 2147483647.0);
                    const int bytesPer = m_f.bits / 8;
                    for (int b = 4 - bytesPer; b < 4; ++b)
                        m_pending.append(char((uint32_t(s) >> (8 * b)) & 0xff));
                }
            }
        }
        const QByteArray out = m_pending.left(bytes);
        m_pending.remove(0, bytes);
        return out;
    }

private:
    AudioFormat m_f;
    double m_amplitude;
    int64_t m_sample = 0;
    QByteArray m_pending;
};

} // namespace fixture
