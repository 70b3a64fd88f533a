/*
 * keep records a start; stop asks the SDK once and forgets the stream either way; end skips the
 * SDK for a failed start.
 */
#include "devices/OwnStream.h"

#include "sdk/TrellisCall.h"

namespace camwise {

void OwnStream::keep(int32_t loginId, int32_t handle)
{
    m_bRequested = true;
    m_iLoginId = loginId;
    m_iHandle = handle;
}

bool OwnStream::stop()
{
    if (!m_bRequested) {
        return true;
    }
    m_bRequested = false;
    return trellisCall()->usbStopChannel(m_iLoginId, m_iHandle);
}

bool OwnStream::end()
{
    if (!running()) {
        m_bRequested = false;
        return true;
    }
    return stop();
}

} // namespace camwise
