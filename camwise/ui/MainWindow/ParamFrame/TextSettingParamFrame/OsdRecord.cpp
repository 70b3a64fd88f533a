/*
 * Builds the two-line on-screen-text record for a camera and reads a line's text back. The two
 * switch states become an overlay mode, and the mode decides which lines carry text. Each line's
 * text is converted to the local encoding and copied, cut to length, into its fixed field.
 */
#include "OsdRecord.h"

#include <QVector>

#include <algorithm>
#include <cstring>

#include "devices/UsbDev.h"
#include "keelson/CodeConvert.h"

namespace camwise {
namespace osd {

const char* const kWaterMarkText = " NORVANE";

namespace {

// Room for text in a line's field: the last byte is the terminator.
constexpr size_t kLineTextRoom = sizeof(UsbOsdLine::szText) - 1;

void setLine(UsbOsdLine& line, int x, int y, const std::string& local)
{
    line.x = x;
    line.y = y;
    // Zeroing the whole field clears earlier text, and because the copy stops at kLineTextRoom the
    // last byte always stays a terminator.
    std::memset(line.szText, 0, sizeof(line.szText));
    std::memcpy(line.szText, local.data(), std::min(local.size(), kLineTextRoom));
}

} // namespace

int overlayMode(bool waterMark, bool textOverLay)
{
    if (waterMark) {
        return textOverLay ? ModeWaterMarkAndText : ModeWaterMarkOnly;
    }
    return textOverLay ? ModeTextOnly : ModeNone;
}

bool modeShowsWaterMark(int mode)
{
    return mode == ModeWaterMarkAndText || mode == ModeWaterMarkOnly;
}

bool modeShowsText(int mode)
{
    return mode == ModeWaterMarkAndText || mode == ModeTextOnly;
}

std::string localLineText(const QString& text)
{
    std::string out;
    for (const uint codePoint : text.toUcs4()) {
        const std::string one = UTF8ToLocal(QString::fromUcs4(&codePoint, 1).toUtf8().toStdString());
        // The loop stops at the first character that does not fit instead of skipping it, so a
        // shorter later character is never appended out of order.
        if (out.size() + one.size() > kLineTextRoom) {
            break;
        }
        out += one;
    }
    return out;
}

UsbOsdConfig buildOsdConfig(int mode, const QString& text, const QPoint& textPos)
{
    UsbOsdConfig config;
    std::memset(&config, 0, sizeof(config));
    // Only ModeNone disables the overlay; the other modes enable it even when the text is empty.
    config.byEnable = mode == ModeNone ? 0 : 1;
    config.wLineCount = kLineCount;
    config.dwPlaneWidth = kPlaneWidth;
    config.dwPlaneHeight = kPlaneHeight;
    // A line that shows nothing still gets its position, with an empty text field.
    setLine(config.struLine[0], kWaterMarkX, kWaterMarkY,
            modeShowsWaterMark(mode) ? UTF8ToLocal(kWaterMarkText) : std::string());
    setLine(config.struLine[1], textPos.x(), textPos.y(),
            modeShowsText(mode) ? localLineText(text) : std::string());
    return config;
}

QString lineText(const UsbOsdLine& line)
{
    return QString::fromStdString(LocalToUTF8(devText(line.szText)));
}

} // namespace osd
} // namespace camwise
