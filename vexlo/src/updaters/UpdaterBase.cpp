/*
 * Holds the state, settings and progress text shared by the updaters. startUpdate resets the
 * per-upgrade fields and copies the caller's strings with length caps. Subclasses then move
 * m_state through setState, which restarts the tick count that each bounded wait measures.
 * Progress passes through three bounded buffers (plain lines, board text and result lines);
 * composedText merges them, and notifyProgress hands the result to the callback only when it
 * changed. finalPhase and waitExpired carry out the tick-counted waits.
 */
#include "UpdaterBase.h"

#include "Image.h"
#include "Messages.h"
#include "Module.h"
#include "Text.h"

namespace vexlo {
namespace {

// Cap on the copied device name and image path.
constexpr size_t kPathChars = 259;
// The sizes of the progress buffers, terminator included.
constexpr size_t kLineChars = 1024;
constexpr size_t kBoardChars = 1024;
constexpr size_t kResultChars = 1024;
constexpr size_t kComposedChars = 2048;
// At 100 ms per tick, the test for the device's return runs every 1.1 s.
constexpr int kFinalPhaseEvery = 11;

void appendBounded(std::u16string& buffer, std::u16string_view text, size_t chars)
{
    buffer += text;
    // Keeps the newest chars-1 units, leaving room for a terminator. For example, with chars 1024,
    // adding 10 to 1020 gives 1030, and the first 7 are erased, leaving 1023.
    if (buffer.size() > chars - 1)
        buffer.erase(0, buffer.size() - (chars - 1));
}

} // namespace

CUVCUpdaterBase::~CUVCUpdaterBase() = default;

void CUVCUpdaterBase::setIds(std::u16string_view uvc, std::u16string_view storage)
{
    // Longer ids are cut; shorter ones are kept whole.
    m_uvcId = std::u16string(uvc.substr(0, kHardIdChars));
    m_storageId = std::u16string(storage.substr(0, kHardIdChars));
}

void CUVCUpdaterBase::setFlashAddresses(uint32_t updateFlag, uint32_t image, uint32_t parameter)
{
    m_updateFlagAddr = updateFlag;
    m_imgAddr = image;
    m_paraAddr = parameter;
}

void CUVCUpdaterBase::setInfoText(std::u16string_view text)
{
    m_infoText = std::u16string(text.substr(0, kInfoTextChars));
}

void CUVCUpdaterBase::startUpdate(const UvcDevInst& record, std::u16string_view imagePath,
                                  std::u16string_view infoText, UvcProgressCallback cb, void* user,
                                  std::function<bool()> returned, UpgradeLimits limits)
{
    m_record = record;
    m_deviceName = fromCaller(record.devName, kPathChars);
    // The record keeps no pointer to the caller's string once the name has been copied.
    m_record.devName = nullptr; // the name lives in m_deviceName
    m_callback = cb;
    m_user = user;
    m_returned = std::move(returned);
    m_limits = limits;
    m_result = 0;
    // State 1 is where each updater's Step begins.
    m_state = 1;
    m_tick = 0;
    m_counter = 0;
    m_lastStep = -1;
    m_writeRetries = 0;
    m_openFailures = 0;
    m_imagePath = std::u16string(imagePath.substr(0, kPathChars));
    setInfoText(infoText);
    // Clearing this stops text from an earlier upgrade from suppressing a report of the new one.
    m_lastReported.clear();
    m_lines.clear();
    m_board.clear();
    m_results.clear();
    // Start of the upgrade, used for the time line on success.
    m_startTick = backend().tickMs();
}

std::string CUVCUpdaterBase::imagePath() const
{
    return toUtf8(m_imagePath);
}

void CUVCUpdaterBase::setState(int state)
{
    m_state = state;
    // Each wait bound is counted from entering the state.
    m_tick = 0;
}

void CUVCUpdaterBase::appendLine(std::u16string_view text)
{
    appendBounded(m_lines, text, kLineChars);
    // The line ending is bounded too, so it can push out the oldest characters.
    appendBounded(m_lines, u"\r\n", kLineChars);
    debugLine("%s\n", toUtf8(text).c_str());
    notifyProgress();
}

void CUVCUpdaterBase::appendResultLine(std::u16string_view text)
{
    appendBounded(m_results, text, kResultChars);
    appendBounded(m_results, u"\r\n", kResultChars);
    debugLine("%s\n", toUtf8(text).c_str());
    notifyProgress();
}

void CUVCUpdaterBase::appendBoardText(const uint8_t* bytes, size_t n)
{
    std::u16string text;
    // Each byte is widened as it stands, with no UTF-8 decoding; CR is dropped and LF becomes
    // CRLF, so "a\r\nb" and "a\nb" both give a CRLF b.
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\r')
            continue;
        if (bytes[i] == '\n')
            text += u"\r\n";
        else
            text += char16_t(bytes[i]);
    }
    appendBounded(m_board, text, kBoardChars);
    debugLine("%s\n", toUtf8(text).c_str());
    notifyProgress();
}

