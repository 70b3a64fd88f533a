// Play handles: create, open, feed, wait, stop, volume, pause and release.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "MurmelInternal.h"
#include "alsa/MurmelAlsa.h"
#include "keelson/Guard.h"
#include "keelson/Log.h"

using namespace murmel::detail;
namespace alsa = ::alsaio;

namespace {

// What a stream's render thread calls for every piece it plays: the handle's decode-data callback.
PlayStream::RenderHook decodeHook(int id, MurmelDecodeDataCallBack callBack, void* user)
{
    if (!callBack) {
        return nullptr;
    }
    // The lambda copies the id, callback and user pointer, so a running stream keeps calling the
    // pair it was given until setRenderHook hands it a new hook.
    return [id, callBack, user](const uint8_t* data, size_t length) {
        // The callback gets the handle id, the piece's byte count narrowed to int32_t, and a
        // pointer to the bytes just rendered.
        MURMEL_DECODE_DATA d{id, static_cast<int32_t>(length), data};
        callBack(&d, user);
    };
}

// A card opens only once: a stream on it that is about to be replaced lets go of it first. Ended
// outside the handle's lock, like every stream; an unknown handle is left to the caller's lookup.
void takeCardStream(int handle)
{
    std::shared_ptr<PlayHandle> h;
    {
        Library& lib = Library::Get();
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        const auto it = lib.handles.find(handle);
        if (it == lib.handles.end()) {
            return;
        }
        h = it->second;
    }
    // Declared before the lock guard, so it is destroyed after the guard lets go, and the old
    // stream ends with no handle lock held.
    std::shared_ptr<PlayStream> previous;
    std::lock_guard<std::mutex> lock(h->mutex);
    // Only card handles give their stream up here. A simulated handle keeps its stream until
    // MURMEL_OpenStreamEx replaces it. If the open that follows fails, a card handle is left with
    // no stream.
    if (!h->released && !h->alsaDevice.empty()) {
        previous = std::move(h->stream);
    }
}

} // namespace

extern "C" int MURMEL_CreatePlayHandle(int* handle, const char* deviceName)
{
    // The injected failure is checked before the arguments, so it wins even when both pointers are
    // null.
    if (injected("MURMEL_CreatePlayHandle")) {
        return 0;
    }
    if (!handle || !deviceName) {
        KLOG_ERROR("MURMEL_CreatePlayHandle: null argument.");
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    // Reads at most MURMEL_NAME_LEN bytes, so a name with no terminator is cut at that length
    // before it is matched.
    const std::string name(deviceName, strnlen(deviceName, MURMEL_NAME_LEN));
    std::shared_ptr<usbsim::Speaker> speaker;
    std::string alsaDevice;
    // When RealAudio gives an Access, only the machine's cards are searched, and a miss fails with
    // NO_DEVICE without falling back to the simulated speakers.
    if (alsa::Access* real = RealAudio()) {
        for (const auto& card : RealCards(*real, true)) {
            // An empty name never matches. The first card whose listed name or own name equals it
            // wins.
            if (!name.empty() && (RealCardName(card) == name || card.name == name)) {
                alsaDevice = alsa::PlaybackDevice(card);
                break;
            }
        }
        if (alsaDevice.empty()) {
            KLOG_ERROR("MURMEL_CreatePlayHandle: no sound card named \"%s\".", name.c_str());
            return fail(MURMEL_ERR_NO_DEVICE);
        }
    }
    // Reached with an empty device only when there is no real audio, since the real branch either
    // sets it or returns.
    if (alsaDevice.empty()) {
        for (const auto& d : devicesOf(usbsim::DeviceKind::Speaker)) {
            auto s = std::static_pointer_cast<usbsim::Speaker>(d);
            // Three names are accepted for a simulated speaker: the prefixed card name, its
            // sound-card name and its endpoint.
            if (!name.empty() && (cardName(*s) == name || s->soundCard() == name || s->endpoint() == name)) {
                speaker = s;
                break;
            }
        }
        KGUARD_NOT_NULL(speaker, fail(MURMEL_ERR_NO_DEVICE),
                        "MURMEL_CreatePlayHandle: no play device named \"%s\".", name.c_str());
    }
    // Exactly one of speaker and alsaDevice is set, and later calls choose the world by whether
    // alsaDevice is empty.
    auto h = std::make_shared<PlayHandle>();
    h->speaker = speaker;
    h->alsaDevice = alsaDevice;
    Library& lib = Library::Get();
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        // Ids start at 1 and only grow. Released handles stay in the map, so an id is never given
        // out twice.
        h->id = lib.nextHandle++;
        // The capacity is copied at creation, so a later capacity change affects only handles
        // created after it.
        h->capacity = lib.queueCapacity;
        lib.handles[h->id] = h;
    }
    *handle = h->id;
    return succeed();
}

