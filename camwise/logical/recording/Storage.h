#pragma once
// CStorage writes PCM audio into a WAV file through pvx: a 44-byte RIFF header, then the samples.
// The header is written when the file starts, rewritten with the sizes so far at least once a second
// while samples come in (so a recording cut by a crash or power loss loses at most its last second),
// and rewritten with the true sizes when it stops.
//
// A write that fails for lack of room ends the file there: nothing more is written, a sample frame cut
// in half is cut off, and the header gets the sizes of what reached the disk, so the file stays a
// readable WAV of what fit. The writer's owner learns it from endedByFullDisk().
//
// Locking: every operation takes m_mutex, so a stop on one thread (the GUI) and InputData on another
// (a stream callback) never touch the file at the same time, and no sample is written after the stop.
#include <cstdint>
#include <mutex>
#include <string>

#include "pvx/pvx.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

#pragma pack(push, 1)
struct WavFileHeader
{
    uint32_t riffTag;   // "RIFF" in file order
    uint32_t riffSize;  // 36 + data size
    uint32_t waveTag;   // "WAVE"
    uint32_t fmtTag;    // "fmt "
    uint32_t fmtSize;   // 16
    uint16_t formatTag; // 1, PCM
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint32_t dataTag;  // "data"
    uint32_t dataSize; // bytes of PCM that follow
};
#pragma pack(pop)
static_assert(sizeof(WavFileHeader) == 44, "WAV header is 44 bytes");

class CStorage
{
public:
    CStorage();
    // Completes a file still open under its own name.
    ~CStorage();
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    // The format of the next file.
    void setAudioParam(UsbAudioParam param);
    // Completes a file still open, then creates (or empties) fileName and writes the header.
    // False, with a log line, when the file cannot be created or its header not written; no file is
    // open then, and a file whose header failed is removed.
    [[nodiscard]] bool StartStorage(const std::string& fileName);
    // Appends PCM bytes; nothing happens while no file is open or after a full disk ended it. Only
    // bytes that reached the file count.
    void InputData(const unsigned char* data, unsigned int len);
    // Writes the final header and closes the file. With a finalName other than the file's own, the
    // file then replaces finalName atomically; when that fails the old finalName stays untouched and
    // the recording stays under its own name. False, with a log line, when the final header could not
    // be written (the samples stay readable behind the last header written) or the rename failed;
    // true also when no file was open. A header that cannot be reached by seeking is written through
    // a second handle on the file. A file a full disk ended keeps what fit, and its stop succeeds.
    [[nodiscard]] bool StopStorage(const std::string& finalName);
    // Writes the 44 header bytes at the current position.
    [[nodiscard]] bool writeHead();
    [[nodiscard]] bool isOpen() const;

    // PCM bytes in the open file.
    uint32_t byteCount() const;
    std::string fileName() const;
    // A full disk ended the open file, or the last one stopped; cleared by the next start.
    bool endedByFullDisk() const;
    // Milliseconds of sound in the open file, or in the last one stopped.
    int64_t heldMs() const;

    // Longest time between two header updates while samples come in.
    static constexpr int64_t kHeaderUpdateMs = 1000;

private:
    [[nodiscard]] bool isOpenLocked() const { return m_file != PVX_INVALID_FILE; }
    [[nodiscard]] bool writeHeadLocked();
    void setSizesLocked();
    // Rewrites the header at the start of the file and returns to its end.
    [[nodiscard]] bool updateHeaderLocked();
    // The header at the start of the file when the open file cannot seek: through a second handle.
    [[nodiscard]] bool rewriteHeaderByNameLocked();
    // After a write failed for lack of room: whole sample frames only, the header with their sizes.
    void endOnFullDiskLocked();
    // Bytes of one sample frame of the file's format, at least 1.
    uint32_t frameBytesLocked() const;

    mutable std::mutex m_mutex;
    int64_t m_lastHeaderMs = 0;
    std::string m_fileName;
    uint32_t m_byteCount = 0;
    WavFileHeader m_header{};
    UsbAudioParam m_audioParam{};
    PVX_FILE m_file = PVX_INVALID_FILE;
    bool m_bFullDisk = false;
    // The header a full disk's end wrote is on the disk: the stop has nothing to add to it.
    bool m_bEndHeaderWritten = false;
    uint32_t m_lastByteCount = 0; // PCM bytes of the last file stopped
};

} // namespace camwise
