/*
 * Keeps one camera's record, all guarded by m_mutex: the SDK device info, capability and property
 * tables, OSD text, private capabilities, window, login and stream handles. Readers lock and
 * return copies, so no caller keeps a reference into the record. Whether an enumerated device is
 * this one is decided by VID and PID, then serial, then device path; the identity text
 * 'vid#pid#serial' is built and split here. Private support flags are parsed from the capability
 * field at the start of the serial.
 */
#include "devices/UsbDev.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace camwise {

namespace {

// The pass re-parses every camera each time: write only what changes, so that a page reading the
// flags meanwhile never sees a value that flickers.
template <typename T> void assignIfChanged(T& field, T value)
{
    if (field != value) {
        field = value;
    }
}

// A group of the capability field as a hexadecimal number; anything that is not hexadecimal reads 0.
uint32_t hexGroup(const std::string& group)
{
    // Reads at most the four characters the caller cut; one non-hex character, such as an
    // underscore inside the group, makes the whole group 0.
    if (group.empty()) {
        return 0;
    }
    for (char c : group) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return 0;
        }
    }
    return static_cast<uint32_t>(std::strtoul(group.c_str(), nullptr, 16));
}

// A decimal piece of an identity text; anything that is not a number reads 0.
uint32_t decimalPiece(const std::string& piece)
{
    // Ten digits is the most a 32-bit value can take; longer text, and values above 4294967295
    // such as 4294967296, read 0.
    if (piece.empty() || piece.size() > 10) {
        return 0;
    }
    for (char c : piece) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    const unsigned long long value = std::strtoull(piece.c_str(), nullptr, 10);
    return value > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(value);
}

} // namespace

// Read command of each property slot, indexed like m_propertyValues; propertyIndex searches it.
const uint32_t UsbDev::kPropertyReadCommands[UsbDev::kPropertyValueCount] = {
    USB_GET_WHITE_BALANCE, USB_GET_BRIGHTNESS, USB_GET_CONTRAST,  USB_GET_SHARPNESS, USB_GET_SATURATION,
    USB_GET_ZOOM,          USB_GET_FOCUS,      USB_GET_EXPOSURE,  USB_GET_LOW_LIGHT, USB_GET_TILT,
    USB_GET_PAN,           USB_GET_ROLL,       USB_GET_MIC_VOLUME};

// Decimal VID and PID and the serial text joined by '#'; parseDevIdentity splits this form back.
std::string devIdentity(const tagUSB_DEVICE_INFO& info)
{
    return std::to_string(info.dwVID) + "#" + std::to_string(info.dwPID) + "#" + devText(info.szSerialNumber);
}