extern "C" int MURMEL_OpenStreamEx(int handle, const MURMEL_STREAM_FORMAT* format)
{
    // Must run before HandleRef, which holds the handle's lock to the end of the function. The old
    // card stream has to end, and let go of the card, outside that lock and before the new open.
    takeCardStream(handle);
    // A replaced stream ends after the handle's lock is given up (declared first, destroyed last).
    std::shared_ptr<PlayStream> replaced;
    HandleRef h(handle, "MURMEL_OpenStreamEx");
    if (!h.ok()) {
        return 0;
    }
    // Checked after the lookup, so unknown or released handles still report their own code.
    // injected() sets only the thread's error, so it is copied to the handle here.
    if (injected("MURMEL_OpenStreamEx")) {
        h->lastError = LastError();
        return 0;
    }
    if (!format) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    usbsim::AudioFormat f;
    f.channels = format->nChannels;
    f.bitsPerSample = format->wBitsPerSample;
    f.sampleRate = format->nSamplesPerSec;
    if (!usbsim::SpeakerStream::ValidFormat(f)) {
        KLOG_ERROR("MURMEL_OpenStreamEx: format not playable (channels %u, bits %u, rate %u).",
                   static_cast<unsigned>(f.channels), static_cast<unsigned>(f.bitsPerSample),
                   static_cast<unsigned>(f.sampleRate));
        return failHandle(h.ptr(), MURMEL_ERR_BAD_FORMAT);
    }
    std::shared_ptr<PlayStream> stream;
    if (!h->alsaDevice.empty()) {
        alsa::Access* real = RealAudio();
        // With no real audio left, the card handle cannot be opened and reports DEVICE_LOST.
        const int code =
            real ? AlsaStream(*real, h->alsaDevice, f, h->capacity, stream) : MURMEL_ERR_DEVICE_LOST;
        if (code != MURMEL_ERR_OK) {
            KLOG_ERROR("MURMEL_OpenStreamEx: %s does not play 16-bit %u Hz x %u.", h->alsaDevice.c_str(),
                       static_cast<unsigned>(f.sampleRate), static_cast<unsigned>(f.channels));
            return failHandle(h.ptr(), code);
        }
    } else if (!h->speaker->plugged()) {
        return failHandle(h.ptr(), MURMEL_ERR_DEVICE_LOST);
    } else {
        stream = SimulatedStream(h->speaker, f, h->capacity);
    }
    // Opening again replaces the stream.
    replaced = std::move(h->stream);
    h->stream = std::move(stream);
    // The new stream takes the volume and decode callback the handle kept. For example,
    // MURMEL_SetVolume(0.5) before any open makes the first stream play at 0.5.
    h->stream->setVolume(h->volume);
    h->stream->setRenderHook(decodeHook(h->id, h->decode, h->decodeUser));
    h->stats.opened = true;
    return okHandle(h.ptr());
}

