#include "recording/Storage.h"

#include <cerrno>
#include <unistd.h>

#include "keelson/Log.h"
#include "keelson/TimeUtil.h"
#include "recording/DiskRoom.h"

namespace camwise {

namespace {

// Open for writing, created when missing, emptied when present.
constexpr uint32_t kWavOpenFlags = PVX_FILE_WRITE | PVX_FILE_CREATE | PVX_FILE_TRUNCATE;
static_assert(kWavOpenFlags == 22, "the WAV file is opened with flags 22");

constexpr uint32_t kHeaderTail = 36; // header bytes after the RIFF size field, up to the data
// The RIFF size field is 32 bits: data beyond this would wrap the sizes.
constexpr uint32_t kMaxDataSize = 0xFFFFFFFFu - kHeaderTail;

} // namespace

CStorage::CStorage()
{
    m_header.riffTag = PVX_Htonl(0x52494646); // RIFF
    m_header.riffSize = kHeaderTail;
    m_header.waveTag = PVX_Htonl(0x57415645); // WAVE
    m_header.fmtTag = PVX_Htonl(0x666d7420);  // "fmt "
    m_header.fmtSize = 16;
    m_header.formatTag = 1;
    m_header.dataTag = PVX_Htonl(0x64617461); // data
    m_header.dataSize = 0;
}

CStorage::~CStorage()
{
    (void)StopStorage(std::string()); // failures are logged; the file is closed either way
}

void CStorage::setAudioParam(UsbAudioParam param)
{
    m_audioParam = param;
}

bool CStorage::StartStorage(const std::string& fileName)
{
    (void)StopStorage(std::string()); // an earlier file: failures are logged, it is closed either way

    std::lock_guard<std::mutex> lock(m_mutex);
    m_header.channels = m_audioParam.nChannels;
    m_header.sampleRate = m_audioParam.nSamplesPerSec;
    m_header.byteRate =
        uint32_t(m_audioParam.nChannels) * m_audioParam.nSamplesPerSec * m_audioParam.wBitsPerSample / 8;
    m_header.blockAlign = m_audioParam.nBlockAlign;
    m_header.bitsPerSample = m_audioParam.wBitsPerSample;
    m_header.riffSize = kHeaderTail;
    m_header.dataSize = 0;
    m_bFullDisk = false;
    m_bEndHeaderWritten = false;
    m_lastByteCount = 0;

    m_file = PVX_OpenFile(fileName.c_str(), kWavOpenFlags, PVX_FILE_ATTR_NORMAL);
    if (m_file == PVX_INVALID_FILE) {
        KLOG_ERROR("AudioRecord Filed to PVX_OpenFile, the file name = [%s].", fileName.c_str());
        return false;
    }
    if (!writeHeadLocked()) {
        // A file without its header is no WAV file and holds no sample yet: do not leave it open or
        // behind.
        (void)PVX_CloseFile(m_file); // the file is removed next
        m_file = PVX_INVALID_FILE;
        if (PVX_DeleteFile(fileName.c_str()) != PVX_OK) {
            KLOG_ERROR("AudioRecord could not remove the headerless [%s], pvx error code: [%d].",
                       fileName.c_str(), PVX_GetSystemLastError());
        }
        KLOG_ERROR("AudioRecord Filed to PVX_OpenFile, the file name = [%s].", fileName.c_str());
        return false;
    }
    m_fileName = fileName;
    m_byteCount = 0;
    m_lastHeaderMs = keelson::TimeUtil::TickMs();
    return true;
}

bool CStorage::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return isOpenLocked();
}

uint32_t CStorage::byteCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_byteCount;
}

std::string CStorage::fileName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileName;
}

bool CStorage::endedByFullDisk() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bFullDisk;
}

int64_t CStorage::heldMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t bytes = isOpenLocked() ? m_byteCount : m_lastByteCount;
    return m_header.byteRate == 0 ? 0 : int64_t(uint64_t(bytes) * 1000 / m_header.byteRate);
}

uint32_t CStorage::frameBytesLocked() const
{
    if (m_header.blockAlign != 0) {
        return m_header.blockAlign;
    }
    const uint32_t frame = uint32_t(m_header.channels) * ((m_header.bitsPerSample + 7u) / 8u);
    return frame != 0 ? frame : 1;
}

bool CStorage::writeHead()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return writeHeadLocked();
}

bool CStorage::writeHeadLocked()
{
    uint32_t written = 0;
    if (PVX_WriteFile(m_file, &m_header, sizeof m_header, &written) != PVX_OK) {
        KLOG_ERROR("[AudioRecord StartRecord]Filed to write wav head PVX_WriteFile, pvx error code: [%d].",
                   PVX_GetSystemLastError());
        return false;
    }
    return true;
}

void CStorage::setSizesLocked()
{
    m_header.dataSize = m_byteCount;
    m_header.riffSize = kHeaderTail + m_byteCount;
}

bool CStorage::updateHeaderLocked()
{
    int64_t pos = -1;
    if (PVX_FileSeek(m_file, 0, PVX_SEEK_BEGIN, &pos) != PVX_OK || pos != 0) {
        KLOG_ERROR("[ZR],[CStorage]Filed to PVX_FileSeek to the WAV header of [%s], pvx error code: [%d].",
                   m_fileName.c_str(), PVX_GetSystemLastError());
        return false;
    }
    setSizesLocked();
    const bool written = writeHeadLocked();
    // Samples go on at the end whatever the header write did.
    if (PVX_FileSeek(m_file, 0, PVX_SEEK_END, &pos) != PVX_OK) {
        KLOG_ERROR("[ZR],[CStorage]Filed to PVX_FileSeek to the end of [%s], pvx error code: [%d].",
                   m_fileName.c_str(), PVX_GetSystemLastError());
        return false;
    }
    return written;
}

