#pragma once
// What several of Vexlo's tests use alike: the library's texts, image bytes, the commands a camera was
// sent, and the updater kinds as test data.
#include "FakeBackend.h"
#include "Settings.h"
#include "vexlo.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <climits>

Q_DECLARE_METATYPE(vexlo::UpdaterKind)

// A text of the library up to its end, or up to `max` units in a fixed field; none gives "".
inline QString vexloText(const VexloChar* s, int max = INT_MAX)
{
    if (!s)
        return QString();
    int n = 0;
    while (n < max && s[n])
        ++n;
    return QString::fromUtf16(s, n);
}

// An image's bytes: a pattern that repeats only every 256 bytes.
inline QByteArray bytePattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 31 + 7);
    return b;
}

// Whether the camera was sent a command that starts with `command` (the extension unit's command control).
inline bool wroteCommand(const vexlo::fake::FakeCamera* cam, const char* command)
{
    for (const vexlo::fake::XuRequest& r : cam->journal)
        if (r.selector == 2 && r.set &&
            QByteArray(reinterpret_cast<const char*>(r.data.data())).startsWith(command))
            return true;
    return false;
}
