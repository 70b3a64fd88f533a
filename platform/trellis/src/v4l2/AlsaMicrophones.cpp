// Enumeration, login and configuration of the machine's USB microphones over ALSA.
#include "v4l2/AlsaMicrophones.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "TrellisInternal.h"
#include "TrellisLog.h"
#include "alsaio/AlsaPcm.h"
#include "alsaio/SoundWatch.h"
#include "keelson/BoundedText.h"
#include "usbsim/DeviceWorld.h"
#include "v4l2/AlsaStream.h"
#include "v4l2/V4l2Devices.h"

namespace trellis {
namespace v4l2 {

namespace {

using detail::Call;
using detail::SdkLog;

// One logged-in microphone. It is held by shared_ptr, so a call that fetched it keeps it alive
// even if UseMicrophoneAccess clears the map.
struct MicLogin
{
    alsaio::Card card;                      // as it was logged in; its number may change when replugged
    std::mutex mutex;                       // guards everything below
    std::vector<alsaio::PcmFormat> formats; // the card's own, read once (3002)
    alsaio::PcmFormat format;               // set by 3006; the first of the card's own until then
};

// Process-wide registry of microphone indices and logins; every field is guarded by its mutex.
struct Microphones
{
    std::mutex mutex;
    // Set through UseMicrophoneAccess; when non-null it replaces the system's ALSA access in any
    // device world.
    alsaio::Access* scripted = nullptr;
    std::map<std::string, uint32_t> indexOfCard; // identity -> dwIndex
    // Indices and login ids only rise; only UseMicrophoneAccess resets them.
    uint32_t nextIndex = kMicrophoneIndexBase;
    std::map<int, std::shared_ptr<MicLogin>> logins;
    int nextLogin = kMicrophoneLoginBase;
};

Microphones& TheMicrophones()
{
    // A function-local static, initialised on first use and thread-safely under C++11.
    static Microphones microphones;
    return microphones;
}

alsaio::Access* AccessOf(Microphones& m)
{
    {
        // The lock ends before ChosenDeviceWorld is called.
        std::lock_guard<std::mutex> lock(m.mutex);
        if (m.scripted) {
            return m.scripted;
        }
    }
    // Outside the Real device world, and with nothing scripted, there is no access and so no
    // microphones.
    return usbsim::ChosenDeviceWorld() == usbsim::DeviceWorld::Real ? &alsaio::System() : nullptr;
}

// Two listings of one card: the same USB function on the same port (the card number may change).
std::string CardIdentity(const alsaio::Card& c)
{
    // The card number is left out, so a card replugged under a new number keeps its identity: vid
    // 1, pid 2, serial "S" and interface "Mic" give "1:2:S:Mic".
    return std::to_string(c.usb.vid) + ':' + std::to_string(c.usb.pid) + ':' + c.usb.serial + ':' +
           c.usb.interfaceName;
}

// The USB cards with a capture device, with their indices; an index stays while its card stays.
std::vector<std::pair<uint32_t, alsaio::Card>> PresentMicrophones(alsaio::Access** accessOut = nullptr)
{
    Microphones& m = TheMicrophones();
    alsaio::Access* access = AccessOf(m);
    if (accessOut) {
        *accessOut = access;
    }
    std::vector<std::pair<uint32_t, alsaio::Card>> out;
    if (!access) {
        return out;
    }
    // Cards are listed outside the registry lock; the lock is taken only to assign indices.
    const std::vector<alsaio::Card> cards = access->cards();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (const alsaio::Card& c : cards) {
        // Skips cards without a capture device, with a zero vid, or without an interface name.
        if (!c.capture || c.usb.vid == 0 || c.usb.interfaceName.empty()) {
            continue;
        }
        // operator[] creates a missing identity with index 0, which the next check reads as
        // unassigned.
        uint32_t& index = m.indexOfCard[CardIdentity(c)];
        if (index == 0) {
            index = m.nextIndex++;
        }
        // The output follows the order of access->cards().
        out.emplace_back(index, c);
    }
    return out;
}

std::shared_ptr<MicLogin> MicLoginOf(int loginId)
{
    Microphones& m = TheMicrophones();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The shared_ptr is copied out, so the login outlives the lock.
    auto it = m.logins.find(loginId);
    return it == m.logins.end() ? nullptr : it->second;
}

// The login's card as it is listed now; false while it is unplugged.
bool PresentCard(const MicLogin& login, alsaio::Card* card, alsaio::Access** access)
{
    // Lists every card again on each call; the card returned carries its current number.
    for (auto& entry : PresentMicrophones(access)) {
        if (CardIdentity(entry.second) == CardIdentity(login.card)) {
            *card = std::move(entry.second);
            return true;
        }
    }
    return false;
}

int MicSdkError(int result)
{
    // result is a negative errno; codes not listed map to not supported.
    switch (-result) {
    case ENODEV:
    case ENOENT:
    case ENXIO:
        return USB_ERR_DEVICE_OFFLINE;
    case EBUSY:
    case ENOMEM:
        return USB_ERR_ALLOC;
    case EINVAL:
    case ERANGE:
        return USB_ERR_PARAMETER;
    default:
        return USB_ERR_NOT_SUPPORT;
    }
}

void FillAudioParam(UsbAudioParam& p, const alsaio::PcmFormat& f)
{
    // Always 16-bit PCM, wFormatTag 1. For 2 channels at 48000 Hz: nBlockAlign 4, nAvgBytesPerSec
    // 192000.
    std::memset(&p, 0, sizeof p);
    p.wFormatTag = 1;
    p.nChannels = static_cast<uint16_t>(f.channels);
    p.nSamplesPerSec = f.rate;
    p.nBlockAlign = static_cast<uint16_t>(f.channels * sizeof(int16_t));
    p.nAvgBytesPerSec = f.rate * p.nBlockAlign;
    p.wBitsPerSample = 16;
}

// The card's own formats, read from the device on first use. Called with the login's mutex held.
int FormatsLocked(MicLogin& login, alsaio::Access& access, const alsaio::Card& card)
{
    // The formats are read once per login and reused afterwards, even if the card is replugged.
    if (!login.formats.empty()) {
        return 0;
    }
    std::vector<alsaio::PcmFormat> formats;
    const int r = alsaio::CaptureFormats(access, alsaio::CaptureDevice(card), formats);
    if (r < 0) {
        return r;
    }
    if (formats.empty()) {
        return -EINVAL; // no 16-bit capture at all
    }
    // Truncated to USB_AUDIO_CAP_COUNT entries, the size of the table that the audio-cap record
    // fills.
    formats.resize(std::min<size_t>(formats.size(), USB_AUDIO_CAP_COUNT));
    login.formats = formats;
    // A format with 0 channels counts as unset, so the first listed format becomes the default
    // without overriding one set by 3006.
    if (login.format.channels == 0) {
        login.format = formats.front();
    }
    return 0;
}

} // namespace

int MicrophoneCount()
{
    return static_cast<int>(PresentMicrophones().size());
}

int FillMicrophones(tagUSB_DEVICE_INFO* records, int count)
{
    const auto mics = PresentMicrophones();
    int n = 0;
    // Fills at most count records and returns how many were filled, in PresentMicrophones order.
    for (; n < count && n < static_cast<int>(mics.size()); ++n) {
        const alsaio::Card& c = mics[size_t(n)].second;
        tagUSB_DEVICE_INFO& info = records[n];
        // Zeroed first, so text fields end in zero bytes past their copied text.
        std::memset(&info, 0, sizeof info);
        info.dwSize = sizeof info;
        info.dwIndex = mics[size_t(n)].first;
        info.dwVID = c.usb.vid;
        info.dwPID = c.usb.pid;
        keelson::copyBounded(info.szManufacturer, c.usb.manufacturer);
        keelson::copyBounded(info.szDeviceName, c.name);
        keelson::copyBounded(info.szSerialNumber, c.usb.serial);
        info.byChannel = 1;
        keelson::copyBounded(info.szDevicePath, alsaio::MicrophonePath(c.usb));
        info.byDeviceType = USB_DEVICE_TYPE_MICROPHONE;
        info.dwBCD = c.usb.bcd;
        keelson::copyBounded(info.szParentId, UsbDeviceInstanceId(c.usb.vid, c.usb.pid, c.usb.device));
    }
    return n;
}

bool IsMicrophoneIndex(uint32_t index)
{
    // Microphone indices lie between kMicrophoneIndexBase and kMicrophoneLoginBase.
    return index >= kMicrophoneIndexBase && index < uint32_t(kMicrophoneLoginBase);
}

bool IsMicrophoneLogin(int loginId)
{
    return loginId >= kMicrophoneLoginBase;
}

int MicrophoneLogin(Call& call, const UsbLoginRequest& request, UsbLoginResult* result)
{
    const std::string serial = keelson::readBounded(request.szSerialNumber);
    const std::string what = "index=" + std::to_string(request.dwDevIndex) +
                             " vid=" + std::to_string(request.dwVID) +
                             " pid=" + std::to_string(request.dwPID) + " serial=" + serial;
    const auto mics = PresentMicrophones();
    const auto it = std::find_if(mics.begin(), mics.end(),
                                 [&](const auto& entry) { return entry.first == request.dwDevIndex; });
    // The index must name a present microphone, and vid, pid and serial must all agree with it.
    if (it == mics.end() || it->second.usb.vid != request.dwVID || it->second.usb.pid != request.dwPID ||
        it->second.usb.serial.substr(0, sizeof(request.szSerialNumber) - 1) != serial) {
        return call.fail(USB_ERR_DEVICE_NOT_FOUND, -1, KEELSON_JOURNAL_TEXT(what));
    }
    // Each login makes a new entry, so one microphone can be logged in more than once under
    // separate ids.
    auto login = std::make_shared<MicLogin>();
    login->card = it->second;
    Microphones& m = TheMicrophones();
    int id;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        id = m.nextLogin++;
        m.logins[id] = login;
    }
    // dwSize is kept across the memset; every other field is zeroed and refilled.
    const uint32_t size = result->dwSize;
    std::memset(result, 0, sizeof(*result));
    result->dwSize = size;
    result->byDeviceType = USB_DEVICE_TYPE_MICROPHONE;
    result->byChannel = 1;
    keelson::copyBounded(result->szDeviceName, login->card.name);
    result->dwBCD = login->card.usb.bcd;
    SdkLog(3, "login " + std::to_string(id) + ": " + what + " on card " + login->card.id);
    return call.ok(id, KEELSON_JOURNAL_TEXT(what));
}

int MicrophoneGetConfig(Call& call, int loginId, uint32_t command, UsbConfigOutputInfo* output)
{
    const std::shared_ptr<MicLogin> login = MicLoginOf(loginId);
    if (!login) {
        return call.fail(USB_ERR_USER_NOT_EXIST, 0);
    }
    // A length of 0 means the command is not a microphone read.
    const uint32_t length = detail::MicrophoneRecordLength(command, false);
    if (length == 0) {
        return call.fail(USB_ERR_NOT_SUPPORT, 0);
    }
    if (!output || !output->lpOutBuffer) {
        return call.fail(USB_ERR_PARAMETER, 0);
    }
    // The buffer must be exactly the record's size, neither larger nor smaller.
    if (output->dwOutBufferSize != length) {
        return call.fail(USB_ERR_BUF_SIZE, 0,
                         KEELSON_JOURNAL_TEXT("length=" + std::to_string(output->dwOutBufferSize) +
                                              " expected=" + std::to_string(length)));
    }
    alsaio::Card card;
    alsaio::Access* access = nullptr;
    if (!PresentCard(*login, &card, &access)) {
        return call.fail(USB_ERR_DEVICE_OFFLINE, 0);
    }
    // A scratch record, so that a refused read leaves the caller's buffer as it was.
    std::vector<uint8_t> record(length, 0);
    std::string detail;
    int r = 0;
    if (command == USB_GET_MIC_VOLUME) {
        alsaio::VolumeRange range;
        long raw = 0;
        // The range is read before the value, and -ENOENT from either call means the card has no
        // capture volume control.
        r = access->volumeRange(card.index, true, range);
        if (r == 0) {
            r = access->getVolume(card.index, true, raw);
        }
        if (r == -ENOENT) {
            return call.fail(USB_ERR_NOT_SUPPORT, 0,
                             KEELSON_JOURNAL_TEXT("no capture volume on card " + card.id));
        }
        auto* p = reinterpret_cast<tagUSB_VIDEO_PROPERTY*>(record.data());
        // The raw value is reported as a percentage of the card's range.
        p->lValue = alsaio::PercentFromRaw(raw, range);
        p->byMode = 2;
        detail = "value=" + std::to_string(p->lValue);
    } else {
        // Both remaining commands need the cached formats; the login's mutex guards them and the
        // chosen format.
        std::lock_guard<std::mutex> lock(login->mutex);
        r = FormatsLocked(*login, *access, card);
        if (r == 0 && command == USB_GET_AUDIO_CAP) {
            // At most USB_AUDIO_CAP_COUNT entries are written, as FormatsLocked truncates; any
            // remaining entries stay zero.
            auto* table = reinterpret_cast<UsbAudioParam*>(record.data());
            for (size_t i = 0; i < login->formats.size(); ++i) {
                FillAudioParam(table[i], login->formats[i]);
            }
            detail = "entries=" + std::to_string(login->formats.size());
        } else if (r == 0) {
            // Any other read reports the format currently chosen for this login.
            FillAudioParam(*reinterpret_cast<UsbAudioParam*>(record.data()), login->format);
        }
    }
    // On failure the caller's buffer is left untouched, since only the scratch record was written.
    if (r < 0) {
        return call.fail(MicSdkError(r), 0, KEELSON_JOURNAL_TEXT(detail + " " + std::strerror(-r)));
    }
    std::memcpy(output->lpOutBuffer, record.data(), length);
    return call.ok(1, KEELSON_JOURNAL_TEXT(detail));
}

int MicrophoneSetConfig(Call& call, int loginId, uint32_t command, const UsbConfigInputInfo* input)
{
    const std::shared_ptr<MicLogin> login = MicLoginOf(loginId);
    if (!login) {
        return call.fail(USB_ERR_USER_NOT_EXIST, 0);
    }
    const uint32_t length = detail::MicrophoneRecordLength(command, true);
    if (length == 0) {
        return call.fail(USB_ERR_NOT_SUPPORT, 0);
    }
    if (!input || !input->lpInBuffer) {
        return call.fail(USB_ERR_PARAMETER, 0);
    }
    if (input->dwInBufferSize != length) {
        return call.fail(USB_ERR_BUF_SIZE, 0,
                         KEELSON_JOURNAL_TEXT("length=" + std::to_string(input->dwInBufferSize) +
                                              " expected=" + std::to_string(length)));
    }
    alsaio::Card card;
    alsaio::Access* access = nullptr;
    if (!PresentCard(*login, &card, &access)) {
        return call.fail(USB_ERR_DEVICE_OFFLINE, 0);
    }
    const auto* in = static_cast<const uint8_t*>(input->lpInBuffer);
    std::string detail;
    int r = 0;
    if (command == USB_SET_MIC_VOLUME) {
        tagUSB_VIDEO_PROPERTY p;
        // Copied out of the caller's bytes rather than cast, so their alignment does not matter.
        std::memcpy(&p, in, sizeof p);
        detail = "value=" + std::to_string(p.lValue);
        // The volume is a percentage, from 0 to 100.
        if (p.lValue < 0 || p.lValue > 100) {
            return call.fail(USB_ERR_PARAMETER, 0, KEELSON_JOURNAL_TEXT(detail));
        }
        alsaio::VolumeRange range;
        r = access->volumeRange(card.index, true, range);
        if (r == -ENOENT) {
            return call.fail(USB_ERR_NOT_SUPPORT, 0,
                             KEELSON_JOURNAL_TEXT("no capture volume on card " + card.id));
        }
        if (r == 0) {
            r = access->setVolume(card.index, true, alsaio::RawFromPercent(p.lValue, range));
        }
    } else {
        UsbAudioParam p;
        std::memcpy(&p, in, sizeof p);
        // A request is accepted only at 16 bits and with a channel count and rate that exactly
        // match an entry of the card's table.
        const alsaio::PcmFormat wanted{p.nChannels, p.nSamplesPerSec};
        detail = "channels=" + std::to_string(p.nChannels) + " rate=" + std::to_string(p.nSamplesPerSec) +
                 " bits=" + std::to_string(p.wBitsPerSample);
        std::lock_guard<std::mutex> lock(login->mutex);
        r = FormatsLocked(*login, *access, card);
        if (r == 0) {
            // Only a format of the card's own table, as 3002 lists it.
            if (p.wBitsPerSample != 16 ||
                std::find(login->formats.begin(), login->formats.end(), wanted) == login->formats.end()) {
                return call.fail(USB_ERR_NOT_SUPPORT, 0, KEELSON_JOURNAL_TEXT(detail));
            }
            // Only streams started afterwards use it, since StartMicrophoneStream copies the
            // format when it starts.
            login->format = wanted;
        }
    }
    if (r < 0) {
        return call.fail(MicSdkError(r), 0, KEELSON_JOURNAL_TEXT(detail + " " + std::strerror(-r)));
    }
    SdkLog(4, "set " + std::to_string(command) + " " + detail);
    return call.ok(1, KEELSON_JOURNAL_TEXT(detail));
}

std::shared_ptr<channels::Channel> StartMicrophoneStream(int loginId, UsbStreamDataCallBack callback,
                                                         void* user, int* error)
{
    const std::shared_ptr<MicLogin> login = MicLoginOf(loginId);
    if (!login) {
        *error = USB_ERR_USER_NOT_EXIST;
        return nullptr;
    }
    alsaio::Card card;
    alsaio::Access* access = nullptr;
    if (!PresentCard(*login, &card, &access)) {
        *error = USB_ERR_DEVICE_OFFLINE;
        return nullptr;
    }
    alsaio::PcmFormat format;
    {
        std::lock_guard<std::mutex> lock(login->mutex);
        // Also makes sure a default format exists before the stream starts.
        const int r = FormatsLocked(*login, *access, card);
        if (r < 0) {
            *error = MicSdkError(r);
            return nullptr;
        }
        // Copied under the lock, so a later set does not change this stream.
        format = login->format;
    }
    int r = 0;
    auto channel = StartAlsaStream(loginId, *access, alsaio::CaptureDevice(card), format, callback, user, &r);
    if (!channel) {
        *error = MicSdkError(r);
        // r is negative on failure, hence strerror(-r).
        SdkLog(1, "microphone on card " + card.id + " does not capture: " + std::strerror(-r));
    }
    return channel;
}

void UseMicrophoneAccess(alsaio::Access* access)
{
    Microphones& m = TheMicrophones();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Swapping the access resets the whole registry: indices and login ids restart from their
    // bases, and existing logins are dropped, although calls already holding one keep it.
    m.scripted = access;
    m.indexOfCard.clear();
    m.nextIndex = kMicrophoneIndexBase;
    m.logins.clear();
    m.nextLogin = kMicrophoneLoginBase;
}

} // namespace v4l2
} // namespace trellis
