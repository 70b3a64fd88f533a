#pragma once
// UsbDevRecord, the stream recorder of a muxed recording: on its own worker thread it asks the camera
// SDK for the camera's video stream and the microphone's PCM stream as stream callbacks, and hands
// every delivered frame of both to its frame sink together with the Morphex handle of the recording.
//
// The recorder keeps the login ids and stream handles it started with, so stopping never reads a
// device record again: a camera or microphone unplugged meanwhile is not touched, and a handle that
// another part of the plug-in later stores in the record is never stopped by mistake.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

#include "devices/AudioDev.h"
#include "devices/OwnStream.h"
#include "devices/UsbDev.h"
#include "keelson/SingleBaseThread.h"
#include "morphex/Morphex.h"
#include "recording/Storage.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class UsbDevRecord : public CSingleBaseThreadNoAssert
{
public:
    using FrameSink = std::function<void(void* handle, MX_DataType type, tagUSB_FRAME_INFO* frame)>;

    UsbDevRecord();
    explicit UsbDevRecord(const FrameSink& sink);
    // Ends the worker and stops a stream that is still running before anything is freed.
    ~UsbDevRecord() override;
    UsbDevRecord(const UsbDevRecord&) = delete;
    UsbDevRecord& operator=(const UsbDevRecord&) = delete;

    // Keeps the devices and the handle and starts the worker, which requests both streams and ends.
    [[nodiscard]] bool startRecord(UsbDev* dev, AudioDev* audioDev, void* handle);
    // Ends the worker, then stops the video stream and the audio stream, each one that was requested
    // (also when the other does not stop). False when a device was null or a stream did not stop.
    [[nodiscard]] bool stopRecord();

    void startVideoStreamCallBack(UsbDev* dev, int streamType);
    void startAudioStreamCallBack(AudioDev* dev);
    static void streamDataCallBack(int handle, tagUSB_FRAME_INFO* frame, void* user);

    // Raw dump of one buffer: a 4-byte little-endian length and the bytes, into the audio dump file
    // (type 1, also handed to the WAV writer) or the video dump file. Nothing opens these files.
    void dumpStream(const uint8_t* data, uint32_t len, int streamType);

protected:
    [[nodiscard]] bool Run() override;

private:
    [[nodiscard]] bool stopStream(OwnStream& stream);
    void stopStreams();

    FrameSink m_frameSink;
    UsbDev* m_pUsbDev = nullptr;
    AudioDev* m_pAudioDev = nullptr;
    bool m_bStartPending = true;
    FILE* m_pAudioFile = nullptr;
    FILE* m_pVideoFile = nullptr;
    CStorage m_storage;
    std::atomic<void*> m_hMorphex{nullptr};

    // The camera's stream type when startRecord was called.
    int32_t m_videoStreamType = 0;
    std::mutex m_streamMutex;
    OwnStream m_videoStream;
    OwnStream m_audioStream;
};

} // namespace camwise