// Empty pieces are dropped, so '1##2#X' parses like '1#2#X'. Exactly three pieces are needed:
// '1234#5678#AB' gives vid 1234, pid 5678 and serial AB. A non-numeric vid or pid reads 0 and
// still returns true.
bool parseDevIdentity(const std::string& id, uint32_t& vid, uint32_t& pid, std::string& serial)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : id) {
        if (c == '#') {
            if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    if (pieces.size() != 3) {
        return false;
    }
    vid = decimalPiece(pieces[0]);
    pid = decimalPiece(pieces[1]);
    serial = pieces[2];
    return true;
}

// The constructor uses the full reset, so every field starts from the one place that sets it.
UsbDev::UsbDev(const tagUSB_DEVICE_INFO& info)
{
    resetAsNewLocked(info);
}

// Copies the device info and returns every table, handle and flag to empty: -1 for the login,
// handles and player port, no window, not retired. It takes no lock itself.
void UsbDev::resetAsNewLocked(const tagUSB_DEVICE_INFO& info)
{
    std::memcpy(&m_devInfo, &info, sizeof(m_devInfo));
    std::memset(&m_videoParam, 0, sizeof(m_videoParam));
    std::memset(&m_loginResult, 0, sizeof(m_loginResult));
    std::memset(m_videoCaps, 0, sizeof(m_videoCaps));
    std::memset(&m_propertyCaps, 0, sizeof(m_propertyCaps));
    std::memset(m_propertyValues, 0, sizeof(m_propertyValues));
    std::memset(&m_osdParam, 0, sizeof(m_osdParam));
    m_iVideoCapCount = 0;
    m_bPropertyCapsRead = false;
    m_privateCap = DevPrivateCap();
    m_windowIndex = WindowNone;
    m_iLoginId = -1;
    m_iStreamHandle = -1;
    m_iPreviewHandle = -1;
    m_iRecordHandle = -1;
    m_bPreviewing = false;
    m_bHasAudio = false;
    m_bHasAltSerial = false;
    std::memset(m_szAltSerial, 0, sizeof(m_szAltSerial));
    m_iPlayerPort = -1;
    m_bRetired = false;
}

bool sameVidPid(const tagUSB_DEVICE_INFO& a, const tagUSB_DEVICE_INFO& b)
{
    return a.dwPID == b.dwPID && a.dwVID == b.dwVID;
}

bool sameVidPidSerial(const tagUSB_DEVICE_INFO& a, const tagUSB_DEVICE_INFO& b)
{
    // strncmp is bounded by the array size, so a serial that fills the whole array without a
    // terminator is still compared within it.
    return sameVidPid(a, b) &&
           std::strncmp(a.szSerialNumber, b.szSerialNumber, sizeof(a.szSerialNumber)) == 0;
}

bool UsbDev::isSameVidPid(const tagUSB_DEVICE_INFO& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return sameVidPid(m_devInfo, info);
}

bool UsbDev::isSameVidPidSerial(const tagUSB_DEVICE_INFO& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return sameVidPidSerial(m_devInfo, info);
}

// Also compares the whole device-path array byte by byte, so devices with the same VID, PID and
// serial on different paths differ.
bool UsbDev::isSameDevice(const tagUSB_DEVICE_INFO& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return sameVidPidSerial(m_devInfo, info) &&
           std::memcmp(m_devInfo.szDevicePath, info.szDevicePath, sizeof(info.szDevicePath)) == 0;
}

// The first eight characters of the serial, or of the alternate serial when one is kept, are two
// four-digit hexadecimal groups; a text without '_' carries no field. It takes no lock itself.
void UsbDev::parsePrivateCapLocked(const std::string& serial)
{
    const std::string text = m_bHasAltSerial ? devText(m_szAltSerial) : serial;
    DevPrivateCap& cap = m_privateCap;
    if (text.find('_') == std::string::npos) {
        assignIfChanged(cap.bHasPrivateCap, false);
        return;
    }
    assignIfChanged(cap.bParsed, true);

    // Example: groups 'C000' and '0001' give bits 0xC0000001, which sets positions 0, 1 and 31.
    const uint32_t high = hexGroup(text.substr(0, 4)) & 0xFFFFu;
    // A text of four characters or fewer has no second group, so the low half is 0.
    const uint32_t low = text.size() > 4 ? hexGroup(text.substr(4, 4)) & 0xFFFFu : 0u;
    // Bit text: position 0 is the most significant bit of the first group.
    const uint32_t bits = (high << 16) | low;
    bool any = false;
    for (int position = 0; position < 32; ++position) {
        if (((bits >> (31 - position)) & 1u) == 0) {
            continue;
        }
        // Positions that map to no type are skipped, so bHasPrivateCap needs at least one set bit
        // that has a type.
        const int type = DevPrivateCap::typeOfBit(position);
        if (type == 0) {
            continue;
        }
        assignIfChanged(cap.bSupport[DevPrivateCap::flagIndex(type)], true);
        any = true;
    }
    assignIfChanged(cap.bHasPrivateCap, any);
}

// A command matches its slot's read command or the number right after it, so both map to one value
// slot; -1 when neither matches.
int UsbDev::propertyIndex(uint32_t command)
{
    for (int i = 0; i < kPropertyValueCount; ++i) {
        if (command == kPropertyReadCommands[i] || command == kPropertyReadCommands[i] + 1) {
            return i;
        }
    }
    return -1;
}

// Pointer into the record; it takes no lock itself and is null for a command with no slot.
tagUSB_VIDEO_PROPERTY* UsbDev::propertyValueLocked(uint32_t command)
{
    const int index = propertyIndex(command);
    return index >= 0 ? &m_propertyValues[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Readers: copies taken under the record lock.

tagUSB_DEVICE_INFO UsbDev::devInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devInfo;
}

std::string UsbDev::deviceName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_devInfo.szDeviceName);
}

