// The serial updater: the camera reboots into a USB serial port, takes a 69-byte preamble and the
// image, and answers with a framed text.
#include "Discovery.h"
#include "Messages.h"
#include "Module.h"
#include "Packets.h"
#include "Text.h"
#include "Updaters.h"
#include "XuControl.h"

#include <ctime>

namespace vexlo {
namespace {

// Step answers 1 in each of these states below ComDone and 2 at ComDone.
enum
{
    ComBegin = 1,
    ComWaitPort = 4,
    ComWrite = 6,
    ComAnswer = 7,
    ComFinal = 8,
    ComDone = 9,
};

// The image goes out in 2 MiB pieces with 10 ms pauses between them.
constexpr size_t kPiece = 0x200000;
constexpr int kOpenFailureLimit = 100;

} // namespace

int CUVCUpdaterCom::Step()
{
    Module& m = module();
    // Before writing starts, the open-failure count is reset, so a retry through ComWaitPort
    // counts afresh.
    if (m_state < ComWrite)
        m_openFailures = 0;
    switch (m_state) {
    case ComBegin: {
        m_portName.clear();
        debugLine("Step_Begin_Update, inst=%p\n", static_cast<void*>(m_record.pDev));
        const int type = m_record.devType;
        // A record already of a serial or HID mode type is the port itself. Audio types, or a
        // successful serial mode request, wait for the reboot. Otherwise an existing port is
        // searched for.
        if (type >= UvcDevSerialMode && type <= UvcDevHidMode) {
            m_portName = m_deviceName;
            appendLine(format(m.msg(MsgComLoaded), {m_portName}));
            setState(ComWrite);
        } else if (type == UvcDevHidAudio || type == UvcDevSerialAudio ||
                   sendSerialModeRequest(m_record.pDev)) {
            appendLine(m.msg(MsgComWaitReboot));
            setState(ComWaitPort);
        } else if (findComPort(kSerialModeId, m_portName) == 0) {
            appendLine(format(m.msg(MsgComLoaded), {m_portName}));
            setState(ComWrite);
        } else {
            fail(m.msg(MsgCameraNotFound), ComDone);
        }
        break;
    }
    case ComWaitPort:
        // The port is looked for only after kLookAfterTicks ticks; until it is found, the
        // deviceTicks bound applies.
        if (++m_tick > kLookAfterTicks && findComPort(kSerialModeId, m_portName) == 0) {
            appendLine(format(m.msg(MsgComLoaded), {m_portName}));
            setState(ComWrite);
        } else {
            waitExpired(m_limits.deviceTicks, m.msg(MsgDeviceTimeout), ComDone);
        }
        break;
    case ComWrite:
        // The configured wait in ms becomes ticks: 2000 ms is 20, so writing starts on tick 21.
        if (++m_tick > m.settings.comWaitBeforeWrite / kTickMs)
            write();
        break;
    case ComAnswer:
        if (++m_tick % kReadEvery == 0)
            readAnswer();
        // The timeout is checked only if the read left the state unchanged.
        if (m_state == ComAnswer && waitExpired(m_limits.answerTicks, m.msg(MsgAnswerTimeout), ComDone))
            m_port.close();
        break;
    case ComFinal:
        if (finalPhase())
            setState(ComDone);
        break;
    default:
        break;
    }
    const int answer = m_state == 0 ? 0 : m_state < ComDone ? 1 : 2;
    // The port is closed whenever the upgrade has finished, however it got there.
    if (answer == 2)
        m_port.close();
    m_lastStep = answer;
    return answer;
}

// A short write: the first one sends the camera back to waiting for its port, the second ends.
bool CUVCUpdaterCom::writeFailed(const char16_t* retryText)
{
    // The image is freed either way, since each write() prepares it afresh.
    freeImage();
    // The first failure (retries 0 to 1) goes back to waiting for the port with a fresh tick
    // count; the second ends the upgrade.
    if (m_writeRetries++ == 0) {
        m_port.close();
        m_counter = 0;
        appendLine(retryText);
        setState(ComWaitPort);
    } else {
        m_port.close();
        fail(module().msg(MsgComWriteError), ComDone);
    }
    return false;
}

void CUVCUpdaterCom::write()
{
    Module& m = module();
    if (!m_port.open(toUtf8(m_portName))) {
        ++m_openFailures;
        // Every 10th failure is reported, and the 101st ends the upgrade.
        if (m_openFailures % 10 == 0)
            appendLine(format(u"Open err %d times", {toText(m_openFailures)}));
        if (m_openFailures > kOpenFailureLimit)
            fail(m.msg(MsgComOpenError), ComDone);
        return;
    }
    m_openFailures = 0;
    backend().sleepMs(100);
    UvcUpdateHeader header;
    const ImageError e =
        prepareImage(imagePath(), *this, header, uint32_t(std::time(nullptr)), backend().tickMs());
    if (e != ImageError::None) {
        m_port.close();
        fail(m.msg(e == ImageError::Empty      ? MsgImageEmpty
                   : e == ImageError::TooLarge ? MsgImageTooLarge
                                               : MsgImageUnreadable),
             ComDone);
        return;
    }
    const std::vector<uint8_t>& img = image();
    debugLine("send com data, len=%zu\n", img.size());
    // The preamble, built from the header and the image size, goes out before the image.
    const auto preamble = serialPreamble(header, img.size());
    if (m_port.write(preamble.data(), preamble.size()) != preamble.size()) {
        writeFailed(kComWriteRetry1);
        return;
    }
    backend().sleepMs(10);
    size_t sent = 0;
    // A 5 MiB image goes as two 2 MiB pieces, then 1 MiB in the final write.
    while (img.size() - sent >= kPiece) {
        const size_t n = m_port.write(img.data() + sent, kPiece);
        if (n != kPiece) {
            debugLine("written=%zu, total=%zu\n", sent + n, img.size());
            writeFailed(kComWriteRetry2);
            return;
        }
        sent += kPiece;
        backend().sleepMs(10);
    }
    // A failure on the remainder ends the upgrade at once, with no retry.
    if (sent < img.size() && m_port.write(img.data() + sent, img.size() - sent) != img.size() - sent) {
        freeImage();
        m_port.close();
        fail(m.msg(MsgComWriteError), ComDone);
        return;
    }
    freeImage();
    appendLine(m.msg(MsgComWritten));
    appendLine(m.msg(MsgBoardInfo));
    // The reset keeps bytes from an earlier attempt out of this answer.
    m_parser.reset();
    setState(ComAnswer);
    afterWrite();
}

void CUVCUpdaterCom::readAnswer()
{
    uint8_t buf[48];
    // At most 48 bytes per read; the parser builds its frames across reads.
    const long n = m_port.read(buf, sizeof buf);
    if (n <= 0)
        return;
    const auto r = m_parser.feed(buf, size_t(n), [this](const std::string& text) {
        appendBoardText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    });
    // Failed ends the upgrade and Ok waits for the device to return; any other result keeps
    // reading.
    if (r == BoardReplyParser::Failed) {
        appendResultLine(module().msg(MsgUpgradeFail));
        m_port.close();
        setState(ComDone);
    } else if (r == BoardReplyParser::Ok) {
        appendLine(module().msg(MsgFlashWritten));
        m_port.close();
        setState(ComFinal);
    }
}

} // namespace vexlo
