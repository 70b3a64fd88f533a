#pragma once
// A microphone's PCM stream channel over ALSA: the card captured at its own rate and channels on the
// channel's thread, handed to the callback in 20 ms packets of the caller's format, as the simulated
// microphone's channel delivers them.
#include <memory>
#include <string>

#include "alsaio/AlsaAccess.h"
#include "trellis/TrellisSdk.h"

namespace trellis {
namespace channels {
class Channel;
}
namespace v4l2 {

// Opens the capture device before the channel is returned; null with *result (a negative errno) when
// it does not open or refuses 16-bit capture. The channel is not running yet.
std::shared_ptr<channels::Channel> StartAlsaStream(int loginId, alsaio::Access& access,
                                                   const std::string& device, const alsaio::PcmFormat& format,
                                                   UsbStreamDataCallBack callback, void* user, int* result);

} // namespace v4l2
} // namespace trellis
