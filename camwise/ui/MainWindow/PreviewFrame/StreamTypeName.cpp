/*
 * Turns a stream-type code into its display name by scanning a fixed table of code and name pairs.
 */
#include "StreamTypeName.h"

namespace camwise {

namespace {

const struct
{
    int code;
    const char* name;
} kStreamTypeNames[] = {{1, "PCM"},       {101, "MJPEG"},    {102, "H264"},    {103, "YUY2"},   {104, "NV12"},
                        {201, "PS_H264"}, {202, "PS_MJPEG"}, {203, "PS_YUY2"}, {204, "PS_NV12"}};

} // namespace

QString getStreamTypeName(int code)
{
    for (const auto& entry : kStreamTypeNames) {
        if (entry.code == code) {
            return QString::fromLatin1(entry.name);
        }
    }
    // Any code not in the table, 0 for one, ends here with an empty string.
    return QString();
}

} // namespace camwise
