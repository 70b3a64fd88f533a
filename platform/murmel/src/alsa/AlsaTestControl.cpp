// The real back end's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "murmel/MurmelAlsaTestControl.h"

#include "alsa/MurmelAlsa.h"

namespace murmel {
namespace test {

void UseAlsa(alsaio::Access* access)
{
    detail::AlsaOverride() = access;
}

} // namespace test
} // namespace murmel
