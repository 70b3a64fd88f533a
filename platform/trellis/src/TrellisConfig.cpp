// Device configuration: the command table, record lengths and the translation of records to the
// simulated devices.
#include <cstring>

#include "TrellisInternal.h"
#include "TrellisLog.h"
#include "keelson/BoundedText.h"
#include "v4l2/AlsaMicrophones.h"
#include "v4l2/V4l2Sdk.h"

using namespace trellis::detail;

namespace {

// Maps a simulated device status to the SDK error code that the calls below return through
// ErrorOf. Ok maps to USB_NOERROR, so the set paths can return ErrorOf of the device call
// directly. A value outside the listed cases falls back to USB_ERR_NOT_SUPPORT.
int ErrorOf(usbsim::Status status)
{
    switch (status) {
    case usbsim::Status::Ok:
        return USB_NOERROR;
    case usbsim::Status::Unplugged:
        return USB_ERR_DEVICE_OFFLINE;
    case usbsim::Status::NotSupported:
        return USB_ERR_NOT_SUPPORT;
    case usbsim::Status::BadValue:
        return USB_ERR_PARAMETER;
    case usbsim::Status::Order:
        return USB_ERR_ORDER;
    }
    return USB_ERR_NOT_SUPPORT;
}

// Property index of a get (3015 + 2k) or set (3016 + 2k) command; -1 for any other command. The
// private commands 3034, 3041 and 3042 sit in that range and are not properties.
int PropertyIndex(uint32_t command, bool set)
{
    // Get and set commands interleave, so each kind has its own base and steps by two. Worked
    // example: a get of 3019 gives (3019 - 3015) / 2 = 2. The command 3016 taken as a get has an
    // odd offset from 3015 and gives -1.
    const uint32_t first = set ? USB_SET_BRIGHTNESS : USB_GET_BRIGHTNESS;
    if (command < first || command >= first + 2 * USB_PROPERTY_COUNT || (command - first) % 2 != 0) {
        return -1;
    }
    if (command == USB_SET_PRIVATE_MODE || command == USB_GET_PRIVATE_VALUE ||
        command == USB_SET_PRIVATE_VALUE) {
        return -1;
    }
    return static_cast<int>((command - first) / 2);
}

// Record length of a command on a device kind; 0 when the device does not know the command.
uint32_t RecordLength(usbsim::DeviceKind kind, uint32_t command, bool set)
{
    // Microphones share their table with the sound-card path through MicrophoneRecordLength. Every
    // other kind that is not a camera, such as a speaker, knows no command, and ConfigDevice turns
    // the 0 into USB_ERR_NOT_SUPPORT.
    if (kind == usbsim::DeviceKind::Microphone) {
        return MicrophoneRecordLength(command, set);
    }
    if (kind != usbsim::DeviceKind::Camera) {
        return 0;
    }
    if (set) {
        switch (command) {
        case USB_SET_VIDEO_PARAM:
            return sizeof(UsbVideoParam);
        case USB_SET_STREAM_PARAM:
            return sizeof(UsbStreamParam);
        case USB_SET_ROTATE:
            return sizeof(UsbRotateParam);
        case USB_SET_PRIVATE_MODE:
        case USB_SET_PRIVATE_VALUE:
            return sizeof(UsbPrivateParam);
        case USB_SET_OSD:
            return sizeof(UsbOsdConfig);
        default:
            // A set command not listed above counts only when PropertyIndex accepts it. So
            // SetCamera's default branch is reached only with a property index of 0 or more.
            return PropertyIndex(command, true) >= 0 ? sizeof(tagUSB_VIDEO_PROPERTY) : 0;
        }
    }
    switch (command) {
    case USB_GET_VIDEO_CAP:
        // The capability read is a whole table of USB_VIDEO_CAP_COUNT entries. The caller's buffer
        // size must match that product exactly, not the size of one entry.
        return sizeof(UsbVideoCap) * USB_VIDEO_CAP_COUNT;
    case USB_GET_VIDEO_PARAM:
        return sizeof(UsbVideoParam);
    case USB_GET_ROTATE:
        return sizeof(UsbRotateParam);
    case USB_GET_PROPERTY_CAP:
        return sizeof(UsbPropertyCap);
    case USB_GET_PRIVATE_VALUE:
        return sizeof(UsbPrivateParam);
    default:
        // Likewise for reads: GetCamera's default branch only sees commands whose property index
        // is 0 or more.
        return PropertyIndex(command, false) >= 0 ? sizeof(tagUSB_VIDEO_PROPERTY) : 0;
    }
}

// Writes the answer to a read command into out, a zeroed record of RecordLength bytes, and puts a
// short journal text into detail. It returns an SDK error code. Only commands with a nonzero
// RecordLength for a camera reach it.
int GetCamera(usbsim::Camera& cam, uint32_t command, uint8_t* out, std::string& detail)
{
    switch (command) {
    case USB_GET_VIDEO_CAP: {
        auto* caps = reinterpret_cast<UsbVideoCap*>(out);
        const auto formats = cam.videoFormats();
        size_t n = 0;
        // Copies at most USB_VIDEO_CAP_COUNT formats. With fewer formats the remaining entries
        // stay zero from the scratch record. Example: 3 formats fill entries 0 to 2 and detail
        // reads "entries=3".
        for (; n < formats.size() && n < USB_VIDEO_CAP_COUNT; ++n) {
            const auto& f = formats[n];
            caps[n].byStreamType = static_cast<int8_t>(f.streamType);
            caps[n].dwWidth = f.width;
            caps[n].dwHeight = f.height;
            // Frame rates are capped per entry at USB_FRAME_RATE_COUNT. dwFrameRateNum holds the
            // number actually copied, not the number the format has.
            const size_t rates = std::min<size_t>(f.frameRates.size(), USB_FRAME_RATE_COUNT);
            caps[n].dwFrameRateNum = static_cast<int32_t>(rates);
            for (size_t r = 0; r < rates; ++r) {
                caps[n].llFrameRate[r] = f.frameRates[r];
            }
        }
        detail = "entries=" + std::to_string(n);
        return USB_NOERROR;
    }
    case USB_GET_VIDEO_PARAM: {
        auto* p = reinterpret_cast<UsbVideoParam*>(out);
        const usbsim::VideoMode m = cam.videoMode();
        p->dwStreamType = m.streamType;
        p->dwWidth = m.width;
        p->dwHeight = m.height;
        p->dwFrameRate = m.frameRate;
        return USB_NOERROR;
    }
    case USB_GET_ROTATE:
        reinterpret_cast<UsbRotateParam*>(out)->iRotate = cam.rotation();
        return USB_NOERROR;
    case USB_GET_PROPERTY_CAP: {
        auto* block = reinterpret_cast<UsbPropertyCap*>(out);
        const auto props = cam.properties();
        // Only as many slots as the camera reports properties are filled. The rest of the block
        // stays zero.
        for (int k = 0; k < USB_PROPERTY_COUNT && k < static_cast<int>(props.size()); ++k) {
            block->struProperty[k].lMin = props[k].min;
            block->struProperty[k].lMax = props[k].max;
            block->struProperty[k].lStep = props[k].step;
            block->struProperty[k].lDefault = props[k].def;
            block->struProperty[k].byMode = props[k].mode;
        }
        return USB_NOERROR;
    }
    case USB_GET_PRIVATE_VALUE: {
        int32_t value = 0;
        // A failing private read leaves out untouched and detail empty, and its status becomes the
        // returned error.
        const usbsim::Status s = cam.privateGetValue(value);
        if (s != usbsim::Status::Ok) {
            return ErrorOf(s);
        }
        reinterpret_cast<UsbPrivateParam*>(out)->lValue = value;
        detail = "value=" + std::to_string(value);
        return USB_NOERROR;
    }
    default: {
        int32_t value = 0;
        uint8_t mode = 0;
        // This relies on RecordLength: the command passed the property test, so the index is not
        // -1.
        const usbsim::Status s = cam.getProperty(PropertyIndex(command, false), value, mode);
        if (s != usbsim::Status::Ok) {
            return ErrorOf(s);
        }
        auto* p = reinterpret_cast<tagUSB_VIDEO_PROPERTY*>(out);
        p->lValue = value;
        p->byMode = mode;
        detail = "value=" + std::to_string(value) + " mode=" + std::to_string(mode);
        return USB_NOERROR;
    }
    }
}

// Read side for a simulated microphone. The only commands reaching it are the three gets
// MicrophoneRecordLength accepts: the format table, the current format and, in the last branch,
// the volume.
int GetMicrophone(usbsim::Microphone& mic, uint32_t command, uint8_t* out, std::string& detail)
{
    auto fill = [](UsbAudioParam& p, const usbsim::AudioFormat& f) {
        p.wFormatTag = 1;
        p.nChannels = f.channels;
        p.nSamplesPerSec = f.sampleRate;
        // The derived fields follow from channel count and sample width. For example, 2 channels
        // of 16 bits give a block align of 4 bytes, and at 48000 samples per second an average of
        // 192000 bytes per second.
        p.nBlockAlign = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
        p.nAvgBytesPerSec = f.sampleRate * p.nBlockAlign;
        p.wBitsPerSample = f.bitsPerSample;
    };
    if (command == USB_GET_AUDIO_CAP) {
        auto* table = reinterpret_cast<UsbAudioParam*>(out);
        const auto formats = mic.audioFormats();
        size_t n = 0;
        for (; n < formats.size() && n < USB_AUDIO_CAP_COUNT; ++n) {
            fill(table[n], formats[n]);
        }
        detail = "entries=" + std::to_string(n);
        return USB_NOERROR;
    }
    if (command == USB_GET_AUDIO_PARAM) {
        fill(*reinterpret_cast<UsbAudioParam*>(out), mic.audioFormat());
        return USB_NOERROR;
    }
    // Any other command reaching this point is the volume read, answered in the property record
    // layout.
    int32_t volume = 0;
    const usbsim::Status s = mic.getVolume(volume);
    if (s != usbsim::Status::Ok) {
        return ErrorOf(s);
    }
    auto* p = reinterpret_cast<tagUSB_VIDEO_PROPERTY*>(out);
    p->lValue = volume;
    p->byMode = 2;
    detail = "value=" + std::to_string(volume);
    return USB_NOERROR;
}

// Write side for a camera. Each record is copied out of the caller's bytes with memcpy, so the
// input buffer needs no particular alignment, and is then turned into the simulated camera's type.
// Detail is built before the device call, so the journal shows the request even when the device
// refuses it.
int SetCamera(usbsim::Camera& cam, uint32_t command, const uint8_t* in, std::string& detail)
{
    switch (command) {
    case USB_SET_VIDEO_PARAM: {
        UsbVideoParam p;
        std::memcpy(&p, in, sizeof(p));
        usbsim::VideoMode m;
        m.streamType = p.dwStreamType;
        m.width = p.dwWidth;
        m.height = p.dwHeight;
        m.frameRate = p.dwFrameRate;
        detail = "type=" + std::to_string(m.streamType) + " " + std::to_string(m.width) + "x" +
                 std::to_string(m.height) + "@" + std::to_string(m.frameRate);
        return ErrorOf(cam.setVideoMode(m));
    }
    case USB_SET_STREAM_PARAM: {
        UsbStreamParam p;
        std::memcpy(&p, in, sizeof(p));
        detail = "type=" + std::to_string(p.dwStreamType);
        return ErrorOf(cam.setStreamType(p.dwStreamType));
    }
    case USB_SET_ROTATE: {
        UsbRotateParam p;
        std::memcpy(&p, in, sizeof(p));
        detail = "rotate=" + std::to_string(p.iRotate);
        return ErrorOf(cam.setRotation(p.iRotate));
    }
    case USB_SET_PRIVATE_MODE: {
        UsbPrivateParam p;
        std::memcpy(&p, in, sizeof(p));
        detail = "mode=" + std::to_string(p.lValue);
        return ErrorOf(cam.privateSetMode(p.lValue));
    }
    case USB_SET_PRIVATE_VALUE: {
        UsbPrivateParam p;
        std::memcpy(&p, in, sizeof(p));
        detail = "value=" + std::to_string(p.lValue);
        return ErrorOf(cam.privateSetValue(p.lValue));
    }
    case USB_SET_OSD: {
        auto cfg = std::make_unique<UsbOsdConfig>();
        std::memcpy(cfg.get(), in, sizeof(UsbOsdConfig));
        usbsim::OsdState osd;
        osd.enable = cfg->byEnable != 0;
        osd.planeWidth = static_cast<int32_t>(cfg->dwPlaneWidth);
        osd.planeHeight = static_cast<int32_t>(cfg->dwPlaneHeight);
        detail = "enable=" + std::to_string(cfg->byEnable);
        // Every struLine entry becomes an OSD line, including entries with empty text. Each text
        // is read with keelson::readBounded and appended to detail as [x,y "text"].
        for (const UsbOsdLine& line : cfg->struLine) {
            usbsim::OsdLine l;
            l.x = line.x;
            l.y = line.y;
            l.text = keelson::readBounded(line.szText);
            detail += " [" + std::to_string(l.x) + "," + std::to_string(l.y) + " \"" + l.text + "\"]";
            osd.lines.push_back(l);
        }
        return ErrorOf(cam.setOsd(osd));
    }
    default: {
        tagUSB_VIDEO_PROPERTY p;
        std::memcpy(&p, in, sizeof(p));
        detail = "value=" + std::to_string(p.lValue) + " mode=" + std::to_string(p.byMode);
        return ErrorOf(cam.setProperty(PropertyIndex(command, true), p.lValue, p.byMode));
    }
    }
}

// Write side for a microphone. Only USB_SET_AUDIO_PARAM and USB_SET_MIC_VOLUME get here, so
// anything that is not the format is the volume, sent in a property record whose mode is ignored.
int SetMicrophone(usbsim::Microphone& mic, uint32_t command, const uint8_t* in, std::string& detail)
{
    if (command == USB_SET_AUDIO_PARAM) {
        UsbAudioParam p;
        std::memcpy(&p, in, sizeof(p));
        // Only channels, sample rate and sample width are taken from the record. Block align, byte
        // rate and format tag are not read.
        usbsim::AudioFormat f;
        f.channels = p.nChannels;
        f.sampleRate = p.nSamplesPerSec;
        f.bitsPerSample = p.wBitsPerSample;
        detail = "channels=" + std::to_string(f.channels) + " rate=" + std::to_string(f.sampleRate) +
                 " bits=" + std::to_string(f.bitsPerSample);
        return ErrorOf(mic.setAudioFormat(f));
    }
    tagUSB_VIDEO_PROPERTY p;
    std::memcpy(&p, in, sizeof(p));
    detail = "value=" + std::to_string(p.lValue);
    return ErrorOf(mic.setVolume(p.lValue));
}

// The device of a login that knows the command; null with *error set otherwise.
std::shared_ptr<usbsim::Device> ConfigDevice(int loginId, uint32_t command, bool set, uint32_t* length,
                                             int* error)
{
    // DeviceOfLogin has already set the error: an unknown login or a device that is offline.
    std::shared_ptr<usbsim::Device> device = DeviceOfLogin(loginId, error);
    if (!device) {
        return nullptr;
    }
    *length = RecordLength(device->kind(), command, set);
    // A known login whose device kind lacks the command is refused as unsupported before any
    // caller buffer is looked at.
    if (*length == 0) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    return device;
}

// Journal text for a size mismatch, for example "length=16 expected=20".
std::string LengthDetail(uint32_t given, uint32_t expected)
{
    return "length=" + std::to_string(given) + " expected=" + std::to_string(expected);
}

// Hands the record to the camera or microphone behind the login.
template <typename OnCamera, typename OnMicrophone>
int Dispatch(const std::shared_ptr<usbsim::Device>& device, OnCamera onCamera, OnMicrophone onMicrophone)
{
    // The camera is tested first. A device that is neither kind gives USB_ERR_NOT_SUPPORT,
    // although ConfigDevice has already refused such kinds through a zero record length.
    if (auto cam = std::dynamic_pointer_cast<usbsim::Camera>(device)) {
        return onCamera(*cam);
    }
    if (auto mic = std::dynamic_pointer_cast<usbsim::Microphone>(device)) {
        return onMicrophone(*mic);
    }
    return USB_ERR_NOT_SUPPORT;
}

} // namespace

