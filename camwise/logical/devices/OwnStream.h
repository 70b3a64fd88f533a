#pragma once
// One stream callback as the object that started it keeps it: the login it runs on and the handle
// the camera SDK gave. The device record's m_iStreamHandle only tells the stream started last on
// that device; a microphone's test stream and a recording's stream may run side by side, so each
// starter stops exactly the stream it keeps and never the one the record names.
//
// Not thread-safe: its owner starts and stops from one thread at a time.
#include <cstdint>

namespace camwise {

class OwnStream
{
public:
    // What a start gave; a negative handle (a failed start) is kept too, as the record keeps it.
    void keep(int32_t loginId, int32_t handle);
    bool requested() const { return m_bRequested; }
    // A start that succeeded and is not stopped yet.
    bool running() const { return m_bRequested && m_iHandle >= 0; }
    // Stops a running stream; forgets a failed start without asking the SDK. False when the SDK
    // refused the stop.
    bool end();
    int32_t loginId() const { return m_iLoginId; }
    int32_t handle() const { return m_iHandle; }
    // USB_StopChannel on the kept login and handle, then forgets them (a failed stop is not tried
    // again). True when nothing was kept or the SDK stopped it; the caller logs a failure.
    bool stop();

private:
    bool m_bRequested = false;
    int32_t m_iLoginId = -1;
    int32_t m_iHandle = -1;
};

} // namespace camwise
