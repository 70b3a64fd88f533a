#pragma once
// The SDK's exported functions on the machine's V4L2 cameras, used in place of the simulated world's
// when the process runs on its real devices (usbsim::ChosenDeviceWorld) or a test puts a scripted
// node in place (TrellisV4l2TestControl.h). Each function ends the exported function's Call.
//
// Locking: one mutex guards the device indices and the logins; a login's ioctls run under its own
// mutex, never under the back end's, so that a slow node does not hold up another camera. A login's
// capture (V4l2Stream.h) takes its own locks inside the login's mutex, never the other way round.
#include <functional>
#include <memory>
#include <vector>

#include "TrellisInternal.h"
#include "v4l2/DeviceIo.h"
#include "v4l2/V4l2Devices.h"
#include "v4l2/V4l2Stream.h"

namespace trellis {
namespace v4l2 {

// True when the SDK serves V4L2 cameras in this process. Decided by the device world on first use.
bool Active();

int SdkDeviceCount(detail::Call& call);
int SdkEnumDevices(detail::Call& call, int count, tagUSB_DEVICE_INFO* devices);
int SdkLogin(detail::Call& call, const UsbLoginRequest& request, UsbLoginResult* result);
int SdkGetConfig(detail::Call& call, int loginId, uint32_t command, UsbConfigOutputInfo* output);
int SdkSetConfig(detail::Call& call, int loginId, uint32_t command, const UsbConfigInputInfo* input);

// The capture that the channels of a V4L2 login share; null for an unknown login.
std::shared_ptr<CaptureSource> SourceOfLogin(int loginId);
// The SDK's error code for a node operation's -errno.
int SdkErrorOf(int result);

// The test seam's hook: io and nodes in place of the kernel and udev (null io: the chosen world again).
void UseBackend(DeviceIo* io, std::function<std::vector<CameraNode>()> nodes);
// Closes every login's node and forgets logins and indices.
void ResetBackend();

} // namespace v4l2
} // namespace trellis
