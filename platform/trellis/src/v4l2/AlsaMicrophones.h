#pragma once
// The machine's own USB microphones behind the SDK's exported functions, beside the V4L2 cameras: each
// sound card with a capture device on USB (a camera's audio function) is listed as a microphone, with
// the card's own formats (3002, 3005, 3006), its capture volume (3053, 3054) and a PCM stream captured
// through ALSA on the stream's own thread, handed over in the format set by 3006.
//
// Microphones have indices from kMicrophoneIndexBase and logins from kMicrophoneLoginBase, so that
// they never meet the cameras' numbers. Locking: one mutex guards the indices and logins; a login's
// formats and format are guarded by its own; ALSA is never called under the back end's mutex.
#include <cstdint>
#include <memory>

#include "TrellisInternal.h"

namespace alsaio {
class Access;
}

namespace trellis {
namespace channels {
class Channel;
}
namespace v4l2 {

constexpr uint32_t kMicrophoneIndexBase = 0x10000;
constexpr int kMicrophoneLoginBase = 0x100000;

// Microphones present now (0 when the process has no ALSA access).
int MicrophoneCount();
// Fills up to `count` records with the microphones, in ALSA's card order; returns how many.
int FillMicrophones(tagUSB_DEVICE_INFO* records, int count);

bool IsMicrophoneIndex(uint32_t index);
bool IsMicrophoneLogin(int loginId);
int MicrophoneLogin(detail::Call& call, const UsbLoginRequest& request, UsbLoginResult* result);
int MicrophoneGetConfig(detail::Call& call, int loginId, uint32_t command, UsbConfigOutputInfo* output);
int MicrophoneSetConfig(detail::Call& call, int loginId, uint32_t command, const UsbConfigInputInfo* input);
// The PCM stream of a microphone login in its current format; null with *error on failure.
std::shared_ptr<channels::Channel> StartMicrophoneStream(int loginId, UsbStreamDataCallBack callback,
                                                         void* user, int* error);

// The test seam's hook: a scripted ALSA in place of the machine's (null: the chosen world again).
// Either way every microphone login and index is forgotten.
void UseMicrophoneAccess(alsaio::Access* access);

} // namespace v4l2
} // namespace trellis
