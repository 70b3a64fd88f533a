// The channels' test seam: manual frames, counters and the last frame of each channel.
#include "trellis/TrellisChannelTestControl.h"

#include "Channels.h"
#include "Mp4File.h"
#include "usbsim/UsbStreamTestControl.h"

namespace trellis {
namespace test {

void SetManualFrames(bool on)
{
    usbsim::test::SetManualStreams(on);
}

void PumpFrames(int n)
{
    usbsim::test::PumpAllStreams(n);
}

int PumpChannel(int handle, int n)
{
    auto channel = channels::ChannelManager::Instance().find(handle);
    // An unknown handle pumps nothing and returns 0.
    return channel ? channel->pump(n) : 0;
}

int ChannelCount()
{
    // Counts only channels in the table; retired channels are not counted.
    return int(channels::ChannelManager::Instance().all().size());
}

void KeepLastFrames(bool on)
{
    channels::SetKeepingLastFrames(on);
}

void TapRecordingWrites(RecordingWriteTap tap)
{
    channels::Mp4File::WriteTap fileTap;
    // An empty tap clears the file's tap. Otherwise each write reaches the test's tap with its
    // file offset, its bytes copied into a QByteArray.
    if (tap) {
        fileTap = [tap = std::move(tap)](int64_t offset, const uint8_t* data, size_t size) {
            tap(offset, QByteArray(reinterpret_cast<const char*>(data), int(size)));
        };
    }
    channels::Mp4File::setWriteTap(std::move(fileTap));
}

int64_t PaintedFrames()
{
    return channels::PaintedFrameCount();
}

bool LastFrame(int handle, DeliveredFrame* out)
{
    auto channel = channels::ChannelManager::Instance().find(handle);
    channels::KeptFrame kept;
    // Returns false for an unknown handle, a null out, or a channel with nothing kept, as while
    // KeepLastFrames is off.
    if (!channel || !out || !channel->lastFrame(&kept)) {
        return false;
    }
    out->streamType = kept.streamType;
    out->width = kept.width;
    out->height = kept.height;
    out->index = kept.index;
    out->key = kept.key;
    out->data = kept.data;
    out->picture = kept.picture;
    return true;
}

} // namespace test
} // namespace trellis