extern "C" int MURMEL_RegisterDecodeDataCallBackEx(int handle, MurmelDecodeDataCallBack callBack, void* user)
{
    HandleRef h(handle, "MURMEL_RegisterDecodeDataCallBackEx");
    if (!h.ok()) {
        return 0;
    }
    if (injected("MURMEL_RegisterDecodeDataCallBackEx")) {
        h->lastError = LastError();
        return 0;
    }
    // Kept on the handle so that every later open installs it too; a live stream gets the new hook
    // at once.
    h->decode = callBack;
    h->decodeUser = user;
    if (h->stream) {
        h->stream->setRenderHook(decodeHook(h->id, callBack, user));
    }
    return okHandle(h.ptr());
}

extern "C" int MURMEL_StartPlay(int handle)
{
    HandleRef h(handle, "MURMEL_StartPlay");
    if (!h.ok()) {
        return 0;
    }
    if (injected("MURMEL_StartPlay")) {
        h->lastError = LastError();
        return 0;
    }
    if (!h->stream) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
    }
    // Any status other than Ok is reported as DEVICE_LOST.
    if (h->stream->start() != usbsim::Status::Ok) {
        KLOG_ERROR("MURMEL_StartPlay: play device of handle %d is gone.", handle);
        return failHandle(h.ptr(), MURMEL_ERR_DEVICE_LOST);
    }
    h->stats.started = true;
    return okHandle(h.ptr());
}

extern "C" int MURMEL_InputStreamData(int handle, const void* data, int length)
{
    HandleRef h(handle, "MURMEL_InputStreamData");
    if (!h.ok()) {
        return 0;
    }
    // Arguments are checked before the stream, so a null write on an unopened handle reports
    // BAD_PARAM, not NOT_OPEN.
    if (!data || length <= 0) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    if (!h->stream) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
    }
    switch (h->stream->write(data, static_cast<size_t>(length))) {
    case usbsim::SpeakerStream::Write::Accepted:
        h->stats.acceptedBytes += static_cast<uint64_t>(length);
        return okHandle(h.ptr());
    case usbsim::SpeakerStream::Write::Full:
        // Expected while the speaker catches up: no log line.
        ++h->stats.refusedFull;
        return failHandle(h.ptr(), MURMEL_ERR_QUEUE_FULL);
    // The chunk is larger than the whole queue, e.g. 10000 bytes against the default 8192, so
    // retrying cannot help.
    case usbsim::SpeakerStream::Write::TooLarge:
        KLOG_ERROR("MURMEL_InputStreamData: chunk of %d bytes exceeds the queue of handle %d.", length,
                   handle);
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    case usbsim::SpeakerStream::Write::Stopped:
        return failHandle(h.ptr(), MURMEL_ERR_NOT_PLAYING);
    case usbsim::SpeakerStream::Write::Unplugged:
        return failHandle(h.ptr(), MURMEL_ERR_DEVICE_LOST);
    }
    // Reached only for a Write value outside the five handled above.
    return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
}

extern "C" int MURMEL_WaitPlayEnd(int handle)
{
    std::shared_ptr<PlayStream> stream;
    {
        HandleRef h(handle, "MURMEL_WaitPlayEnd");
        if (!h.ok()) {
            return 0;
        }
        if (!h->stream) {
            return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
        }
        // The copy keeps the stream alive through the wait, even if the handle is released or
        // reopened meanwhile.
        stream = h->stream;
        // The handle's error is cleared before the wait; drain() reports nothing, so the call
        // always ends in success.
        okHandle(h.ptr());
    }
    // Without the handle's lock: a stop from another thread ends the wait.
    stream->drain();
    return succeed();
}

