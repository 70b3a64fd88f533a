// The V4L2 back end's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "trellis/TrellisV4l2TestControl.h"

#include "v4l2/V4l2Sdk.h"

namespace trellis {
namespace test {

void UseV4l2(v4l2::DeviceIo* io, std::function<std::vector<v4l2::CameraNode>()> nodes)
{
    v4l2::UseBackend(io, std::move(nodes));
}

} // namespace test
} // namespace trellis
