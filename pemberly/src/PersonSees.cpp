#include "PersonSees.h"

namespace pemberly {

bool PersonSees(const QByteArray& platform)
{
    const QByteArray name = platform.toLower();
#ifdef VISTRO_TEST_CONTROL
    if (name == "offscreen")
        return true;
#endif
    return name == "xcb" || name.startsWith("wayland") || name == "eglfs" || name == "linuxfb" ||
           name == "minimalegl" || name == "vnc";
}

} // namespace pemberly