bool CStorage::rewriteHeaderByNameLocked()
{
    // Opened without create or truncate, a file starts at offset 0: the header lands where it belongs.
    const PVX_FILE again = PVX_OpenFile(m_fileName.c_str(), PVX_FILE_WRITE, PVX_FILE_ATTR_NORMAL);
    if (again == PVX_INVALID_FILE) {
        return false;
    }
    setSizesLocked();
    uint32_t written = 0;
    const bool ok = PVX_WriteFile(again, &m_header, sizeof m_header, &written) == PVX_OK;
    // A failed close may have lost the header just written.
    return PVX_CloseFile(again) == PVX_OK && ok;
}

void CStorage::InputData(const unsigned char* data, unsigned int len)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!isOpenLocked() || m_bFullDisk || !data || len == 0)
        return;
    if (len > kMaxDataSize - m_byteCount) {
        KLOG_ERROR("[ZR],[CStorage::InputData]WAV file [%s] is full; %u bytes dropped.", m_fileName.c_str(),
                   len);
        return;
    }
    uint32_t written = 0;
    const bool ok = PVX_WriteFile(m_file, data, len, &written) == PVX_OK;
    // Count what reached the file, so the header never claims bytes that are not there.
    m_byteCount += written;
    if (!ok) {
        const int error = PVX_GetSystemLastError();
        KLOG_ERROR("[ZR],[CStorage::InputData]Filed to PVX_WriteFile, pvx error code: [%d].", error);
        if (IsNoRoomError(error)) {
            // Every further write would fail the same way and cut samples out of the middle.
            endOnFullDiskLocked();
            return;
        }
    }
    const int64_t now = keelson::TimeUtil::TickMs();
    if (now - m_lastHeaderMs >= kHeaderUpdateMs) {
        m_lastHeaderMs = now;
        (void)updateHeaderLocked(); // logged; the header is written again at the next update and at stop
    }
}

void CStorage::endOnFullDiskLocked()
{
    m_bFullDisk = true;
    // A write cut short by the full disk may have stopped inside a sample frame: a reader would take
    // the piece for the start of a frame that never comes.
    const uint32_t whole = m_byteCount - m_byteCount % frameBytesLocked();
    if (whole != m_byteCount) {
        // A pvx handle is the file's POSIX descriptor. Shrinking a file takes no room.
        if (::ftruncate(m_file, off_t(sizeof m_header) + off_t(whole)) != 0) {
            KLOG_ERROR("[ZR],[CStorage]Could not cut the partial sample frame off [%s], error: [%d].",
                       m_fileName.c_str(), errno);
        }
        m_byteCount = whole;
    }
    // Rewriting the header overwrites bytes the file already has: it needs no room either.
    m_bEndHeaderWritten = updateHeaderLocked();
    KLOG_ERROR("[ZR],[CStorage]The disk is full: [%s] ends with %u bytes of sound; nothing more is written.",
               m_fileName.c_str(), m_byteCount);
}

bool CStorage::StopStorage(const std::string& finalName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!isOpenLocked())
        return true;
    bool ok = true;
    int64_t pos = -1;
    // The end on a full disk wrote the final header already.
    if (!(m_bFullDisk && m_bEndHeaderWritten)) {
        if (PVX_FileSeek(m_file, 0, PVX_SEEK_BEGIN, &pos) == PVX_OK && pos == 0) {
            setSizesLocked();
            ok = writeHeadLocked();
        } else {
            // Writing the header anywhere but the start would corrupt the samples; a second handle
            // reaches the start without seeking.
            KLOG_ERROR("[ZR],[CStorage::StopStorage]Filed to PVX_FileSeek, pvx error code: [%d].",
                       PVX_GetSystemLastError());
            ok = false;
        }
    }
    if (PVX_CloseFile(m_file) != PVX_OK) {
        // The header may not have reached the file: write it again through a second handle.
        KLOG_ERROR("[ZR],[CStorage::StopStorage]Filed to PVX_CloseFile, pvx error code: [%d].",
                   PVX_GetSystemLastError());
        ok = false;
    }
    m_file = PVX_INVALID_FILE;
    if (!ok) {
        ok = rewriteHeaderByNameLocked();
        if (ok) {
            KLOG_WARN("[ZR],[CStorage::StopStorage]WAV header of [%s] written through a second handle; "
                      "%u data bytes.",
                      m_fileName.c_str(), m_byteCount);
        } else {
            KLOG_ERROR("[ZR],[CStorage::StopStorage]WAV header of [%s] not completed; it counts the samples "
                       "up to its last update, pvx error code: [%d].",
                       m_fileName.c_str(), PVX_GetSystemLastError());
        }
    }

    if (!finalName.empty() && finalName != m_fileName) {
        // rename() replaces finalName in one step: there is no moment without a file under that
        // name, and a failure leaves both files as they were.
        if (PVX_RenameFile(m_fileName.c_str(), finalName.c_str()) != PVX_OK) {
            KLOG_ERROR("[ZR],[CStorage::StopStorage]Filed to PVX_RenameFile, pvx error code: [%d].",
                       PVX_GetSystemLastError());
            ok = false;
        }
    }
    m_lastByteCount = m_byteCount;
    m_byteCount = 0;
    return ok;
}

} // namespace camwise
