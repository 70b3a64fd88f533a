#include "Repair.h"

#include "keelson/Log.h"
#include "morphex/Morphex.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morphex {

namespace {

constexpr const char* kMarkerSuffix = ".unfinished";

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool regularFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class Remux
{
    Done,
    Unreadable, // `in` is not a recording that can be read: trying again will not help
    Unwritable, // the copy could not be written (a full disk, say): a later try may work
};

// Copies every packet that can be read from `in` into a new AVI at `out`. Whatever the outcome
// other than Done, `out` is removed.
Remux remux(const std::string& in, const std::string& out, int64_t* packets)
{
    *packets = 0;
    AVFormatContext* src = nullptr;
    const AVInputFormat* avi = av_find_input_format("avi");
    if (avformat_open_input(&src, in.c_str(), avi, nullptr) < 0)
        return Remux::Unreadable;
    Remux failure = Remux::Unreadable;
    AVFormatContext* dst = nullptr;
    bool ok = avformat_find_stream_info(src, nullptr) >= 0;
    if (ok && (avformat_alloc_output_context2(&dst, nullptr, "avi", out.c_str()) < 0 || !dst)) {
        ok = false;
        failure = Remux::Unwritable;
    }
    std::vector<int> map(src->nb_streams, -1);
    for (unsigned i = 0; ok && i < src->nb_streams; ++i) {
        const AVCodecParameters* par = src->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* s = avformat_new_stream(dst, nullptr);
        ok = s && avcodec_parameters_copy(s->codecpar, par) >= 0;
        if (!ok)
            failure = Remux::Unwritable;
        if (ok) {
            s->codecpar->codec_tag = 0;
            // The reader reports MP3's frame length as its block size; written back, that would make
            // the stream header count bytes in frames. A fresh encoder gives none, as the original had.
            if (par->codec_id == AV_CODEC_ID_MP3)
                s->codecpar->block_align = 0;
            s->time_base = src->streams[i]->time_base;
            s->avg_frame_rate = src->streams[i]->avg_frame_rate;
            s->r_frame_rate = src->streams[i]->r_frame_rate;
            map[i] = s->index;
        }
    }
    ok = ok && dst->nb_streams > 0;
    // From here on a failure is the copy's: the file has streams to read.
    if (ok)
        failure = Remux::Unwritable;
    ok = ok && avio_open(&dst->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0;
    const bool opened = ok;
    ok = ok && avformat_write_header(dst, nullptr) >= 0;
    AVPacket* pkt = ok ? av_packet_alloc() : nullptr;
    ok = ok && pkt;
    while (ok && av_read_frame(src, pkt) >= 0) {
        // A cut file ends in the middle of a chunk: what reads up to there is kept.
        const int index = pkt->stream_index < int(map.size()) ? map[size_t(pkt->stream_index)] : -1;
        if (index >= 0 && pkt->size > 0) {
            av_packet_rescale_ts(pkt, src->streams[pkt->stream_index]->time_base,
                                 dst->streams[index]->time_base);
            pkt->stream_index = index;
            pkt->pos = -1;
            if (av_interleaved_write_frame(dst, pkt) < 0)
                ok = false;
            else
                ++*packets;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (ok && *packets == 0) { // nothing in it could be read
        ok = false;
        failure = Remux::Unreadable;
    }
    ok = ok && av_write_trailer(dst) >= 0;
    if (opened) {
        avio_flush(dst->pb);
        ok = ok && dst->pb->error >= 0;
        avio_closep(&dst->pb);
    }
    avformat_free_context(dst);
    avformat_close_input(&src);
    if (ok) { // the repaired file reaches the disk before it replaces the cut one
        const int fd = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    if (opened && !ok)
        ::unlink(out.c_str()); // only the copy this repair made
    return ok ? Remux::Done : failure;
}

} // namespace

std::string markerPath(const std::string& target)
{
    return target + kMarkerSuffix;
}

int claimMarker(const std::string& target)
{
    // Made and locked under a name of its own, then renamed into place, so no repair ever sees the
    // marker of a running recording unlocked.
    const std::string marker = markerPath(target);
    const std::string made = marker + "." + std::to_string(::getpid());
    // No other running process has this number: a file of that name is what a crash left there.
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(made.c_str(), marker.c_str()) != 0) {
        ::unlink(made.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void releaseMarker(const std::string& target, int fd)
{
    ::unlink(markerPath(target).c_str());
    if (fd >= 0)
        ::close(fd);
}

int repairFolder(const std::string& folder, const RepairControl& control, int* repaired)
{
    int count = 0;
    if (repaired)
        *repaired = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return MX_ERR_FILE;
    std::vector<std::string> markers;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (endsWith(name, std::string(".avi") + kMarkerSuffix))
            markers.push_back(folder + "/" + name);
    }
    closedir(dir);

    for (const std::string& marker : markers) {
        if (control.cancelled()) {
            if (repaired)
                *repaired = count;
            return MX_ERR_CANCELLED;
        }
        const std::string target = marker.substr(0, marker.size() - std::string(kMarkerSuffix).size());
        // Held while this repair works on it, so two programs starting together do not both remux.
        const int held = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held < 0)
            continue;
        struct stat st;
        if (fstat(held, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(held, LOCK_EX | LOCK_NB) != 0) {
            ::close(held); // a recording still writes it, here or in another program
            continue;
        }
        if (!regularFile(target)) { // nothing was written, or the file is gone
            ::unlink(marker.c_str());
            ::close(held);
            continue;
        }
        const std::string temp = target + ".repair";
        int64_t packets = 0;
        Remux done = remux(target, temp, &packets);
        if (done == Remux::Done && ::rename(temp.c_str(), target.c_str()) != 0) {
            ::unlink(temp.c_str());
            done = Remux::Unwritable;
        }
        if (done == Remux::Done) {
            ++count;
            if (control.onRepaired)
                control.onRepaired(target.c_str(), 0, control.user);
            KLOG_INFO("Morphex: the unfinished recording %s was completed (%lld packets)", target.c_str(),
                      static_cast<long long>(packets));
        } else if (done == Remux::Unwritable) {
            KLOG_WARN("Morphex: the unfinished recording %s could not be completed now (is the disk full?); "
                      "it is kept as it is and tried again at the next start",
                      target.c_str());
        } else {
            KLOG_WARN(
                "Morphex: the unfinished recording %s cannot be read as a recording; it is kept as it is",
                target.c_str());
        }
        if (done != Remux::Unwritable)
            ::unlink(marker.c_str());
        ::close(held);
    }
    if (repaired)
        *repaired = count;
    return MX_OK;
}

} // namespace morphex
