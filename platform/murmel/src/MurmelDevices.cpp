// Device listing and the device-state registration.
#include <cstring>

#include "MurmelInternal.h"
#include "alsa/MurmelAlsa.h"
#include "keelson/BoundedText.h"
#include "keelson/Log.h"
#include "murmel/MurmelCards.h"

using namespace murmel::detail;
namespace alsa = ::alsaio;

namespace {

// How many devices of the kind there are: the machine's cards on the real world, else the bus's.
int deviceCount(usbsim::DeviceKind kind)
{
    // A non-null RealAudio selects the machine's cards. The second argument is true for speakers
    // and false for microphones.
    if (alsa::Access* real = RealAudio()) {
        return static_cast<int>(RealCards(*real, kind == usbsim::DeviceKind::Speaker).size());
    }
    // Otherwise the count comes from the bus listing, in bus order.
    return static_cast<int>(devicesOf(kind).size());
}

// The name of the index-th device (from 1) of the kind, as the capture and play lists give it: a
// microphone by its device name, a speaker by its sound card.
int deviceName(const char* function, usbsim::DeviceKind kind, int index, char* name)
{
    // The name pointer is checked before either world is consulted.
    if (!name) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    if (alsa::Access* real = RealAudio()) {
        // A card by its own name, as a speaker by its sound card.
        const auto cards = RealCards(*real, kind == usbsim::DeviceKind::Speaker);
        // Indexes start at 1 here as well. For example, with three playback cards, index 3 is
        // cards[2].
        if (index < 1 || index > static_cast<int>(cards.size())) {
            KLOG_ERROR("%s: index %d outside 1..%d.", function, index, static_cast<int>(cards.size()));
            return fail(MURMEL_ERR_BAD_INDEX);
        }
        // Truncated to MURMEL_NAME_LEN, terminator included.
        keelson::copyBounded(name, MURMEL_NAME_LEN, cards[static_cast<size_t>(index - 1)].name);
        return succeed();
    }
    const auto devices = devicesOf(kind);
    if (index < 1 || index > static_cast<int>(devices.size())) {
        KLOG_ERROR("%s: index %d outside 1..%d.", function, index, static_cast<int>(devices.size()));
        return fail(MURMEL_ERR_BAD_INDEX);
    }
    const usbsim::DeviceDesc& desc = devices[static_cast<size_t>(index - 1)]->desc();
    // On the bus, a speaker is named by its sound card and a microphone by its device name.
    keelson::copyBounded(name, MURMEL_NAME_LEN,
                         kind == usbsim::DeviceKind::Speaker ? desc.soundCard : desc.name);
    return succeed();
}

} // namespace

// Never checked for injected failures, like the capture name call.
extern "C" int MURMEL_GetCaptureDeviceNum(int* count)
{
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = deviceCount(usbsim::DeviceKind::Microphone);
    return succeed();
}

extern "C" int MURMEL_GetOneCaptureDeviceName(int index, char* name)
{
    return deviceName("MURMEL_GetOneCaptureDeviceName", usbsim::DeviceKind::Microphone, index, name);
}

extern "C" int MURMEL_GetPlayDeviceNum(int* count)
{
    if (injected("MURMEL_GetPlayDeviceNum")) {
        return 0;
    }
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = deviceCount(usbsim::DeviceKind::Speaker);
    return succeed();
}

extern "C" int MURMEL_GetOnePlayDeviceName(int index, char* name)
{
    // Injection is checked before deviceName, so it wins over a null name or a bad index.
    if (injected("MURMEL_GetOnePlayDeviceName")) {
        return 0;
    }
    return deviceName("MURMEL_GetOnePlayDeviceName", usbsim::DeviceKind::Speaker, index, name);
}

extern "C" int MURMEL_GetSoundCardNum(unsigned int* count)
{
    if (injected("MURMEL_GetSoundCardNum")) {
        return 0;
    }
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = static_cast<unsigned int>(deviceCount(usbsim::DeviceKind::Speaker));
    return succeed();
}

extern "C" int MURMEL_GetOneSoundCardInfo(unsigned int index, MURMEL_SOUND_CARD_INFO* info)
{
    if (injected("MURMEL_GetOneSoundCardInfo")) {
        return 0;
    }
    if (!info) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    if (alsa::Access* real = RealAudio()) {
        // Only playback cards are listed, so index counts the same cards as
        // MURMEL_GetSoundCardNum.
        const auto cards = RealCards(*real, true);
        if (index < 1 || index > cards.size()) {
            KLOG_ERROR("MURMEL_GetOneSoundCardInfo: index %u outside 1..%u.", index,
                       static_cast<unsigned>(cards.size()));
            return fail(MURMEL_ERR_BAD_INDEX);
        }
        const alsa::Card& card = cards[index - 1];
        std::memset(info, 0, sizeof *info);
        keelson::copyBounded(info->szCardName, RealCardName(card));
        keelson::copyBounded(info->szEndpointName, card.name);
        info->dwIndex = index;
        int volume = 0;
        // The volume is read by ALSA's card number, not by the 1-based list index. It fails when
        // the card is gone, after the names are already written.
        if (!murmel::GetRealCardVolume(card.index, volume)) {
            return fail(MURMEL_ERR_DEVICE_LOST);
        }
        info->dwVolume = static_cast<uint32_t>(volume);
        return succeed();
    }
    const auto speakers = devicesOf(usbsim::DeviceKind::Speaker);
    if (index < 1 || index > speakers.size()) {
        KLOG_ERROR("MURMEL_GetOneSoundCardInfo: index %u outside 1..%u.", index,
                   static_cast<unsigned>(speakers.size()));
        return fail(MURMEL_ERR_BAD_INDEX);
    }
    // Bus branch, as on the real world but with the speaker's own volume read.
    auto speaker = std::static_pointer_cast<usbsim::Speaker>(speakers[index - 1]);
    std::memset(info, 0, sizeof *info);
    keelson::copyBounded(info->szCardName, cardName(*speaker));
    keelson::copyBounded(info->szEndpointName, speaker->endpoint());
    info->dwIndex = index;
    int32_t volume = 0;
    if (speaker->getVolume(volume) != usbsim::Status::Ok) {
        return fail(MURMEL_ERR_DEVICE_LOST);
    }
    info->dwVolume = static_cast<uint32_t>(volume);
    return succeed();
}

extern "C" int MURMEL_GetRenderEndpointCount(int* count)
{
    // Same count as MURMEL_GetPlayDeviceNum, but never checked for injected failures.
    if (!count) {
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    *count = deviceCount(usbsim::DeviceKind::Speaker);
    return succeed();
}

extern "C" int MURMEL_RegisterDevStateChangedCallBack(int kinds, MurmelDevStateCallBack captureCallBack,
                                                      MurmelDevStateCallBack playCallBack)
{
    if (injected("MURMEL_RegisterDevStateChangedCallBack")) {
        return 0;
    }
    // Registration does not consult RealAudio. Callbacks are raised by the Library's state thread
    // whichever world is in use.
    if (kinds < MURMEL_DEV_PLAY || kinds > MURMEL_DEV_ALL) {
        KLOG_ERROR("MURMEL_RegisterDevStateChangedCallBack: unknown device kinds %d.", kinds);
        return fail(MURMEL_ERR_BAD_PARAM);
    }
    Library& lib = Library::Get();
    std::lock_guard<std::mutex> lock(lib.stateMutex);
    lib.kinds = kinds;
    lib.captureCallBack = captureCallBack;
    lib.playCallBack = playCallBack;
    lib.startStateThread();
    return succeed();
}
