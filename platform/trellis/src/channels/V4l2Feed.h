#pragma once
// What the channels of a V4L2 camera share: instead of a stream thread of their own they receive the
// frames of their login's one capture (v4l2/V4l2Stream.h). A channel is attached when it is made, so
// that a busy or unplugged camera fails the start, and fed only once it runs (its handle is set by
// then); its stop detaches it, after which no frame reaches it.
#include "Channels.h"
#include "v4l2/V4l2Stream.h"

#include <atomic>

namespace trellis {
namespace channels {

class V4l2Feed
{
public:
    // False with *error (the SDK's code) when the login is unknown or its capture cannot start.
    bool attach(int loginId, v4l2::FrameReceiver* receiver, int* error);
    void arm() { m_armed = true; }
    bool armed() const { return m_armed; }
    // Safe to call again, and from the capture thread; from another thread it returns only once the
    // receiver is not running.
    void detach();
    int pump(int n);
    bool onThread() const;
    // The login's capture; null before attach.
    v4l2::CaptureSource* source() const { return m_source.get(); }

    // The format the login's node streams now; false with *error when it cannot be read.
    static bool CurrentFormat(int loginId, UsbVideoParam* param, int* error);

private:
    std::shared_ptr<v4l2::CaptureSource> m_source;
    v4l2::FrameReceiver* m_receiver = nullptr;
    std::atomic<bool> m_attached{false};
    std::atomic<bool> m_armed{false};
};

// The overrides every V4L2 channel shares, over the simulated channel class it reuses (or Channel).
// Concrete classes detach in their destructors, before their own members go.
template <typename Base> class V4l2Channel : public Base, public v4l2::FrameReceiver
{
public:
    using Base::Base;

    // See V4l2Feed::attach.
    bool attachTo(int loginId, int* error) { return m_feed.attach(loginId, this, error); }
    void run() override { m_feed.arm(); }
    int pump(int n) override { return m_feed.pump(n); }
    bool onOwnThread() const override { return m_feed.onThread(); }
    bool stop(int* error) override
    {
        m_feed.detach();
        return Base::stop(error);
    }
    void onFrame(const v4l2::CapturedFrame& frame) final
    {
        if (m_feed.armed()) {
            deliver(frame);
        }
    }

protected:
    // One frame of the capture, on its thread.
    virtual void deliver(const v4l2::CapturedFrame& frame) = 0;

    V4l2Feed m_feed;
};

} // namespace channels
} // namespace trellis
