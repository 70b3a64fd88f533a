#pragma once
// The audio page's microphone test: chooses and sets the microphone's format, records its PCM stream
// into a WAV file, and plays a recorded file back through a play handle of the audio library.
//
// Threads: setAudioParam, the starts and the stop run on the GUI thread; audioCallBack on the camera
// SDK's stream thread (the WAV writer locks for itself); playAudioFile on the audio page's play thread.
//
// It keeps the handles of the streams it starts and stops only those: the microphone's record names
// the stream started last on it, which may be a tile recording's that must go on.
//
// A full disk ends the recording's file where it was (the WAV writer keeps what fit); the stream
// object says so once with signalDiskFull, on the stream thread.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/AudioPlayThread.h"
#include "audio/PlayStreamFormat.h"
#include "devices/OwnStream.h"
#include "recording/Storage.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class AudioDev;
class UsbDev;

class CStreamCallBack : public QObject, public CAudioFilePlayer
{
    Q_OBJECT

public:
    // A refused chunk (the speaker's queue is full) is offered again, 2 ms apart, at least this many
    // times and for at least kStallMs of real time before the playback gives up: a speaker that takes
    // nothing for two seconds has stalled. The real-time floor keeps a virtual clock, on which the
    // pauses take no time, from declaring a busy speaker stalled.
    static constexpr int kMaxChunkRetries = 1000;
    static constexpr int64_t kStallMs = 2000;
    static constexpr int64_t kChunkPauseMs = 2;
    // Largest chunk the play format may ask for (a fiftieth of a second of 8 channels at 192 kHz,
    // 32 bits); a larger one means a broken format.
    static constexpr uint32_t kMaxChunkBytes = 8 * 192000 * 32 / 400;

    CStreamCallBack();
    // Stops the streams it started and still runs: their frames come to this object.
    ~CStreamCallBack() override;

    // The format record is the caller's and is read at the next playback; it is not copied.
    void setPlayInfo(int playHandle, const PlayStreamFormat* format);
    bool setAudioParam(AudioDev* dev);
    // The first of the microphone's 100 format entries with one channel, 8000, 16000 or 32000 Hz and
    // 16 bits; copied into param and into the microphone's chosen format.
    static bool chooseAudioParam(AudioDev* dev, UsbAudioParam& param);
    // The int is not read. A stream this object started before and did not stop is stopped first.
    void startAudioStreamCallBack(AudioDev* dev, int unused);
    // Stops the microphone stream this object started (nothing else on the microphone), then
    // completes the WAV file.
    void stopAudioStreamCallBack(AudioDev* dev);
    // The handle of the microphone stream it started last, negative when that start failed or none
    // was started.
    int32_t audioStreamHandle() const { return m_audioStream.requested() ? m_audioStream.handle() : -1; }
    void startVideoStreamCallBack(UsbDev* dev, int streamType);
    void setFilePath(const std::string& path);
    std::string filePath() const { return m_strFilePath; }
    const UsbAudioParam& chosenAudioParam() const { return m_chosenAudioParam; }
    // A full disk ended the file of the running recording, or of the last one stopped.
    bool recordingEndedByFullDisk() const { return m_storage.endedByFullDisk(); }
    // Milliseconds of sound in that file.
    int64_t recordedMs() const { return m_storage.heldMs(); }

    // Plays the file at the file path through playHandle, a fiftieth of a second at a time, and ends
    // the handle through AudioDevManage::endPlayHandle in every case (the end of the file, a file
    // that cannot be read, a speaker that refuses for good, a stop by the page). A WAV header at the
    // start of the file is skipped, so only its samples are played.
    void playAudioFile(int playHandle) override;

    // Bytes of a fiftieth of a second in that format, whole sample frames; 0 for an unusable format.
    static uint32_t chunkSize(const PlayStreamFormat& format);

    static void audioCallBack(int handle, tagUSB_FRAME_INFO* frame, void* user);

signals:
    // A full disk ended the recording's file; once per recording, emitted on the camera SDK's
    // stream thread: connect it queued.
    void signalDiskFull();

private:
    void feedFile(std::FILE* file, int playHandle, uint32_t chunk);

    int m_iPlayHandle = 0;
    CStorage m_storage;
    std::string m_strFilePath;
    const PlayStreamFormat* m_pPlayFormat = nullptr;
    bool m_bRecording = true;
    UsbAudioParam m_chosenAudioParam{};
    OwnStream m_audioStream;
    OwnStream m_videoStream;
    // signalDiskFull went out for the running recording.
    std::atomic<bool> m_bDiskFullTold{false};
};

} // namespace camwise