void CUVCUpdaterBase::setBoardText(std::u16string_view text)
{
    m_board.clear();
    appendBounded(m_board, text, kBoardChars);
    notifyProgress();
}

std::u16string CUVCUpdaterBase::composedText() const
{
    std::u16string text = m_lines;
    // Result lines appear only after board text; without board text they are left out.
    if (!m_board.empty()) {
        text += m_board;
        if (!m_results.empty())
            text += u"\r\n" + m_results;
    }
    // The merged text keeps its newest 2047 units.
    if (text.size() > kComposedChars - 1)
        text.erase(0, text.size() - (kComposedChars - 1));
    return text;
}

void CUVCUpdaterBase::notifyProgress()
{
    const std::u16string text = composedText();
    if (text == m_lastReported)
        return;
    if (m_callback)
        m_callback(text.c_str(), m_user);
    // The text is recorded even with no callback, so it is not reported again later.
    m_lastReported = text;
}

void CUVCUpdaterBase::fail(std::u16string_view text, int finalState)
{
    // Unlike abort, this leaves the image and the device alone.
    appendLine(text);
    setState(finalState);
}

void CUVCUpdaterBase::abort(std::u16string_view text)
{
    // The image and device are released first; finishedState makes the next Step answer 2.
    freeImage();
    closeDevice();
    appendLine(text);
    setState(finishedState());
}

void CUVCUpdaterBase::afterWrite()
{
    if (m_verify)
        m_verify(int(m_token));
    // Cleared so that only a fresh enumeration counts as the device having returned.
    module().enumerated = false;
}

bool CUVCUpdaterBase::finalPhase()
{
    ++m_tick;
    // m_returned runs only on ticks 11, 22 and so on, and only when it is set.
    if (m_tick % kFinalPhaseEvery == 0 && m_returned && m_returned()) {
        m_result = 1;
        // Whole seconds, rounded down: 95.9 s gives 95.
        const uint32_t seconds = (backend().tickMs() - m_startTick) / 1000;
        // The success text has no line ending, so the time line follows it on the same line.
        appendBounded(m_results, module().msg(MsgUpgradeSuccess), kResultChars);
        appendResultLine(format(u"%s: %ds", {module().msg(MsgUseTime), toText(seconds)}));
        return true;
    }
    // With the default 1800, tick 1801 ends the phase with m_result still 0.
    if (m_tick > m_limits.returnTicks) {
        appendLine(module().msg(MsgReturnTimeout));
        return true;
    }
    return false;
}

bool CUVCUpdaterBase::waitExpired(int limitTicks, std::u16string_view text, int finalState)
{
    // The caller advances m_tick; a limit of 600 expires on tick 601.
    if (m_tick <= limitTicks)
        return false;
    fail(text, finalState);
    return true;
}

} // namespace vexlo
