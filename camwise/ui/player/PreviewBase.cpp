/*
 * Ties one preview window to the player library and the camera SDK. Overlays pass through the
 * owned ReeloCall wrapper. startStreamCallBack hands the SDK the static streamCallBack with this
 * object as user data, so that SDK frames come back into inputFrame. The stream handle is held in
 * m_stream, whose end() stops that stream alone, both on a restart and in the destructor.
 * startFuProcessStreamCallBack finds its library function by name on each call.
 */
#include "PreviewBase.h"

#include <cstring>

#include "ReeloCall.h"
#include "devices/UsbDev.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"

namespace camwise {

namespace {
using FuProcessFn = unsigned char (*)(int, ReeloFuProcessFrameCallBack, void*, int);
} // namespace

PreviewBase::PreviewBase() : QObject(nullptr), m_pReeloCall(new ReeloCall) {}

PreviewBase::~PreviewBase()
{
    // end() stops only the stream this object kept; a false answer means the SDK refused the stop,
    // so the manager's last error is logged.
    if (!m_stream.end()) {
        KLOG_ERROR("PreviewBase: its stream did not stop, error:%d",
                   CSingleton<UsbDevManage>::Instance()->getLastError());
    }
}

void PreviewBase::setWindow(int window)
{
    m_iWindow = window;
    if (m_pReeloCall) {
        m_pReeloCall->setWindow(window);
    }
}

int PreviewBase::overlayPicture(const unsigned char* data, int byteCount, int pictureInt1, int pictureInt2,
                                int pictureInt3, int placementInt1, int transparency, float placement1,
                                float placement2, float placement3, float placement4, int port)
{
    if (!m_pReeloCall) {
        return ReeloCall::kOverlayFailed;
    }
    return m_pReeloCall->overlayPicture(data, byteCount, pictureInt1, pictureInt2, pictureInt3, placementInt1,
                                        transparency, placement1, placement2, placement3, placement4, port);
}

void PreviewBase::startStreamCallBack(UsbDev* dev, int streamType)
{
    if (!dev) {
        KLOG_ERROR("startStreamCallBack Failed, dev is nullptr.");
        return;
    }
    UsbDevManage* manager = CSingleton<UsbDevManage>::Instance();
    // A second start without a stop would otherwise leave the first stream running with frames
    // still aimed at this object.
    if (!m_stream.end()) {
        KLOG_ERROR("startStreamCallBack: the earlier stream did not stop, error:%d", manager->getLastError());
    }
    UsbStreamCallbackParam param;
    // Fields not set below reach the SDK as zero, and dwSize tells it which layout is passed.
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = static_cast<uint32_t>(streamType);
    param.fnStreamCallBack = &PreviewBase::streamCallBack;
    param.pUser = this;
    param.byChannel = dev->devInfo().byChannel;
    const int handle = manager->startVideoStreamCallBack(dev, &param);
    if (handle < 0) {
        KLOG_ERROR("startStreamCallBack Failed. error:%d", manager->getLastError());
    }
    // A negative handle is kept too, so the next start or the destructor still goes through end().
    m_stream.keep(dev->loginId(), handle);
}

void PreviewBase::streamCallBack(int, tagUSB_FRAME_INFO* frame, void* user)
{
    if (!user || !frame) {
        return;
    }
    // user is the pointer passed as pUser in startStreamCallBack.
    static_cast<PreviewBase*>(user)->inputFrame(frame->pBuffer, frame->dwBufSize, frame->dwPacketType);
}

void PreviewBase::inputFrame(const unsigned char* data, uint32_t length, uint32_t packetType)
{
    if (!m_pReeloCall) {
        return;
    }
    // A packet of type 1 is taken as a stream header and opens the player only when it differs
    // from the stored one; any other packet goes to inputData as data.
    if (packetType == 1) {
        if (m_pReeloCall->isSameHeader(data, length)) {
            return;
        }
        const REELO_STREAM_OPEN record{m_hWnd, 0, data, length, 6u * 1024u * 1024u, 15};
        m_pReeloCall->openStream(record);
        return;
    }
    m_pReeloCall->inputData(data, static_cast<int>(length));
}

int PreviewBase::getPort()
{
    int port = -1;
    if (m_pReeloCall) {
        // The port stays -1 unless the wrapper writes one.
        m_pReeloCall->getPort(&port);
    }
    return port;
}

void PreviewBase::startFuProcessStreamCallBack(UsbDev* dev, int value)
{
    if (!dev) {
        KLOG_ERROR("startVideoStreamCallBack Failed, dev is nullptr.");
        return;
    }
    // The call is skipped when the library or the function is absent.
    if (const auto setCallBack = m_library.find<FuProcessFn>("Reelo_Fu_SetFuProcessFrameCallBack")) {
        setCallBack(dev->playerPort(), &PreviewBase::frameProcessCallBack, this, value);
    }
}

// Hands value back unchanged and never looks at the frame.
int PreviewBase::frameProcessCallBack(REELO_FU_FRAME*, void*, int value)
{
    return value;
}

} // namespace camwise
