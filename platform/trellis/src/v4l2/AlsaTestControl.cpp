// The microphones' test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "trellis/TrellisAlsaTestControl.h"

#include "v4l2/AlsaMicrophones.h"

namespace trellis {
namespace test {

void UseAlsa(alsaio::Access* access)
{
    v4l2::UseMicrophoneAccess(access);
}

} // namespace test
} // namespace trellis
