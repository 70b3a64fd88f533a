/*
 * Runs the DFU upgrade. It waits for a USB device matching kDfuDeviceId, prepares the image, and
 * hands it to a DfuDownloader, whose environment supplies backend sleep and tick functions and a
 * message sink. It then waits in the base's final phase for the camera to return. The downloader's
 * texts and the updater's own texts go through sink, which keeps a buffer of lines and one redrawn
 * progress-bar line and publishes both as the base's board text. The USB layer comes from
 * dfuUsbOverride when set, otherwise from one libusb instance made on first use.
 */
#include "UpdaterDfu.h"

#include "Dfu.h"
#include "Discovery.h"
#include "Image.h"
#include "Messages.h"
#include "Module.h"
#include "Text.h"

#include <ctime>

namespace vexlo {
namespace {

enum
{
    DfuStateBegin = 1,
    DfuStateDownload = 3,
    DfuStateFinal = 4,
    DfuStateDone = 5,
};

constexpr size_t kDfuTextChars = 1024;

void keepNewest(std::u16string& buffer, size_t chars)
{
    // Same rule as the base's buffers: the newest chars-1 units are kept.
    if (buffer.size() > chars - 1)
        buffer.erase(0, buffer.size() - (chars - 1));
}

} // namespace

std::shared_ptr<DfuUsb>& dfuUsbOverride()
{
    // Created on first call and shared by every later download.
    static std::shared_ptr<DfuUsb> usb;
    return usb;
}

DfuLimits& dfuLimits()
{
    static DfuLimits limits;
    return limits;
}

DfuUsb& dfuUsb()
{
    // The override is checked on each call, so setting it takes effect for later downloads even
    // after the libusb instance exists.
    if (dfuUsbOverride())
        return *dfuUsbOverride();
    static const std::shared_ptr<DfuUsb> usb = makeLibusbDfu();
    return *usb;
}

int CUVCUpdaterDfu::Step()
{
    Module& m = module();
    switch (m_state) {
    case DfuStateBegin:
        // m_tick is 0 only on the first tick after startUpdate, so the buffers are cleared once.
        if (m_tick == 0) {
            m_dfuLines.clear();
            m_dfuBoard.clear();
            m_repeat = 0;
        }
        // Ticks are counted only while the device is absent; once past deviceTicks, the timeout
        // text ends the upgrade.
        if (backend().usbDevicePresent(parseUsbId(kDfuDeviceId)))
            setState(DfuStateDownload);
        else if (++m_tick > m_limits.deviceTicks) {
            sink(std::u16string(m.msg(MsgDeviceTimeout)) + u"\r\n");
            setState(DfuStateDone);
        }
        break;
    case DfuStateDownload: {
        // The header is filled in but never sent.
        UvcUpdateHeader header; // the DFU device takes the image alone
        const ImageError e =
            prepareImage(imagePath(), *this, header, uint32_t(std::time(nullptr)), backend().tickMs());
        int r = 0;
        if (e != ImageError::None) {
            sink(std::u16string(m.msg(e == ImageError::Empty      ? MsgImageEmpty
                                      : e == ImageError::TooLarge ? MsgImageTooLarge
                                                                  : MsgImageUnreadable)) +
                 u"\r\n");
        } else {
            // The whole download runs inside this one Step call.
            r = dfuDownloadImage(image().data(), image().size());
        }
        freeImage();
        // Any outcome other than DfuFailed counts as written.
        if (r != DfuFailed) {
            afterWrite();
            setState(DfuStateFinal);
        } else {
            sink(std::u16string(m.msg(MsgUpgradeFail)) + u"\r\n");
            setState(DfuStateDone);
        }
        break;
    }
    case DfuStateFinal:
        // Done or gone alike: the upgrade counts once the same camera is back, running the image's
        // version when the image carries one.
        if (finalPhase())
            setState(DfuStateDone);
        break;
    default:
        break;
    }
    const int answer = m_state == 0 ? 0 : m_state < DfuStateDone ? 1 : 2;
    m_lastStep = answer;
    return answer;
}

int CUVCUpdaterDfu::dfuDownloadImage(const uint8_t* image, size_t size)
{
    DfuEnv env;
    env.usb = &dfuUsb();
    env.sleepMs = [](int ms) { backend().sleepMs(ms); };
    env.tickMs = [] { return backend().tickMs(); };
    // The sink receives texts while the download is still running.
    env.message = [this](const std::string& text) { dfuMessageSink(text); };
    env.match = parseUsbId(kDfuDeviceId);
    // The limits are copied, so later changes affect only later downloads.
    env.limits = dfuLimits();
    return DfuDownloader(std::move(env)).download(image, size);
}

void CUVCUpdaterDfu::dfuMessageSink(const std::string& text)
{
    sink(fromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void CUVCUpdaterDfu::sink(std::u16string text)
{
    // A lone LF ending gains a CR: "done\n" becomes "done\r\n", and "done\r\n" is left as it is.
    if (!text.empty() && text.back() == u'\n' && (text.size() < 2 || text[text.size() - 2] != u'\r'))
        text.insert(text.size() - 1, 1, u'\r');
    // A leading CR without LF replaces the bar line: "\r 40%" leaves " 40%".
    if (!text.empty() && text.front() == u'\r' && (text.size() < 2 || text[1] != u'\n')) {
        // A progress-bar redraw repaints its one line.
        m_dfuBoard = text.substr(1);
        keepNewest(m_dfuBoard, kDfuTextChars);
    } else {
        // Any other text first moves a pending bar line into the lines.
        if (!m_dfuBoard.empty()) {
            m_dfuLines += m_dfuBoard + u"\r\n";
            m_dfuBoard.clear();
        }
        // A text already present anywhere in the lines adds only '=', and so does an empty text.
        // m_repeat makes the next new text start on a fresh line.
        if (m_dfuLines.find(text) != std::u16string::npos) {
            m_dfuLines += u'=';
            m_repeat = 1;
        } else {
            if (m_repeat)
                m_dfuLines += u"\r\n";
            m_dfuLines += text;
            m_repeat = 0;
        }
        keepNewest(m_dfuLines, kDfuTextChars);
    }
    debugLine("%s", toUtf8(text).c_str());
    publish();
}

void CUVCUpdaterDfu::publish()
{
    // This replaces the base's board text rather than appending to it, and the base trims it to
    // 1023 again.
    setBoardText(m_dfuLines + m_dfuBoard);
}

} // namespace vexlo
