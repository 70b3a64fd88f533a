// The exported channel functions of the SDK.
#include "Channels.h"

#include <cstring>
#include <sstream>

#include "keelson/Log.h"
#include "usbsim/CameraPicture.h"
#include "v4l2/AlsaMicrophones.h"
#include "v4l2/V4l2Sdk.h"

using namespace trellis;
using namespace trellis::channels;

namespace {

// A camera of the V4L2 back end: its channels share the login's capture.
bool isV4l2Camera(int loginId)
{
    // A login counts as a V4L2 camera only while the V4L2 back end is active and the login has a
    // source in it.
    return v4l2::Active() && v4l2::SourceOfLogin(loginId);
}

// Resolves a login to its device and casts it to T. An unknown login leaves DeviceOfLogin's error
// in *error, and a device of another kind sets USB_ERR_NOT_SUPPORT. The result is null in both
// cases.
template <typename T> std::shared_ptr<T> deviceAs(int loginId, int* error)
{
    std::shared_ptr<usbsim::Device> device = detail::DeviceOfLogin(loginId, error);
    if (!device) {
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<T>(device);
    if (!typed) {
        *error = USB_ERR_NOT_SUPPORT;
    }
    return typed;
}

// The channel is registered before its thread starts, so ChannelManager::add has set its handle
// before any frame is produced. The handle is also the call's result.
int startChannel(detail::Call& call, const std::shared_ptr<Channel>& channel, const std::string& detail)
{
    const int handle = ChannelManager::Instance().add(channel);
    channel->run();
    call.setHandle(handle);
    return call.ok(handle, KEELSON_JOURNAL_TEXT(detail));
}

// Copies a snapshot into the caller's buffer.
int deliverPicture(detail::Call& call, UsbCaptureParam* pParam, const std::vector<uint8_t>& jpeg,
                   const std::string& d)
{
    // A picture larger than the caller's buffer fails with USB_ERR_BUF_SIZE and copies nothing, so
    // dwPicLength keeps the 0 that USB_Capture set.
    if (jpeg.size() > pParam->dwBufferSize) {
        return call.fail(USB_ERR_BUF_SIZE, 0,
                         KEELSON_JOURNAL_TEXT(d + " picture=" + std::to_string(jpeg.size())));
    }
    memcpy(pParam->pBuffer, jpeg.data(), jpeg.size());
    pParam->dwPicLength = uint32_t(jpeg.size());
    return call.ok(1, KEELSON_JOURNAL_TEXT(d + " picture=" + std::to_string(jpeg.size())));
}

} // namespace

extern "C" {

int USB_StartPreview(int lUserID, UsbPreviewParam* pParam)
{
    detail::Call call("USB_StartPreview", lUserID);
    if (call.refused()) {
        return -1;
    }
    // dwSize must equal this build's structure size, so a record of any other size is rejected as
    // a parameter error.
    if (!pParam || pParam->dwSize != sizeof(UsbPreviewParam)) {
        return call.fail(USB_ERR_PARAMETER, -1, KEELSON_JOURNAL_TEXT("bad preview request"));
    }
    std::string d;
    KEELSON_JOURNAL({
        std::ostringstream text;
        text << "type=" << pParam->dwPreviewType << " window=" << pParam->hWnd
             << " channel=" << int(pParam->byChannel);
        d = text.str();
    });
    // Only types numerically from USB_STREAM_PS_H264 through USB_STREAM_PS_NV12 inclusive are
    // accepted; every value between them passes this check.
    if (pParam->dwPreviewType < uint32_t(USB_STREAM_PS_H264) ||
        pParam->dwPreviewType > uint32_t(USB_STREAM_PS_NV12)) {
        return call.fail(USB_ERR_NOT_SUPPORT, -1, KEELSON_JOURNAL_TEXT(d));
    }
    int error = 0;
    std::shared_ptr<Channel> channel;
    // V4L2 cameras are tried first. Otherwise the login must resolve to a usbsim::Camera, and when
    // it does not, deviceAs leaves its error in error.
    if (isV4l2Camera(lUserID)) {
        channel = StartV4l2Preview(lUserID, pParam->hWnd, &error);
    } else if (auto camera = deviceAs<usbsim::Camera>(lUserID, &error)) {
        channel = StartPreview(lUserID, camera, pParam->hWnd, &error);
    }
    // error holds the code from whichever lookup or start routine failed.
    if (!channel) {
        return call.fail(error, -1, KEELSON_JOURNAL_TEXT(d));
    }
    return startChannel(call, channel, d);
}

int USB_GetPlayerPort(int lUserID, int lPreviewHandle)
{
    detail::Call call("USB_GetPlayerPort", lUserID);
    if (call.refused()) {
        return -1;
    }
    call.setHandle(lPreviewHandle);
    auto channel = ChannelManager::Instance().find(lPreviewHandle);
    // A handle of another login yields -1 just like an unknown handle, and both fail as
    // USB_ERR_CHANNEL.
    const int port = channel && channel->loginId() == lUserID ? PlayerPortOf(channel) : -1;
    if (port < 0) {
        return call.fail(USB_ERR_CHANNEL, -1);
    }
    return call.ok(port, KEELSON_JOURNAL_TEXT("port=" + std::to_string(port)));
}

int USB_StartStreamCallback(int lUserID, UsbStreamCallbackParam* pParam)
{
    detail::Call call("USB_StartStreamCallback", lUserID);
    if (call.refused()) {
        return -1;
    }
    // A null callback is a parameter error, since the stream would have nowhere to deliver its
    // data.
    if (!pParam || pParam->dwSize != sizeof(UsbStreamCallbackParam) || !pParam->fnStreamCallBack) {
        return call.fail(USB_ERR_PARAMETER, -1, KEELSON_JOURNAL_TEXT("bad stream request"));
    }
    const std::string d = KEELSON_JOURNAL_TEXT("type=" + std::to_string(pParam->dwStreamType) +
                                               " channel=" + std::to_string(int(pParam->byChannel)));
    int error = 0;
    // Microphone logins of the V4L2 back end are checked before V4L2 cameras and accept only PCM.
    if (v4l2::Active() && v4l2::IsMicrophoneLogin(lUserID)) {
        // A microphone of the machine's own, captured through ALSA.
        std::shared_ptr<Channel> channel;
        if (pParam->dwStreamType != uint32_t(USB_STREAM_PCM)) {
            error = USB_ERR_NOT_SUPPORT;
        } else {
            channel = v4l2::StartMicrophoneStream(lUserID, pParam->fnStreamCallBack, pParam->pUser, &error);
        }
        return channel ? startChannel(call, channel, d) : call.fail(error, -1, KEELSON_JOURNAL_TEXT(d));
    }
    if (isV4l2Camera(lUserID)) {
        auto channel = StartV4l2VideoStream(lUserID, int32_t(pParam->dwStreamType), pParam->fnStreamCallBack,
                                            pParam->pUser, &error);
        return channel ? startChannel(call, channel, d) : call.fail(error, -1, KEELSON_JOURNAL_TEXT(d));
    }
    std::shared_ptr<usbsim::Device> device = detail::DeviceOfLogin(lUserID, &error);
    if (!device) {
        return call.fail(error, -1, KEELSON_JOURNAL_TEXT(d));
    }
    std::shared_ptr<Channel> channel;
    // On a usbsim device, the device's kind decides the channel. A camera gets a video stream of
    // the requested type, a microphone gets only PCM, and any other device is not supported.
    if (auto camera = std::dynamic_pointer_cast<usbsim::Camera>(device)) {
        channel = StartVideoStream(lUserID, camera, int32_t(pParam->dwStreamType), pParam->fnStreamCallBack,
                                   pParam->pUser, &error);
    } else if (auto mic = std::dynamic_pointer_cast<usbsim::Microphone>(device)) {
        if (pParam->dwStreamType != uint32_t(USB_STREAM_PCM)) {
            error = USB_ERR_NOT_SUPPORT;
        } else {
            channel = StartAudioStream(lUserID, mic, pParam->fnStreamCallBack, pParam->pUser, &error);
        }
    } else {
        error = USB_ERR_NOT_SUPPORT;
    }
    if (!channel) {
        return call.fail(error, -1, KEELSON_JOURNAL_TEXT(d));
    }
    return startChannel(call, channel, d);
}

int USB_StartRecord(int lUserID, UsbRecordParam* pParam)
{
    detail::Call call("USB_StartRecord", lUserID);
    if (call.refused()) {
        return -1;
    }
    if (!pParam || pParam->dwSize != sizeof(UsbRecordParam)) {
        return call.fail(USB_ERR_PARAMETER, -1, KEELSON_JOURNAL_TEXT("bad recording request"));
    }
    // strnlen bounded by the array size finds a path with no terminator. With an 8-byte array,
    // "abc" gives 3, while eight letters give 8, which is rejected.
    const size_t len = strnlen(pParam->szFilePath, sizeof(pParam->szFilePath));
    if (len == 0 || len == sizeof(pParam->szFilePath)) {
        return call.fail(USB_ERR_PARAMETER, -1, KEELSON_JOURNAL_TEXT("path missing or not terminated"));
    }
    const std::string path(pParam->szFilePath, len);
    const std::string d =
        KEELSON_JOURNAL_TEXT("type=" + std::to_string(pParam->dwStreamType) + " path=" + path);
    // Recording accepts only MP4.
    if (pParam->dwStreamType != uint32_t(USB_STREAM_MP4)) {
        return call.fail(USB_ERR_NOT_SUPPORT, -1, KEELSON_JOURNAL_TEXT(d));
    }
    int error = 0;
    std::shared_ptr<Channel> channel;
    if (isV4l2Camera(lUserID)) {
        channel = StartV4l2Recording(lUserID, path, &error);
    } else if (auto camera = deviceAs<usbsim::Camera>(lUserID, &error)) {
        channel = StartRecording(lUserID, camera, path, &error);
    }
    if (!channel) {
        return call.fail(error, -1, KEELSON_JOURNAL_TEXT(d));
    }
    return startChannel(call, channel, d);
}

int USB_Capture(int lUserID, UsbCaptureParam* pParam)
{
    detail::Call call("USB_Capture", lUserID);
    if (call.refused()) {
        // USB_Capture reports every failure as 0, where the start functions return -1.
        return 0;
    }
    if (!pParam) {
        return call.fail(USB_ERR_PARAMETER, 0, KEELSON_JOURNAL_TEXT("no capture record"));
    }
    const std::string d = KEELSON_JOURNAL_TEXT("mode=" + std::to_string(pParam->dwCaptureMode) +
                                               " size=" + std::to_string(pParam->dwBufferSize));
    // Only buffer mode is handled; the picture goes into pBuffer.
    if (pParam->dwCaptureMode != USB_CAPTURE_MODE_BUFFER) {
        return call.fail(USB_ERR_NOT_SUPPORT, 0, KEELSON_JOURNAL_TEXT(d));
    }
    if (!pParam->pBuffer || pParam->dwBufferSize == 0) {
        return call.fail(USB_ERR_PARAMETER, 0, KEELSON_JOURNAL_TEXT(d));
    }
    // dwPicLength is cleared before any attempt, so every later failure leaves 0 in it.
    pParam->dwPicLength = 0;
    int error = 0;
    std::vector<uint8_t> jpeg;
    if (isV4l2Camera(lUserID)) {
        error = CaptureV4l2Jpeg(lUserID, &jpeg);
        if (error) {
            return call.fail(error, 0, KEELSON_JOURNAL_TEXT(d));
        }
        return deliverPicture(call, pParam, jpeg, d);
    }
    auto camera = deviceAs<usbsim::Camera>(lUserID, &error);
    if (!camera) {
        return call.fail(error, 0, KEELSON_JOURNAL_TEXT(d));
    }
    // The picture a running preview shows, else the camera's picture now; at the camera's size, with
    // its settings.
    ChannelManager::FramePosition at;
    // With a preview running, its stored position supplies the mode, time and frame index, so the
    // snapshot matches the window. Otherwise only the mode comes from CurrentMode, and time and
    // index keep their defaults of 0.
    if (!ChannelManager::Instance().position(lUserID, &at)) {
        at.mode = CurrentMode(*camera);
    }
    const QImage picture = usbsim::RenderCameraPicture(CameraName(*camera), at.mode, at.runningMs, at.index,
                                                       camera->pictureSettings());
    // A null picture or a failed JPEG encode at quality 90 is reported as not supported.
    if (picture.isNull() || !usbsim::EncodeJpeg(picture, 90, &jpeg)) {
        return call.fail(USB_ERR_NOT_SUPPORT, 0, KEELSON_JOURNAL_TEXT(d));
    }
    return deliverPicture(call, pParam, jpeg, d);
}

int USB_StopChannel(int lUserID, int lHandle)
{
    detail::Call call("USB_StopChannel", lUserID);
    if (call.refused()) {
        return 0;
    }
    call.setHandle(lHandle);
    ChannelManager& manager = ChannelManager::Instance();
    // Negative handles are rejected without a lookup.
    auto channel = lHandle >= 0 ? manager.find(lHandle) : nullptr;
    if (!channel || channel->loginId() != lUserID) {
        return call.fail(USB_ERR_CHANNEL, 0);
    }
    // take removes the handle from the table. If another thread took it between find and take,
    // this call fails instead of stopping the channel twice.
    if (!manager.take(lHandle)) {
        return call.fail(USB_ERR_CHANNEL, 0); // stopped by another thread meanwhile
    }
    int error = 0;
    const bool ok = channel->stop(&error);
    // On the channel's own delivery thread, that thread cannot be joined here. The channel is
    // handed to the manager, which releases it once the caller is another thread.
    if (channel->onOwnThread()) {
        manager.retire(channel); // called from the channel's own callback: joined once it returns
    }
    // This reference is dropped before returning, so the channel is destroyed here when the
    // manager holds no other reference.
    channel.reset();
    if (!ok) {
        return call.fail(error, 0);
    }
    return call.ok(1);
}

int USB_GetRecordState(int lUserID, int lRecordHandle, UsbRecordState* pState)
{
    detail::Call call("USB_GetRecordState", lUserID);
    if (call.refused()) {
        return 0;
    }
    call.setHandle(lRecordHandle);
    if (!pState || pState->dwSize != sizeof(UsbRecordState)) {
        return call.fail(USB_ERR_PARAMETER, 0, KEELSON_JOURNAL_TEXT("bad state record"));
    }
    auto channel = lRecordHandle >= 0 ? ChannelManager::Instance().find(lRecordHandle) : nullptr;
    // The state is built in a local record, so *pState is overwritten only on success.
    UsbRecordState state{};
    state.dwSize = sizeof state;
    // A channel that is not a recording returns false from recordState, so it also fails as
    // USB_ERR_CHANNEL.
    if (!channel || channel->loginId() != lUserID || !channel->recordState(&state)) {
        return call.fail(USB_ERR_CHANNEL, 0);
    }
    *pState = state;
    return call.ok(1, KEELSON_JOURNAL_TEXT("fullDisk=" + std::to_string(int(state.byFullDisk)) +
                                           " ms=" + std::to_string(state.llRecordedMs)));
}

} // extern "C"
