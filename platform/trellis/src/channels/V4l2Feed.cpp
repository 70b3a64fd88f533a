// The channels' side of a V4L2 camera's shared capture, and the snapshot from it.
#include "V4l2Feed.h"

#include <cerrno>
#include <cstring>

#include "v4l2/V4l2FrameDecoder.h"
#include "v4l2/V4l2Sdk.h"

namespace trellis {
namespace channels {

bool V4l2Feed::attach(int loginId, v4l2::FrameReceiver* receiver, int* error)
{
    // Stays null for an unknown login; detach then does nothing.
    m_source = v4l2::SourceOfLogin(loginId);
    if (!m_source) {
        *error = USB_ERR_USER_NOT_EXIST;
        return false;
    }
    // The source returns a negative errno on failure, hence strerror(-r).
    const int r = m_source->attach(receiver);
    if (r < 0) {
        KLOG_ERROR("V4L2 capture of login %d does not start: %s", loginId, std::strerror(-r));
        *error = v4l2::SdkErrorOf(r);
        return false;
    }
    // m_attached becomes true only after the source accepted the receiver, so detach only removes
    // a receiver that was added.
    m_receiver = receiver;
    m_attached = true;
    return true;
}

bool V4l2Feed::CurrentFormat(int loginId, UsbVideoParam* param, int* error)
{
    const std::shared_ptr<v4l2::CaptureSource> source = v4l2::SourceOfLogin(loginId);
    if (!source) {
        *error = USB_ERR_USER_NOT_EXIST;
        return false;
    }
    const int r = source->currentFormat(param);
    if (r < 0) {
        *error = v4l2::SdkErrorOf(r);
        return false;
    }
    return true;
}

void V4l2Feed::detach()
{
    // exchange makes the detach happen once: of repeated or concurrent calls only the first sees
    // true, and the others take the waiting branch.
    if (m_attached.exchange(false)) {
        m_source->detach(m_receiver);
    } else if (m_source) {
        m_source->waitForHandOut(); // stopped from its own callback: that hand-out may still run
    }
}

int V4l2Feed::pump(int n)
{
    // Without a source (before attach, or for an unknown login) there is nothing to pump, and it
    // returns 0.
    return m_source ? m_source->pump(n) : 0;
}

bool V4l2Feed::onThread() const
{
    return m_source && m_source->onCaptureThread();
}

int CaptureV4l2Jpeg(int loginId, std::vector<uint8_t>* jpeg)
{
    const std::shared_ptr<v4l2::CaptureSource> source = v4l2::SourceOfLogin(loginId);
    if (!source) {
        return USB_ERR_USER_NOT_EXIST;
    }
    v4l2::CaptureSource::FrameChain chain;
    const int r = source->grab(&chain);
    if (r < 0) {
        KLOG_ERROR("V4L2 snapshot of login %d: no frame: %s", loginId, std::strerror(-r));
        // EAGAIN, no frame available to grab, is reported as not supported; other errors go
        // through SdkErrorOf.
        return r == -EAGAIN ? USB_ERR_NOT_SUPPORT : v4l2::SdkErrorOf(r);
    }
    // The frames before the newest only bring the decoder to it.
    v4l2::FrameDecoder decoder;
    // Every frame except the newest is decoded into a 2x2 picture that is dropped, only to advance
    // the decoder's state.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        decoder.picture(v4l2::ViewOf(*chain[i]), QSize(2, 2));
    }
    if (!decoder.jpeg(v4l2::ViewOf(*chain.back()), jpeg)) {
        return USB_ERR_NOT_SUPPORT;
    }
    return 0;
}

} // namespace channels
} // namespace trellis
