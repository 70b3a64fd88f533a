// The player library's exports. Every port's settings live here; one frame hook per port (Trellis's
// player-port hook) applies them to the preview's frames, and the picture overlay goes through the
// port's overlay.
//
// Every exported call is journaled and may be refused by a scripted rule (reelctl/ReelctlTestControl.h).
//
// Locking: g_mutex guards the port table and the last errors. The frame hook copies a port's settings
// under it and works on the frame without it, and no Trellis call is made while it is held, so a hook
// being replaced never waits for us.
#include "reelctl/Reelctl.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <algorithm>
#include <map>
#include <mutex>

#include "ReelctlEffects.h"
#include "ReelctlJournal.h"
#include "trellis/TrellisPlayerPort.h"

namespace reelctl {
namespace {

struct Port
{
    PortEffects effects;
    ReeloFuProcessFrameCallBack callBack = nullptr;
    void* user = nullptr;
    int value = 0;
};

std::mutex g_mutex;
std::map<int, Port> g_ports;
std::map<int, int> g_lastErrors;

unsigned char finish(int port, int error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lastErrors[port] = error;
    return error == REELO_ERR_OK ? 1 : 0;
}

int lastError(int port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_lastErrors.find(port);
    return it == g_lastErrors.end() ? REELO_ERR_OK : it->second;
}

// One exported call: a scripted refusal answers 0 before anything changes; every call is journaled
// with its decoded arguments (decoded only where there is a journal: KEELSON_JOURNAL_TEXT).
template <typename F> unsigned char journaled(const char* function, int port, std::string arguments, F body)
{
    const int refusal = detail::Faults().take(function);
    const unsigned char result = refusal != 0 ? finish(port, refusal) : body();
    KEELSON_JOURNAL({
        keelson::test::CallRecord record;
        record.function = function;
        record.loginId = port;
        record.result = result;
        record.error = lastError(port);
        record.detail = std::move(arguments);
        detail::CallLog().add(std::move(record));
    });
    return result;
}

void runHook(int port, QImage& frame)
{
    Port settings;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_ports.find(port);
        if (it == g_ports.end()) {
            return;
        }
        settings = it->second;
    }
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32) {
        frame = frame.convertToFormat(QImage::Format_RGB32);
    }
    ApplyEffects(settings.effects, frame);
    if (settings.callBack) {
        REELO_FU_FRAME raw{frame.bits(), frame.width(), frame.height(),
                           static_cast<int32_t>(frame.bytesPerLine()), 0};
        settings.callBack(&raw, settings.user, settings.value);
    }
}

// Changes a port's settings and makes sure its frame hook runs; REELO_ERR_NO_PORT without a preview.
template <typename F> unsigned char update(int port, F change)
{
    // Installed first: a port without a running preview is refused before anything is kept for it.
    if (!trellis::SetPortFrameHook(port, &runHook)) {
        return finish(port, REELO_ERR_NO_PORT);
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        change(g_ports[port]);
    }
    return finish(port, REELO_ERR_OK);
}

QImage pictureOf(const REELO_PICTURE& p)
{
    if (!p.pData || p.nLength == 0) {
        return QImage();
    }
    if (p.nFormat == REELO_PIC_ENCODED) {
        return QImage::fromData(p.pData, static_cast<int>(std::min<uint32_t>(p.nLength, 0x7fffffff)));
    }
    if (p.nWidth <= 0 || p.nHeight <= 0 || p.nWidth > 16384 || p.nHeight > 16384) {
        return QImage();
    }
    const int depth = p.nFormat == REELO_PIC_BGRA32 ? 4 : p.nFormat == REELO_PIC_BGR24 ? 3 : 0;
    const uint64_t needed = uint64_t(p.nWidth) * uint64_t(p.nHeight) * uint64_t(depth);
    if (depth == 0 || needed > p.nLength) {
        return QImage();
    }
    // Copied: the caller's bytes are only valid during the call.
    if (depth == 4) {
        return QImage(p.pData, p.nWidth, p.nHeight, p.nWidth * 4, QImage::Format_ARGB32).copy();
    }
    return QImage(p.pData, p.nWidth, p.nHeight, p.nWidth * 3, QImage::Format_BGR888)
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace
} // namespace reelctl

