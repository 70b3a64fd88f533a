#pragma once
// UsbDevRecordController: one muxed recording at a time of a camera and the microphone on its USB
// parent into an AVI file. The stream recorder delivers the frames of both streams on the SDK's
// threads; the frame sink copies each into a short queue (the newest ten are kept) and the worker
// feeds them, oldest first, into Morphex, which writes the file.
//
// Memory: the worker feeds straight from a queued copy. A video frame's copy is sized for the largest
// video frame of the recording so far (an eighth to spare, in 64 KiB granules) and mapped on its own;
// once fed it is kept for a next frame's copy while the kept ones take less than kSpareBytes, else
// unmapped, and the kept ones are unmapped when the recording stops. Compressed frames differ in
// size from frame to frame: copied into fresh blocks on the cameras' threads and freed on the worker,
// malloc kept them cut up in its per-thread arenas, and four MJPEG recordings' process grew to twice
// what their queues held. A raw frame is repacked straight into the buffer Morphex lends for the
// encoder's next frame (MX_GetPlanarBuffer), so it is written once; the controller's own planar
// buffer is grown, only to the frame's planar size, when Morphex lends none.
//
// Recordings that a crash, a kill or a failed stop cut short are completed by the process-wide
// RecordingRepairer on its own thread: the first controller asks for the storage folder (the plug-in's
// start), every start for its folder. Neither waits for the repair.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/AudioDev.h"
#include "devices/UsbDev.h"
#include "keelson/SingleBaseThread.h"
#include "morphex/Morphex.h"
#include "pvx/pvx.h"
#include "recording/ConvertBase.h"
#include "recording/MorphexLogical.h"
#include "recording/RecordingRepairer.h"
#include "recording/UsbDevRecord.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class UsbDevRecordController : public ConvertBase, public CSingleBaseThreadNoAssert
{
public:
    // Frames kept waiting for the worker; an eleventh drops the oldest.
    static constexpr int kMaxQueuedFrames = 10;
    // How long a stop waits for the worker to feed what is queued.
    static constexpr int64_t kStopWaitMs = 2000;

    // Queues the storage folder's repair when it is the plug-in's first controller.
    UsbDevRecordController();
    // Stops a running recording (the file is completed), the worker and both streams, then frees.
    ~UsbDevRecordController() override;
    UsbDevRecordController(const UsbDevRecordController&) = delete;
    UsbDevRecordController& operator=(const UsbDevRecordController&) = delete;

    // Starts recording the camera with the microphone into an AVI in the folder (UTF-8): MJPEG as
    // it comes, every other stream as H.264, the audio as 2-channel 48 kHz MP3 (Morphex). False, with
    // a log line and nothing left open, when a device is missing, a recording is already running,
    // the microphone's format cannot be recorded or Morphex refuses the set-up. Frames an earlier
    // recording left queued are dropped first. Recordings of the folder that a crash cut short are
    // queued for the repairer, which completes them meanwhile; the new file's name is fresh and
    // reserved, so the repair never meets it unlocked.
    [[nodiscard]] bool startRecord(UsbDev* dev, AudioDev* audioDev, std::string folder);
    // Ends the recording and completes the file. Every step runs even when an earlier one fails, so
    // the streams are stopped and the file completed; false reports any failure. After a full disk
    // ended the recording the file is completed with what reached the disk, and true returned: the
    // file is whole. A file Morphex cannot complete is never removed: it stays as a crash leaves it
    // (it plays up to its last flush), the log says so, and the repair at the next start completes it.
    // The controller is idle afterwards.
    [[nodiscard]] bool stopRecord();

    // The frame sink (SDK callback threads): queues a copy of the frame.
    void saveRecordStream(void* handle, MX_DataType type, tagUSB_FRAME_INFO* frame);
    // Feeds one frame into Morphex (worker thread).
    void InputDataFromCallBack(void* handle, tagUSB_FRAME_INFO* frame);

    // Frames waiting for the worker.
    int queuedFrameCount();

    // True once a full disk ended the running (or last) recording; savedMs then receives the recorded time
    // that reached the disk, in milliseconds. Thread-safe (the UI polls it on its clock tick).
    //
    // The first write that finds no room ends the recording at once: the worker feeds nothing more and
    // the sink takes no frame, but the streams run on until stopRecord(), which completes the file and
    // returns true. Cleared by the next startRecord. savedMs (may be null) is Morphex's figure
    // (MX_GetRecordedTime): while the recording waits for its stop, the time muxed when the disk was
    // full; after the stop, what the file holds.
    bool endedByFullDisk(int64_t* savedMs) const;

    // Output writer: the muxer's output callback (user: the controller) and the writer behind it.
    // With no output file open it writes nothing and reports true.
    static void outputCallBack(int port, int packetKind, const uint8_t* data, uint32_t len, void* user);
    [[nodiscard]] bool writeOutput(const tagUSB_FRAME_INFO& frame, bool forced);

protected:
    [[nodiscard]] bool Run() override;

private:
    // Bytes mapped on their own, so that freeing them returns them to the system.
    class MappedBytes
    {
    public:
        MappedBytes() = default;
        explicit MappedBytes(size_t capacity); // empty when the mapping fails
        ~MappedBytes();
        MappedBytes(const MappedBytes&) = delete;
        MappedBytes& operator=(const MappedBytes&) = delete;
        uint8_t* data() const { return m_data; }
        size_t capacity() const { return m_capacity; }

    private:
        uint8_t* m_data = nullptr;
        size_t m_capacity = 0;
    };

    // A video frame's bytes are in `mapped`, an audio frame's (a few KB) in `small`.
    struct QueuedFrame
    {
        tagUSB_FRAME_INFO info;
        std::vector<uint8_t> small;
        std::unique_ptr<MappedBytes> mapped;
    };
    // A copy of the frame, for the sink; null when there is no memory for it.
    std::unique_ptr<QueuedFrame> copyOf(const tagUSB_FRAME_INFO& frame);
    // A fed copy: kept for a next video frame or freed, outside the queue mutex.
    void recycle(std::unique_ptr<QueuedFrame> fed);

    // Start and end the worker; ending wakes it from its wait for frames first.
    void beginWorker();
    void endWorker();
    [[nodiscard]] bool failStart();
    std::string targetPath(const std::string& folder) const;
    void feedBufferedAudio(void* handle, int32_t videoTimeStamp);
    // Morphex said the disk is full: the recording has ended (worker, or the stop).
    void diskFull(void* handle);

    // Held for the controller's life: the last holder to go cancels and joins a running repair.
    std::shared_ptr<RecordingRepairer> m_repairer;
    std::unique_ptr<UsbDevRecord> m_pRecord;
    MorphexLogical m_morphex;
    void* m_hMorphex = nullptr;
    std::vector<uint8_t> m_planarBuffer;
    std::deque<std::unique_ptr<QueuedFrame>> m_frameQueue;
    // Fed video copies kept for the next frames' copies, so that a copy is not a fresh mapping whose
    // pages the kernel maps and clears 30 times a second: two (the one the worker is feeding and the
    // one the sink fills meanwhile; a raw 1080p frame takes 4.5 MiB), and more while they take less
    // than kSpareBytes (the ten a queue of MJPEG holds). Each has m_copyCapacity bytes. Guarded by
    // the queue mutex, emptied when a recording stops.
    static constexpr size_t kMinSpareCopies = 2;
    static constexpr size_t kSpareBytes = 4u << 20;
    static constexpr size_t kCopyGranule = 64u << 10;
    std::vector<std::unique_ptr<QueuedFrame>> m_spareCopies;
    size_t m_copyCapacity = 0;
    std::mutex m_queueMutex;
    // Signalled by the sink for every queued frame and by endWorker; guarded by the queue mutex.
    std::condition_variable m_queueReady;
    bool m_bStopWorker = false;
    MX_FRAME_DATA_STRU m_planarData{};
    MX_PACKET_DATA_STRU m_packetData{};
    PVX_FILE m_outputFile = PVX_INVALID_FILE;
    std::string m_targetPath; // the file of the running recording
    std::atomic<bool> m_bAudioQueued{false};
    // A full disk ended the recording: nothing more is taken or fed. Set by the worker (or the stop),
    // cleared by the next start; m_savedMs is the recorded time that reached the disk (stored first).
    std::atomic<bool> m_bDiskFull{false};
    std::atomic<int64_t> m_savedMs{0};
};

} // namespace camwise
