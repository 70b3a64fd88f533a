#include "AviFile.h"

#include "Riff.h"
#include "TestSeam.h"
#include "keelson/Log.h"
#include "morphex/Morphex.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morphex {

namespace {

constexpr int kIoBufferBytes = 256 * 1024;

using riff::chunkStream;
using riff::is;
using riff::kOpenSize;
using riff::le32;

// Reserves the file's blocks in [from, to) without changing its size: 0 or an errno code.
int allocate(int fd, int64_t from, int64_t to)
{
    if (const int injected = detail::Faults().take("AviFile::reserve"))
        return injected;
    while (fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(to - from)) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace

bool AviFile::isNoRoom(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

AviFile::~AviFile()
{
    close();
}

bool AviFile::open(const std::string& path)
{
    m_path = path;
    m_writing = path;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    m_owned = m_fd >= 0;
    struct stat st;
    if (m_fd < 0 && errno == EEXIST && lstat(path.c_str(), &st) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        // A file or a link already there is replaced only once the recording has started (commit()): a
        // start that fails leaves it as it was, and the file a link names is never written. A file must be
        // one we may write, as when it was emptied in place.
        if (S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0) {
            m_error = AVERROR(errno);
            return false;
        }
        // No other running process has this number: a file of that name is what a crash left there.
        m_writing = path + ".new." + std::to_string(::getpid());
        m_fd = ::open(m_writing.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        m_owned = m_fd >= 0;
    } else if (m_fd < 0 && errno == EEXIST) {
        // Neither a file nor a link (a FIFO, a device): written through, and never removed.
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (m_fd < 0) {
        m_error = AVERROR(errno);
        return false;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer)
        m_io = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &AviFile::writePacket,
                                  &AviFile::seek);
    if (!m_io) {
        av_free(buffer);
        m_error = AVERROR(ENOMEM);
        return false;
    }
    m_io->seekable = AVIO_SEEKABLE_NORMAL;
    return true;
}

int AviFile::writePacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<AviFile*>(opaque);
    if (const int injected = detail::Faults().take("AviFile::write")) {
        self->m_error = self->m_error ? self->m_error : AVERROR(injected);
        return AVERROR(injected);
    }
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(self->m_fd, buf + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = AVERROR(errno);
            if (!self->m_error)
                self->m_error = err;
            return err;
        }
        done += int(n);
    }
    return size;
}

int64_t AviFile::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<AviFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(self->m_fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t pos = lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : int64_t(pos);
}

int AviFile::reserve(int64_t end)
{
    if (m_full)
        return MX_ERR_DISK_FULL;
    if (!m_reserving || m_fd < 0 || end <= m_reserved)
        return MX_OK;
    const int64_t ahead = (end / kReserveStep + 1) * kReserveStep;
    m_reserveTried = true; // a failed fallocate may still have taken blocks
    int err = allocate(m_fd, m_reserved, ahead);
    if (err == 0) {
        m_reserved = ahead;
        return MX_OK;
    }
    if (isNoRoom(err)) { // less than a step is left: what is needed now, while it still fits
        err = allocate(m_fd, m_reserved, end);
        if (err == 0) {
            m_reserved = end;
            return MX_OK;
        }
    }
    if (isNoRoom(err)) {
        m_full = true;
        return MX_ERR_DISK_FULL;
    }
    m_reserving = false;
    KLOG_WARN("Morphex: the file system of %s cannot reserve room (errno %d); should it fill up, the "
              "recording is left as a crash leaves it",
              m_path.c_str(), err);
    return MX_OK;
}

int AviFile::mux(AVFormatContext* fmt, AVPacket* packet)
{
    if (m_full)
        return MX_ERR_DISK_FULL;
    const AVStream* stream = fmt->streams[packet->stream_index];
    const size_t index = size_t(packet->stream_index);
    if (m_nextDts.size() <= index)
        m_nextDts.resize(index + 1, AV_NOPTS_VALUE);
    const int64_t dts = packet->dts;
    const int64_t duration = std::max<int64_t>(packet->duration, 1);
    // The AVI muxer fills a gap in a video stream with empty chunks, each with its index entries.
    int64_t empties = 0;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && dts != AV_NOPTS_VALUE &&
        m_nextDts[index] != AV_NOPTS_VALUE && dts > m_nextDts[index])
        empties = (dts - m_nextDts[index] + duration - 1) / duration;
    const int64_t chunks = 1 + empties;
    const int64_t data = avio_tell(m_io) + 8 * chunks + packet->size + (packet->size & 1);
    const int64_t trailer =
        (m_chunks + chunks) * (data > kOpenDmlFrom ? kOpenDmlIndexBytesPerChunk : kIndexBytesPerChunk);
    const int64_t end = data + trailer + kTrailerSlack;
    if (const int rc = reserve(end))
        return rc;
    m_promised = std::max(m_promised, end);
    m_chunks += chunks;
    if (av_write_frame(fmt, packet) < 0)
        return MX_ERR_FILE;
    if (dts != AV_NOPTS_VALUE) {
        m_nextDts[index] = dts + duration;
        const int64_t ms = av_rescale_q(dts + duration, stream->time_base, AVRational{1, 1000});
        if (ms > m_writtenMs.load())
            m_writtenMs = ms;
    }
    return MX_OK;
}

bool AviFile::locateHeader()
{
    if (!m_io)
        return false;
    avio_flush(m_io);
    if (m_error)
        return false;
    // The header is a few kilobytes: RIFF 'AVI ', LIST 'hdrl' (avih, one LIST 'strl' per stream with
    // its strh), then LIST 'INFO', JUNK and LIST 'movi'.
    std::vector<uint8_t> head(64 * 1024);
    const ssize_t n = pread(m_fd, head.data(), head.size(), 0);
    if (n < 12 || !is(head.data(), "RIFF") || !is(head.data() + 8, "AVI "))
        return false;
    const int64_t end = n;
    int64_t pos = 12;
    while (pos + 12 <= end) {
        const uint8_t* p = head.data() + pos;
        const uint32_t size = le32(p + 4);
        if (is(p, "LIST") && is(p + 8, "movi")) {
            m_moviPos = pos;
            m_walkPos = pos + 12;
            break;
        }
        if (is(p, "LIST") && (is(p + 8, "hdrl") || is(p + 8, "strl"))) {
            pos += 12; // step inside
            continue;
        }
        if (is(p, "avih") && pos + 8 + 20 <= end)
            m_totalFramesPos = pos + 8 + 16;
        if (is(p, "strh") && pos + 8 + 48 <= end) {
            StreamHeader s;
            s.lengthPos = pos + 8 + 32;
            s.sampleSize = le32(p + 8 + 44);
            m_streams.push_back(s);
        }
        pos += 8 + int64_t(size) + (size & 1);
    }
    m_located = m_moviPos > 0 && m_totalFramesPos > 0 && !m_streams.empty();
    m_riffPos = 0;
    return m_located;
}

void AviFile::walk(int64_t end)
{
    uint8_t h[12];
    while (m_walkPos + 8 <= end) {
        if (pread(m_fd, h, sizeof h, m_walkPos) < 8)
            return;
        const uint32_t size = le32(h + 4);
        if (is(h, "RIFF")) { // the next OpenDML part ('AVIX'); the one before is complete
            if (m_walkPos + 12 > end)
                return;
            m_riffPos = m_walkPos;
            ++m_riffIndex;
            m_walkPos += 12;
            continue;
        }
        if (is(h, "LIST")) {
            if (m_walkPos + 12 > end)
                return;
            if (is(h + 8, "movi")) {
                m_moviPos = m_walkPos;
                m_walkPos += 12;
                continue;
            }
        }
        if (size == kOpenSize || m_walkPos + 8 + int64_t(size) > end)
            return; // not complete yet
        const int stream = chunkStream(h);
        if (stream >= 0 && stream < int(m_streams.size())) {
            StreamHeader& s = m_streams[size_t(stream)];
            ++s.chunks;
            s.bytes += size;
            if (stream == 0 && m_riffIndex == 0)
                ++m_firstPartVideo;
        }
        m_walkPos += 8 + int64_t(size) + (size & 1);
    }
}

bool AviFile::patch(int64_t pos, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (pwrite(m_fd, b, 4, off_t(pos)) != 4) {
        if (!m_error)
            m_error = AVERROR(errno);
        return false;
    }
    return true;
}

bool AviFile::sync()
{
    if (!m_io || !m_located)
        return false;
    avio_flush(m_io);
    if (m_error)
        return false;
    const int64_t size = avio_seek(m_io, 0, SEEK_CUR);
    walk(size);
    // Everything up to the last whole chunk counts; a chunk still being written does not.
    const int64_t end = m_walkPos;
    bool ok = patch(m_riffPos + 4, uint32_t(end - m_riffPos - 8));
    ok = patch(m_moviPos + 4, uint32_t(end - m_moviPos - 8)) && ok;
    for (const StreamHeader& s : m_streams)
        ok = patch(s.lengthPos, s.sampleSize ? uint32_t(s.bytes / s.sampleSize) : s.chunks) && ok;
    if (m_riffIndex == 0)
        ok = patch(m_totalFramesPos, m_firstPartVideo) && ok;
    if (ok) {
        m_syncedMs = m_writtenMs.load();
        std::lock_guard<std::mutex> lock(m_syncMutex);
        if (!m_syncThread.joinable())
            m_syncThread = std::thread(&AviFile::syncer, this);
        m_syncRequested = true;
        m_syncWake.notify_one();
    }
    return ok;
}

void AviFile::syncer()
{
    std::unique_lock<std::mutex> lock(m_syncMutex);
    for (;;) {
        m_syncWake.wait(lock, [this] { return m_syncRequested || m_syncStop; });
        if (m_syncStop)
            return;
        m_syncRequested = false;
        lock.unlock();
        fdatasync(m_fd);
        lock.lock();
    }
}

void AviFile::stopSyncer()
{
    {
        std::lock_guard<std::mutex> lock(m_syncMutex);
        m_syncStop = true;
    }
    m_syncWake.notify_all();
    if (m_syncThread.joinable())
        m_syncThread.join();
}

bool AviFile::close()
{
    stopSyncer();
    if (m_io) {
        avio_flush(m_io);
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        // A file whose folder was removed (or that was replaced) while it was written is not there
        // to be played: that is a failure, not a completed recording.
        if (!atPath()) {
            m_gone = true;
            if (!m_error)
                m_error = AVERROR(ENOENT);
        }
        struct stat st;
        // Also when a later reservation failed and the file went on without one: what was reserved
        // before is still held.
        if (m_reserveTried && fstat(m_fd, &st) == 0) {
            // The room let in per chunk was too small: a full disk could have cut the trailer.
            if (m_reserving && m_promised > 0 && st.st_size > m_promised) {
                KLOG_WARN("Morphex: %s grew to %lld bytes, past its reservation of %lld", m_path.c_str(),
                          static_cast<long long>(st.st_size), static_cast<long long>(m_promised));
                detail::GrewPastReservation();
            }
            if (ftruncate(m_fd, st.st_size) != 0) // the blocks reserved past the end go back
                KLOG_WARN("Morphex: the room reserved for %s could not be given back (errno %d)",
                          m_path.c_str(), errno);
        }
        if (::close(m_fd) != 0 && !m_error)
            m_error = AVERROR(errno);
        m_fd = -1;
    }
    return m_error == 0;
}

bool AviFile::commit()
{
    if (m_fd < 0 || m_writing == m_path)
        return m_fd >= 0;
    if (::rename(m_writing.c_str(), m_path.c_str()) != 0) {
        if (!m_error)
            m_error = AVERROR(errno);
        return false;
    }
    m_writing = m_path;
    return true;
}

bool AviFile::atPath() const
{
    struct stat open, named;
    return m_fd >= 0 && fstat(m_fd, &open) == 0 && stat(m_writing.c_str(), &named) == 0 &&
           open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

void AviFile::discard()
{
    const bool ours = m_owned && atPath();
    close();
    if (ours)
        ::unlink(m_writing.c_str());
}

} // namespace morphex
