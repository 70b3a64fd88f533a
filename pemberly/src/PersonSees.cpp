/*
 * Matches Qt platform names, ignoring case, against the platforms whose windows reach a person,
 * and finds vnc in a platform list.
 */
#include "PersonSees.h"

#include <QList>

namespace pemberly {

bool PersonSees(const QByteArray& platform)
{
    const QByteArray name = platform.toLower();
#ifdef VISTRO_TEST_CONTROL
    if (name == "offscreen")
        return true;
#endif
    return name == "xcb" || name.startsWith("wayland") || name == "eglfs" || name == "linuxfb" ||
           name == "minimalegl";
}

bool ListensForViewers(const QByteArray& platforms)
{
    for (const QByteArray& entry : platforms.split(';')) {
        const int options = entry.indexOf(':');
        // Compares only the part of each entry before its first colon, trimmed and lowered: "
        // VNC:size=800x600" counts as vnc.
        if ((options < 0 ? entry : entry.left(options)).trimmed().toLower() == "vnc")
            return true;
    }
    return false;
}

} // namespace pemberly