extern "C" int MURMEL_StopPlay(int handle)
{
    std::shared_ptr<PlayStream> stream;
    {
        HandleRef h(handle, "MURMEL_StopPlay");
        if (!h.ok()) {
            return 0;
        }
        if (injected("MURMEL_StopPlay")) {
            h->lastError = LastError();
            return 0;
        }
        // Copied, not moved: the handle keeps its stopped stream, so MURMEL_SetPlayStatus then
        // reports NOT_PLAYING.
        stream = h->stream;
        // Marked even when no stream was ever opened; stopping an unopened handle succeeds.
        h->stats.stopped = true;
        okHandle(h.ptr());
    }
    // Joined outside the handle's lock: the render thread's callback may call into the library.
    if (stream) {
        stream->stop();
    }
    return succeed();
}

extern "C" int MURMEL_SetVolume(int handle, float volume)
{
    HandleRef h(handle, "MURMEL_SetVolume");
    if (!h.ok()) {
        return 0;
    }
    // Infinities are rejected rather than clamped, as is NaN.
    if (!std::isfinite(volume)) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    // Clamped to 0..1: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    h->volume = std::min(1.0f, std::max(0.0f, volume));
    h->stats.volume = h->volume;
    if (h->stream) {
        h->stream->setVolume(h->volume);
    }
    return okHandle(h.ptr());
}

extern "C" int MURMEL_GetVolume(int handle, float* volume)
{
    HandleRef h(handle, "MURMEL_GetVolume");
    if (!h.ok()) {
        return 0;
    }
    if (!volume) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    *volume = h->volume;
    return okHandle(h.ptr());
}

extern "C" int MURMEL_SetPlayStatus(int handle, unsigned char status)
{
    HandleRef h(handle, "MURMEL_SetPlayStatus");
    if (!h.ok()) {
        return 0;
    }
    // Checked in order: the status value, then the open stream, then whether it was stopped.
    if (status != MURMEL_PLAY_RUN && status != MURMEL_PLAY_PAUSE) {
        return failHandle(h.ptr(), MURMEL_ERR_BAD_PARAM);
    }
    if (!h->stream) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_OPEN);
    }
    if (h->stream->stopped()) {
        return failHandle(h.ptr(), MURMEL_ERR_NOT_PLAYING);
    }
    h->stream->setPaused(status == MURMEL_PLAY_PAUSE);
    return okHandle(h.ptr());
}

extern "C" int MURMEL_ReleasePlayHandle(int handle)
{
    std::shared_ptr<PlayStream> stream;
    std::shared_ptr<PlayHandle> record;
    {
        HandleRef h(handle, "MURMEL_ReleasePlayHandle");
        if (!h.ok()) {
            return 0;
        }
        // Set under the lock, so every later HandleRef for this id fails with HANDLE_RELEASED,
        // including a second release.
        h->released = true;
        h->stats.released = true;
        stream = std::move(h->stream);
        // Keeps the handle alive after the lock scope, so the final counts can be written to it.
        record = h.ptr();
        okHandle(h.ptr());
    }
    // The record stays (marked released) so that a later use is recognised; the stream goes.
    // Stopped outside the handle's lock: the render thread's callback may call into the library.
    if (stream) {
        stream->stop();
        // Relocked after the stop to store the final rendered counts. Once the stream is gone,
        // GetPlayStats reads them from here.
        std::lock_guard<std::mutex> lock(record->mutex);
        record->stats.renderedBytes = stream->renderedBytes();
        record->stats.renderedHash = stream->renderedHash();
    }
    return succeed();
}

extern "C" int MURMEL_GetLastError(int handle)
{
    Library& lib = Library::Get();
    std::shared_ptr<PlayHandle> h;
    {
        std::lock_guard<std::mutex> lock(lib.handleMutex);
        auto it = lib.handles.find(handle);
        if (it != lib.handles.end()) {
            h = it->second;
        }
    }
    // Ids never created, or dropped by a test reset, fall back to the calling thread's last error.
    if (!h) {
        return LastError();
    }
    std::lock_guard<std::mutex> lock(h->mutex);
    // A known id, released or not, gives the handle's own last error. A failed use of a released
    // handle has already set it to HANDLE_RELEASED.
    return h->lastError;
}