// A get of the audio capability is a whole table of USB_AUDIO_CAP_COUNT format records. Any other
// command gives 0, which ConfigDevice reports as unsupported.
uint32_t trellis::detail::MicrophoneRecordLength(uint32_t command, bool set)
{
    if (set) {
        return command == USB_SET_AUDIO_PARAM  ? sizeof(UsbAudioParam)
               : command == USB_SET_MIC_VOLUME ? sizeof(tagUSB_VIDEO_PROPERTY)
                                               : 0;
    }
    return command == USB_GET_AUDIO_CAP     ? sizeof(UsbAudioParam) * USB_AUDIO_CAP_COUNT
           : command == USB_GET_AUDIO_PARAM ? sizeof(UsbAudioParam)
           : command == USB_GET_MIC_VOLUME  ? sizeof(tagUSB_VIDEO_PROPERTY)
                                            : 0;
}

extern "C" {

// Reads one configuration record. A refused call returns 0 with the last error already set. While
// the V4L2 back end is active it takes the whole call, with microphone logins handled separately.
// Otherwise the checks run in order: login, command known to the device, output buffer present,
// exact size. It returns 1 on success and 0 on failure.
int USB_GetDeviceConfig(int lUserID, uint32_t dwCommand, UsbConfigInputInfo* pInput,
                        UsbConfigOutputInfo* pOutput)
{
    (void)pInput; // a read carries nothing in
    Call call("USB_GetDeviceConfig", lUserID, static_cast<int>(dwCommand));
    if (call.refused()) {
        return 0;
    }
    if (trellis::v4l2::Active()) {
        if (trellis::v4l2::IsMicrophoneLogin(lUserID)) {
            return trellis::v4l2::MicrophoneGetConfig(call, lUserID, dwCommand, pOutput);
        }
        return trellis::v4l2::SdkGetConfig(call, lUserID, dwCommand, pOutput);
    }
    int error = USB_NOERROR;
    uint32_t length = 0;
    const std::shared_ptr<usbsim::Device> device = ConfigDevice(lUserID, dwCommand, false, &length, &error);
    if (!device) {
        return call.fail(error, 0);
    }
    if (!pOutput || !pOutput->lpOutBuffer) {
        return call.fail(USB_ERR_PARAMETER, 0);
    }
    // The size must equal RecordLength exactly, so a larger buffer is refused too.
    if (pOutput->dwOutBufferSize != length) {
        return call.fail(USB_ERR_BUF_SIZE, 0,
                         KEELSON_JOURNAL_TEXT(LengthDetail(pOutput->dwOutBufferSize, length)));
    }
    // Answer into a scratch record so that a refused read leaves the caller's buffer as it was.
    std::vector<uint8_t> record(length, 0);
    std::string detail;
    error = Dispatch(
        device, [&](usbsim::Camera& cam) { return GetCamera(cam, dwCommand, record.data(), detail); },
        [&](usbsim::Microphone& mic) { return GetMicrophone(mic, dwCommand, record.data(), detail); });
    // The device may be unplugged during the read. A read that succeeded against an unplugged
    // device still counts as offline, and the caller's buffer is not written.
    if (error == USB_NOERROR && !device->plugged()) {
        error = USB_ERR_DEVICE_OFFLINE;
    }
    if (error != USB_NOERROR) {
        return call.fail(error, 0, KEELSON_JOURNAL_TEXT(detail));
    }
    std::memcpy(pOutput->lpOutBuffer, record.data(), length);
    return call.ok(1, KEELSON_JOURNAL_TEXT(detail));
}

// Same order of checks as the read, on the input side. A null pInput, or a nonzero size with a
// null buffer, is a parameter error. A zero size with a null buffer passes that test and then
// fails the size check with USB_ERR_BUF_SIZE, since no known command has length 0.
int USB_SetDeviceConfig(int lUserID, uint32_t dwCommand, UsbConfigInputInfo* pInput,
                        UsbConfigOutputInfo* pOutput)
{
    (void)pOutput; // a write brings nothing back
    Call call("USB_SetDeviceConfig", lUserID, static_cast<int>(dwCommand));
    if (call.refused()) {
        return 0;
    }
    if (trellis::v4l2::Active()) {
        if (trellis::v4l2::IsMicrophoneLogin(lUserID)) {
            return trellis::v4l2::MicrophoneSetConfig(call, lUserID, dwCommand, pInput);
        }
        return trellis::v4l2::SdkSetConfig(call, lUserID, dwCommand, pInput);
    }
    int error = USB_NOERROR;
    uint32_t length = 0;
    const std::shared_ptr<usbsim::Device> device = ConfigDevice(lUserID, dwCommand, true, &length, &error);
    if (!device) {
        return call.fail(error, 0);
    }
    if (!pInput || (pInput->dwInBufferSize != 0 && !pInput->lpInBuffer)) {
        return call.fail(USB_ERR_PARAMETER, 0);
    }
    if (pInput->dwInBufferSize != length) {
        return call.fail(USB_ERR_BUF_SIZE, 0,
                         KEELSON_JOURNAL_TEXT(LengthDetail(pInput->dwInBufferSize, length)));
    }
    const auto* in = static_cast<const uint8_t*>(pInput->lpInBuffer);
    std::string detail;
    error = Dispatch(
        device, [&](usbsim::Camera& cam) { return SetCamera(cam, dwCommand, in, detail); },
        [&](usbsim::Microphone& mic) { return SetMicrophone(mic, dwCommand, in, detail); });
    // Unlike the read, there is no plugged check after the device call. A successful set is
    // written to the SDK log at level 4 before the journal entry.
    if (error != USB_NOERROR) {
        return call.fail(error, 0, KEELSON_JOURNAL_TEXT(detail));
    }
    SdkLog(4, "set " + std::to_string(dwCommand) + " " + detail);
    return call.ok(1, KEELSON_JOURNAL_TEXT(detail));
}

} // extern "C"
