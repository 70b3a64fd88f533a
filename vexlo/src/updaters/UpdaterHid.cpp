// The HID updater: the camera reboots into a HID device that takes the image as a stream of
// 4,097-byte output reports and answers in an input report of up to 64 text bytes, read as hidraw
// gives it: after the report id when the device numbers its reports, from byte 0 when it does not.
#include "Discovery.h"
#include "HidDescriptor.h"
#include "Messages.h"
#include "Module.h"
#include "Packets.h"
#include "Text.h"
#include "Updaters.h"
#include "XuControl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace vexlo {
namespace {

enum
{
    HidBegin = 1,
    HidWaitDevice = 3,
    HidWrite = 4,
    HidAnswer = 5,
    HidFinal = 6,
    HidDone = 7,
};

constexpr size_t kAnswerText = 64;
constexpr size_t kAnswerReport = 1 + kAnswerText;
// A tick's read waits this long for the board's report, so a board that never answers is noticed.
constexpr int kAnswerWaitMs = 0;

} // namespace

CUVCUpdaterHid::~CUVCUpdaterHid()
{
    closeDevice();
}

void CUVCUpdaterHid::closeDevice()
{
    // The handle is forgotten as it is closed: nothing can write to a reused descriptor.
    if (m_handle >= 0)
        backend().closeHandle(m_handle);
    m_handle = -1;
}

int CUVCUpdaterHid::Step()
{
    Module& m = module();
    switch (m_state) {
    case HidBegin: {
        m_path.clear();
        debugLine("Step_Begin_Update, inst=%p\n", static_cast<void*>(m_record.pDev));
        const int type = m_record.devType;
        if (type >= UvcDevSerialMode && type <= UvcDevHidMode) {
            m_path = m_deviceName;
            appendLine(m.msg(MsgHidLoaded));
            setState(HidWrite);
        } else if (type == UvcDevHidAudio || type == UvcDevSerialAudio || sendHidModeRequest(m_record.pDev)) {
            appendLine(m.msg(MsgHidWaitReboot));
            setState(HidWaitDevice);
        } else if (findHidPath(kHidModeId, m_path) == 0) {
            appendLine(m.msg(MsgHidLoaded));
            setState(HidWrite);
        } else {
            fail(m.msg(MsgCameraNotFound), HidDone);
        }
        break;
    }
    case HidWaitDevice:
        if (++m_tick > kLookAfterTicks && findHidPath(kHidModeId, m_path) == 0) {
            appendLine(m.msg(MsgHidLoaded));
            setState(HidWrite);
        } else {
            waitExpired(m_limits.deviceTicks, m.msg(MsgDeviceTimeout), HidDone);
        }
        break;
    case HidWrite: {
        const int wait = m.settings.hidWaitBeforeWrite / kTickMs;
        ++m_tick;
        if (m_tick > wait) {
            debugLine("Hid upgrade wait open:%d\n", m_tick);
            write();
        }
        if (m_state == HidWrite && m_tick >= wait + 100) {
            debugLine("Hid upgrade open timeout:%d\n", m_tick);
            closeDevice();
            fail(m.msg(MsgHidOpenError), HidDone);
        }
        break;
    }
    case HidAnswer:
        ++m_tick;
        readAnswer();
        if (m_state == HidAnswer && waitExpired(m_limits.answerTicks, m.msg(MsgAnswerTimeout), HidDone))
            closeDevice();
        break;
    case HidFinal:
        if (finalPhase())
            setState(HidDone);
        break;
    default:
        break;
    }
    const int answer = m_state == 0 ? 0 : m_state < HidDone ? 1 : 2;
    if (answer == 2)
        closeDevice();
    m_lastStep = answer;
    return answer;
}

void CUVCUpdaterHid::write()
{
    Module& m = module();
    const std::string path = toUtf8(m_path);
    m_handle = backend().openHid(path);
    if (m_handle < 0) {
        debugLine("open dev:%s error\n", path.c_str());
        return;
    }
    debugLine("open dev:%s ok\n", path.c_str());
    // The write side needs nothing of it: hidraw takes byte 0 of a written report as its number, and
    // the stream's reports carry 0, "none".
    std::vector<uint8_t> descriptor;
    m_numberedReports = backend().hidReportDescriptor(m_handle, descriptor) &&
                        declaresReportIds(descriptor.data(), descriptor.size());
    UvcUpdateHeader header;
    const ImageError e =
        prepareImage(imagePath(), *this, header, uint32_t(std::time(nullptr)), backend().tickMs());
    if (e != ImageError::None) {
        closeDevice();
        fail(m.msg(e == ImageError::Empty      ? MsgImageEmpty
                   : e == ImageError::TooLarge ? MsgImageTooLarge
                                               : MsgImageUnreadable),
             HidDone);
        return;
    }
    const std::vector<uint8_t>& img = image();
    std::vector<uint8_t> report(kHidReportSize);
    const size_t count = hidReportCount(img.size());
    for (size_t i = 0; i < count; ++i) {
        hidReport(i, header, img.data(), img.size(), report.data());
        if (backend().hidWrite(m_handle, report.data(), report.size()) != long(report.size())) {
            freeImage();
            appendLine(m.msg(MsgHidWriteError));
            closeDevice();
            debugLine("WriteFile error:%d\r\n", errno);
            return;
        }
    }
    freeImage();
    appendLine(m.msg(MsgHidWritten));
    appendLine(m.msg(MsgBoardInfo));
    setState(HidAnswer);
    afterWrite();
}

void CUVCUpdaterHid::readAnswer()
{
    uint8_t report[kAnswerReport] = {};
    const long n = m_handle >= 0 ? backend().hidRead(m_handle, report, sizeof report, kAnswerWaitMs) : -1;
    if (n < 0) {
        debugLine("GetResult, Read File Error\n");
        closeDevice();
        setState(HidFinal);
        return;
    }
    const size_t start = m_numberedReports ? 1 : 0;
    if (size_t(n) <= start)
        return;
    const char* data = reinterpret_cast<const char*>(report + start);
    const std::string text(data, strnlen(data, std::min(size_t(n) - start, kAnswerText)));
    appendBoardText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const auto r = testBoardText(text);
    if (r == BoardReplyParser::Failed) {
        appendResultLine(module().msg(MsgUpgradeFail));
        closeDevice();
        setState(HidDone);
    } else if (r == BoardReplyParser::Ok) {
        appendLine(module().msg(MsgFlashWritten));
        closeDevice();
        setState(HidFinal);
    }
}

} // namespace vexlo
