#pragma once
// CStorage writes PCM audio into a WAV file through pvx: a 44-byte RIFF header, then the samples.
// The header is written when the file starts and rewritten with the true sizes when it stops.
#include <cstdint>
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
    bool StartStorage(const std::string& fileName);
    // Appends PCM bytes; nothing happens while no file is open. Only bytes that reached the file count.
    void InputData(const unsigned char* data, unsigned int len);
    // Writes the final header and closes the file. With a finalName other than the file's own, the
    // file then replaces finalName atomically; when that fails the old finalName stays untouched and
    // the recording stays under its own name.
    void StopStorage(const std::string& finalName);
    // Writes the 44 header bytes at the current position.
    bool writeHead();
    bool isOpen() const { return m_file != PVX_INVALID_FILE; }

    // PCM bytes in the open file.
    uint32_t byteCount() const { return m_byteCount; }
    const std::string& fileName() const { return m_fileName; }

private:
    std::string m_fileName;
    uint32_t m_byteCount = 0;
    WavFileHeader m_header{};
    UsbAudioParam m_audioParam{};
    PVX_FILE m_file = PVX_INVALID_FILE;
};

} // namespace camwise
