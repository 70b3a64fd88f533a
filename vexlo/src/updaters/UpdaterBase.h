#pragma once
// The base of the updater family. One updater at a time drives an upgrade: KT_UVC_Upgrade arms it
// with startUpdate and calls Step every 100 ms until it answers 2. The base keeps the flash settings
// it was given, the upgrade's token and information text, the prepared image and the progress text
// that reaches the caller's callback.
//
// Each wait of an updater is bounded (UpgradeLimits); the bounds are counted in Step ticks, so that
// a test's virtual clock drives them like everything else.
#include "Settings.h"
#include "vexlo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexlo {

// The verify callback the updaters call once after writing (QueryMagic).
using VerifyCallback = int (*)(int token);

constexpr int kTickMs = 100;

// How many ticks each wait of an upgrade may last.
struct UpgradeLimits
{
    int deviceTicks = 600;  // the update device showing up after the mode request
    int answerTicks = 3000; // the board's answer after the image was written
    int returnTicks = 1800; // the device coming back after the board's answer
};

class CUVCUpdaterBase
{
public:
    explicit CUVCUpdaterBase(UpdaterKind kind) : m_kind(kind) {}
    virtual ~CUVCUpdaterBase();
    CUVCUpdaterBase(const CUVCUpdaterBase&) = delete;
    CUVCUpdaterBase& operator=(const CUVCUpdaterBase&) = delete;

    // One tick of the upgrade: 0 idle, 1 running, 2 finished. The base class is always idle.
    virtual int Step() { return 0; }

    UpdaterKind kind() const { return m_kind; }

    // Hardware ids, each cut to kHardIdChars characters.
    void setIds(std::u16string_view uvc, std::u16string_view storage);
    const std::u16string& uvcId() const { return m_uvcId; }
    const std::u16string& storageId() const { return m_storageId; }

    void setFlashAddresses(uint32_t updateFlag, uint32_t image, uint32_t parameter);
    uint32_t updateFlagAddr() const { return m_updateFlagAddr; }
    uint32_t imgAddr() const { return m_imgAddr; }
    uint32_t paraAddr() const { return m_paraAddr; }

    void setUpdateAll(int flag) { m_updateAll = flag; }
    int updateAll() const { return m_updateAll; }

    void setVerify(VerifyCallback callback) { m_verify = callback; }
    VerifyCallback verify() const { return m_verify; }

    // The caller's information text, at most 31 characters.
    void setInfoText(std::u16string_view text);
    const std::u16string& infoText() const { return m_infoText; }

    // Set by image preparation when the image carries the token area; 0 until then.
    uint32_t token() const { return m_token; }
    void setToken(uint32_t token) { m_token = token; }

    // The prepared image; replaced at each preparation, released once it has been sent.
    std::vector<uint8_t>& image() { return m_image; }
    void freeImage() { std::vector<uint8_t>().swap(m_image); }

    // Arms the updater for one upgrade of `record` (the upgrade's private copy). `returned` is the
    // final phase's test that the device came back.
    void startUpdate(const UvcDevInst& record, std::u16string_view imagePath, std::u16string_view infoText,
                     UvcProgressCallback cb, void* user, std::function<bool()> returned,
                     UpgradeLimits limits = {});
    int result() const { return m_result; }
    int state() const { return m_state; }
    // Ends a running upgrade as a failure with `text`: the device is closed and Step answers 2.
    void abort(std::u16string_view text);

    // Progress text. Each buffer keeps its newest characters within its size.
    void appendLine(std::u16string_view text);
    void appendResultLine(std::u16string_view text);
    void appendBoardText(const uint8_t* bytes, size_t n);
    void setBoardText(std::u16string_view text);
    void notifyProgress();
    std::u16string composedText() const;

protected:
    // The state in which Step answers 2, and the release of whatever device the updater holds.
    virtual int finishedState() const { return 0; }
    virtual void closeDevice() {}

    void setState(int state);
    // The image path as a file name.
    std::string imagePath() const;
    // Debug and progress line for a failure; the upgrade ends in `finalState`.
    void fail(std::u16string_view text, int finalState);
    // Once the image is written: the verify callback once with the token, and a fresh enumeration
    // asked for, so that only a device seen after the board's reboot counts as returned.
    void afterWrite();
    // Every 11th tick: the device came back gives result 1, the success text and the time taken.
    // True when the phase is over (success, or its wait ran out).
    bool finalPhase();
    // A waiting state past its bound: the text and `finalState`. True when it ran out.
    bool waitExpired(int limitTicks, std::u16string_view text, int finalState);

    int m_state = 0;
    int m_lastStep = -1;
    int m_tick = 0;    // ticks in the current state
    int m_counter = 0; // second counter of the state, as each updater uses it
    uint32_t m_startTick = 0;
    UvcDevInst m_record{};
    std::u16string m_deviceName; // the record's device name, the private copy
    int m_writeRetries = 0;
    int m_openFailures = 0;
    int m_result = 0;
    UpgradeLimits m_limits;

private:
    const UpdaterKind m_kind;
    std::u16string m_uvcId = u"USB\\VID_0526&PID_6789";
    std::u16string m_storageId = u"USB\\VID_0526&PID_6789";
    std::u16string m_infoText;
    std::u16string m_imagePath;
    uint32_t m_updateFlagAddr = 0;
    uint32_t m_imgAddr = 0;
    uint32_t m_paraAddr = 0;
    int m_updateAll = 0;
    uint32_t m_token = 0;
    VerifyCallback m_verify = nullptr;
    std::vector<uint8_t> m_image;

    std::u16string m_lastReported;
    std::u16string m_lines;
    std::u16string m_board;
    std::u16string m_results;
    UvcProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::function<bool()> m_returned;
};

} // namespace vexlo
