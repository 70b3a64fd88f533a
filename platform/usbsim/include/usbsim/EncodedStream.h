#pragma once
// The encoded frames (MJPEG or H.264) that one channel sends. While the camera's settings are at their
// defaults they come from the camera's pre-encoded loop, at no cost per frame; while a setting differs,
// each frame is drawn with the settings and encoded live. The scene repeats with the loop, so frames
// encoded under settings that have not changed are kept and sent again on the next round, as the loop
// is: a held setting costs one round of encoding. H.264 changes source only at an IDR frame (the loop's
// or a live one), so a decoder never gets a frame that refers to one it did not see.
//
// Used by one stream thread at a time; not thread-safe.
#include "usbsim/UsbSimExport.h"
#include <QString>

#include <memory>
#include <vector>

#include "usbsim/PictureSettings.h"
#include "usbsim/UsbStream.h"

namespace usbsim {

class H264Encoder;

class USBSIM_API EncodedStream
{
public:
    // `loop` is the camera's loop for the channel's format (GetEncodedLoop); never null.
    EncodedStream(QString cameraName, std::shared_ptr<const EncodedLoop> loop);
    ~EncodedStream();
    EncodedStream(const EncodedStream&) = delete;
    EncodedStream& operator=(const EncodedStream&) = delete;

    // The frame to send as frame `index` (0, 1, ...) with the camera's settings now. Valid until the
    // next call. Null when a live frame could not be made: the channel sends nothing this time.
    const EncodedFrame* next(uint32_t index, const PictureSettings& settings);
    // True while frames are encoded live.
    bool live() const { return m_live; }
    const EncodedLoop& loop() const { return *m_loop; }

private:
    const EncodedFrame* encodeLive(uint32_t position, const PictureSettings& settings, bool key);
    // Keeps a frame encoded under m_settings for the next round.
    void keep(uint32_t position, const EncodedFrame& frame);
    void forgetRound();

    QString m_name;
    std::shared_ptr<const EncodedLoop> m_loop;
    std::unique_ptr<H264Encoder> m_encoder;
    std::vector<EncodedFrame> m_out;
    bool m_live = false;
    int64_t m_pts = 0;

    // The round encoded under m_settings. H.264 keeps only an unbroken round from an IDR frame at
    // position 0, and plays it from its start.
    PictureSettings m_settings;
    std::vector<EncodedFrame> m_round;
    std::vector<bool> m_kept;
    uint32_t m_nextToKeep = 0; // H.264: the position the unbroken round continues with
    bool m_roundComplete = false;
    bool m_playingRound = false; // H.264: frames come from m_round
    bool m_forceKey = false;     // H.264: the next live frame must be an IDR frame
};

} // namespace usbsim
