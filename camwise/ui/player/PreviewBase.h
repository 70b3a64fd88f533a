#pragma once
// The stream object of one preview window: owns the window's player-library wrapper and forwards the
// picture overlay to it. It can also feed a window from a stream callback and register a
// frame-processing callback with the player library; the preview area uses neither, since the camera
// SDK draws the previews itself.
//
// Threads: constructed, configured and asked for overlays on the GUI thread; the frame callback runs
// on the camera SDK's stream thread.
#include <QObject>

#include <cstdint>
#include <memory>

#include "ReeloLibrary.h"
#include "devices/OwnStream.h"
#include "reelctl/Reelctl.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

class ReeloCall;
class UsbDev;

class PreviewBase : public QObject
{
    Q_OBJECT

public:
    PreviewBase();
    // Stops the stream it started, whose frames come to this object.
    ~PreviewBase() override;

    void setWnd(uintptr_t wnd) { m_hWnd = wnd; }
    void setWindow(int window);
    int window() const { return m_iWindow; }

    // See ReeloCall::overlayPicture; kOverlayFailed without a wrapper.
    int overlayPicture(const unsigned char* data, int byteCount, int pictureInt1, int pictureInt2,
                       int pictureInt3, int placementInt1, int transparency, float placement1,
                       float placement2, float placement3, float placement4, int port);

    // Starts the camera's stream of that type into this window's player; the handle, negative ones
    // included, goes to the camera's m_iStreamHandle, and this object keeps its own: a stream it
    // started before is stopped first, and no other starter's stream is touched.
    void startStreamCallBack(UsbDev* dev, int streamType);
    int getPort();
    // Registers frameProcessCallBack for the camera's player port with the player library.
    void startFuProcessStreamCallBack(UsbDev* dev, int value);

    static void streamCallBack(int handle, tagUSB_FRAME_INFO* frame, void* user);
    static int frameProcessCallBack(REELO_FU_FRAME* frame, void* user, int value);

private:
    void inputFrame(const unsigned char* data, uint32_t length, uint32_t packetType);

    uintptr_t m_hWnd = 0;
    std::unique_ptr<ReeloCall> m_pReeloCall;
    int m_iWindow = -1;
    ReeloLibrary m_library;
    OwnStream m_stream;
};

} // namespace camwise
