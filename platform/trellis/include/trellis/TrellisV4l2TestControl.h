#pragma once
// Test seam of the camera SDK's V4L2 back end: a scripted node list and device in place of udev and the
// kernel. Tests and benchmarks only (keelson/TestControl.h).
#include <functional>
#include <vector>

#include "keelson/TestControl.h"
#include "trellis/TrellisSdk.h"

namespace trellis {
namespace v4l2 {
class DeviceIo;
struct CameraNode;
} // namespace v4l2

namespace test {

// From now on the SDK serves V4L2 cameras: `nodes` is asked at every enumeration in place of udev and
// `io` takes every kernel call. Null io: back to the process's device world. Either way every V4L2
// login is closed and forgotten.
TRELLIS_API void UseV4l2(v4l2::DeviceIo* io, std::function<std::vector<v4l2::CameraNode>()> nodes);

} // namespace test
} // namespace trellis
