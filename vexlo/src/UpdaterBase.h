#pragma once
// The base of the updater family. One updater at a time drives an upgrade; it keeps the flash
// settings it was given, the upgrade's token and information text, and the prepared image.
#include "Settings.h"

#include <cstdint>
#include <string>
#include <vector>

struct UvcDevInst;

namespace vexlo {

// The verify callback every updater asks whether the upgraded device has come back.
using VerifyCallback = int (*)(int token);

class CUVCUpdaterBase
{
public:
    explicit CUVCUpdaterBase(UpdaterKind kind) : m_kind(kind) {}
    virtual ~CUVCUpdaterBase() = default;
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

    void setVerify(VerifyCallback verify) { m_verify = verify; }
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

private:
    const UpdaterKind m_kind;
    std::u16string m_uvcId = u"USB\\VID_0526&PID_6789";
    std::u16string m_storageId = u"USB\\VID_0526&PID_6789";
    std::u16string m_infoText;
    uint32_t m_updateFlagAddr = 0;
    uint32_t m_imgAddr = 0;
    uint32_t m_paraAddr = 0;
    int m_updateAll = 0;
    uint32_t m_token = 0;
    VerifyCallback m_verify = nullptr;
    std::vector<uint8_t> m_image;
};

} // namespace vexlo
