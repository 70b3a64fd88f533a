#pragma once
#include <QString>

namespace camwise {

// Display name of a UsbStreamType code ("MJPEG", "PS_H264", ...); empty for a code without one.
QString getStreamTypeName(int code);

} // namespace camwise
