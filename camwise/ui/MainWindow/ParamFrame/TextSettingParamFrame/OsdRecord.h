#pragma once
// The on-screen-text record of command 3100 as the text page fills it: a watermark line and the
// user's text line in the camera's 1408 x 1152 plane, chosen by the overlay mode of the page's two
// switches. Pure functions; any thread.
#include <QPoint>
#include <QString>

#include <string>

#include "trellis/TrellisSdk.h"

namespace camwise {
namespace osd {

// Overlay modes: which of the two lines carry text.
enum OverlayMode : int
{
    ModeWaterMarkAndText = 0,
    ModeWaterMarkOnly = 1,
    ModeTextOnly = 2,
    ModeNone = 3
};

constexpr uint16_t kLineCount = 2;
constexpr uint32_t kPlaneWidth = 1408;
constexpr uint32_t kPlaneHeight = 1152;
// Line 1, the watermark, stands here in every record.
constexpr int kWaterMarkX = 0;
constexpr int kWaterMarkY = 900;
extern const char* const kWaterMarkText;

int overlayMode(bool waterMark, bool textOverLay);
bool modeShowsWaterMark(int mode);
bool modeShowsText(int mode);

// The text in the local 8-bit encoding, cut after the last whole character that still leaves room
// for the terminator in a line's text field: an encoding with more than two bytes per character
// would otherwise overrun it or end in half a character.
std::string localLineText(const QString& text);

// A zero-filled record with the line count, the plane, the enable byte and both lines set for the
// mode; the text line stands at textPos and carries text (already trimmed by the caller).
UsbOsdConfig buildOsdConfig(int mode, const QString& text, const QPoint& textPos);

// A line's text field up to its terminator (never past the field), decoded from the local encoding.
QString lineText(const UsbOsdLine& line);

} // namespace osd
} // namespace camwise
