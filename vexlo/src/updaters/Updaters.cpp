/*
 * Builds the updater for a transport kind and reads the board's text answers. makeUpdater maps
 * each kind to its class. createUpdaterByKindLocked keeps or swaps the module's single updater.
 * BoardReplyParser::feed runs a byte-by-byte state machine that lasts across reads and hands each
 * finished frame's text to testBoardText for a verdict.
 */
#include "Updaters.h"

#include "Module.h"
#include "UpdaterDfu.h"

namespace vexlo {

std::unique_ptr<CUVCUpdaterBase> makeUpdater(UpdaterKind kind)
{
    switch (kind) {
    case UpdaterKind::Serial:
        return std::make_unique<CUVCUpdaterCom>();
    case UpdaterKind::Hid:
        return std::make_unique<CUVCUpdaterHid>();
    case UpdaterKind::Drive:
        return std::make_unique<CUVCUpdaterUDisk>();
    case UpdaterKind::Dfu:
        return std::make_unique<CUVCUpdaterDfu>();
    }
    // A kind that the switch does not name still gets an updater: a plain base one of that kind.
    return std::make_unique<CUVCUpdaterBase>(kind);
}

void createUpdaterByKindLocked(UpdaterKind kind)
{
    Module& m = module();
    // An updater of the same kind is kept with its state; otherwise the old one is destroyed
    // before the new one is made.
    if (m.updater && m.updater->kind() == kind)
        return;
    m.updater.reset();
    m.updater = makeUpdater(kind);
}

BoardReplyParser::Result testBoardText(const std::string& text)
{
    // "update ok" is looked for first, so a text holding "update err" and then "update ok" gives
    // Ok.
    if (text.find("update ok") != std::string::npos)
        return BoardReplyParser::Ok;
    if (text.find("update err") != std::string::npos)
        return BoardReplyParser::Failed;
    return BoardReplyParser::None;
}

BoardReplyParser::Result BoardReplyParser::feed(const uint8_t* bytes, size_t n,
                                                const std::function<void(const std::string&)>& onFrame)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (m_state) {
        case Idle:
            if (b == '.')
                m_state = Dot;
            break;
        case Dot:
            m_state = b == '0' ? Length : Idle;
            break;
        case Length:
            // The length byte is taken as is (0 to 255), but the text keeps at most kTextBytes
            // (127) of it.
            m_expected = b;
            m_received = 0;
            m_text.clear();
            m_state = Body;
            break;
        case Body:
            if (m_received < m_expected && m_text.size() < kTextBytes)
                m_text += char(b);
            // The frame ends one byte after its text. With N = 3, the bytes seen at received 0, 1
            // and 2 are appended, and the fourth makes received 4 and ends the frame unappended.
            // With N = 0, the first body byte ends an empty frame.
            if (++m_received == m_expected + 1) {
                m_state = Idle;
                onFrame(m_text);
                const Result r = testBoardText(m_text);
                // The state is already Idle, so the next feed looks for a new '.'.
                if (r != None)
                    return r;
            }
            break;
        }
    }
    return None;
}

} // namespace vexlo