std::string UsbDev::serialNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_devInfo.szSerialNumber);
}

std::string UsbDev::devicePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_devInfo.szDevicePath);
}

std::string UsbDev::identity() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devIdentity(m_devInfo);
}

std::string UsbDev::altSerial() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return devText(m_szAltSerial);
}

bool UsbDev::hasAltSerial() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bHasAltSerial;
}

UsbVideoParam UsbDev::videoParam() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_videoParam;
}

int UsbDev::videoCapCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iVideoCapCount;
}

bool UsbDev::propertyCapsRead() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bPropertyCapsRead;
}

UsbPropertyCap UsbDev::propertyCaps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_propertyCaps;
}

UsbOsdConfig UsbDev::osdParam() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_osdParam;
}

DevPrivateCap UsbDev::privateCap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_privateCap;
}

WindowIndex UsbDev::windowIndex() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windowIndex;
}

// A retired record reports login -1, so configuration calls made through it use -1 rather than the
// old login.
int32_t UsbDev::loginId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRetired ? -1 : m_iLoginId;
}

bool UsbDev::isRetired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRetired;
}

int32_t UsbDev::streamHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iStreamHandle;
}

int32_t UsbDev::previewHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iPreviewHandle;
}

int32_t UsbDev::recordHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iRecordHandle;
}

bool UsbDev::isPreviewing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bPreviewing;
}

bool UsbDev::hasAudio() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bHasAudio;
}

int32_t UsbDev::playerPort() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iPlayerPort;
}

UsbVideoCap UsbDev::videoCap(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An out-of-range index gives a zeroed entry instead of reading past the table.
    return index >= 0 && index < USB_VIDEO_CAP_COUNT ? m_videoCaps[index] : UsbVideoCap{};
}

tagUSB_PROPERTY UsbDev::propertyCap(int index) const
{
    // The count comes from the array size, so the bound follows the struct.
    constexpr int count = static_cast<int>(sizeof(m_propertyCaps.struProperty) / sizeof(tagUSB_PROPERTY));
    std::lock_guard<std::mutex> lock(m_mutex);
    return index >= 0 && index < count ? m_propertyCaps.struProperty[index] : tagUSB_PROPERTY{};
}

tagUSB_VIDEO_PROPERTY UsbDev::propertyValue(uint32_t command) const
{
    // The index comes from the static table only, so it is found before the lock is taken.
    const int index = propertyIndex(command);
    std::lock_guard<std::mutex> lock(m_mutex);
    return index >= 0 ? m_propertyValues[index] : tagUSB_VIDEO_PROPERTY{};
}

void UsbDev::setHasAudio(bool hasAudio)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHasAudio = hasAudio;
}

// Copies up to the field's size from text, with size as the caller's length. A line outside
// 0..USB_OSD_LINE_COUNT-1 or a null text changes nothing.
void UsbDev::setOsdLineText(int line, const char* text, size_t size)
{
    if (line < 0 || line >= USB_OSD_LINE_COUNT || !text) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    char* field = m_osdParam.struLine[line].szText;
    std::memcpy(field, text, std::min(size, sizeof(m_osdParam.struLine[line].szText)));
}

} // namespace camwise