using namespace reelctl;

extern "C" {

unsigned char Reelo_OverlayPicture(int port, const REELO_PICTURE* picture, const REELO_PLACEMENT* placement)
{
    return journaled(__func__, port, "", [&]() -> unsigned char {
        if (!picture || !placement) {
            return finish(port, REELO_ERR_PARAMETER);
        }
        const QRectF area = QRectF(placement->fLeft, placement->fTop, placement->fWidth, placement->fHeight)
                                .intersected(QRectF(0, 0, 1, 1));
        QImage image;
        if (area.isValid() && !area.isEmpty() && picture->nLength > 0) {
            image = pictureOf(*picture);
            if (image.isNull()) {
                return finish(port, REELO_ERR_BAD_PICTURE);
            }
        }
        // A null picture removes the overlay.
        const double opacity = 1.0 - std::max(0, std::min(100, placement->nTransparency)) / 100.0;
        if (!trellis::SetPortOverlay(port, image, area, opacity)) {
            return finish(port, REELO_ERR_NO_PORT);
        }
        return finish(port, REELO_ERR_OK);
    });
}

int Reelo_GetLastError(int port)
{
    return lastError(port);
}

unsigned char Reelo_Fu_SetFuProcessFrameCallBack(int port, ReeloFuProcessFrameCallBack callBack, void* user,
                                                 int value)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(callBack ? "set" : "removed"),
                     [&]() -> unsigned char {
                         return update(port, [&](Port& p) {
                             p.callBack = callBack;
                             p.user = user;
                             p.value = value;
                         });
                     });
}

unsigned char Reelo_FU_SetFaceBeautyEnable(int port, int enable)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(detail::describe(enable)), [&]() -> unsigned char {
        return update(port, [&](Port& p) { p.effects.beautyEnabled = enable != 0; });
    });
}

unsigned char Reelo_FU_SetLightMakeupEnable(int port, int enable)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(detail::describe(enable)), [&]() -> unsigned char {
        return update(port, [&](Port& p) { p.effects.makeupEnabled = enable != 0; });
    });
}

unsigned char Reelo_FU_SetFaceBeautyEffect(int port, const FuBeautyParam* param)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(detail::describe(param)), [&]() -> unsigned char {
        if (!param) {
            return finish(port, REELO_ERR_PARAMETER);
        }
        return update(port, [&](Port& p) { p.effects.beauty = *param; });
    });
}

unsigned char Reelo_FU_SetFaceShapeEffect(int port, const FuShapeParam* param)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(detail::describe(param)), [&]() -> unsigned char {
        if (!param) {
            return finish(port, REELO_ERR_PARAMETER);
        }
        return update(port, [&](Port& p) { p.effects.shape = *param; });
    });
}

unsigned char Reelo_FU_SetFilterEffect(int port, const FuFilterParam* param)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(detail::describe(param)), [&]() -> unsigned char {
        if (!param) {
            return finish(port, REELO_ERR_PARAMETER);
        }
        return update(port, [&](Port& p) { p.effects.filter = *param; });
    });
}

unsigned char Reelo_FU_SetMakeupEffects(int port, int makeupId, int level)
{
    return journaled(__func__, port, KEELSON_JOURNAL_TEXT(detail::describeMakeup(makeupId, level)),
                     [&]() -> unsigned char {
                         if (makeupId < 0) {
                             return finish(port, REELO_ERR_PARAMETER);
                         }
                         return update(port, [&](Port& p) {
                             p.effects.makeupId = makeupId;
                             p.effects.makeupLevel = level;
                         });
                     });
}

unsigned char Reelo_FU_SetFaceBeautyEffectsDefault(int port)
{
    return journaled(__func__, port, "", [&]() -> unsigned char {
        return update(port, [](Port& p) { p.effects.beauty = FuBeautyParam{}; });
    });
}

unsigned char Reelo_FU_SetFaceShapeEffectsDefault(int port)
{
    return journaled(__func__, port, "", [&]() -> unsigned char {
        return update(port, [](Port& p) {
            p.effects.shape = FuShapeParam{};
            p.effects.shape.iIntensity = 100;
        });
    });
}

} // extern "C"
