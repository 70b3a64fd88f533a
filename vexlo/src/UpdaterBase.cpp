/*
 * Setters that store the hardware ids and the information text cut to their limits, and the three
 * flash addresses as given. The limits apply on every call.
 */
#include "UpdaterBase.h"

namespace vexlo {
namespace {

constexpr size_t kInfoTextChars = 31;

} // namespace

void CUVCUpdaterBase::setIds(std::u16string_view uvc, std::u16string_view storage)
{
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

} // namespace vexlo
