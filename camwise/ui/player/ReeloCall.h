#pragma once
// The wrapper of the player library for one preview window. Its working operation lays a picture over
// a running preview; the stream operations are kept empty because the camera SDK draws the previews.
#include <QObject>

#include <cstddef>
#include <cstdint>

#include "ReeloLibrary.h"
#include "reelctl/Reelctl.h"

namespace camwise {

class ReeloCall : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStreamHeaderSize = 40;
    // overlayPicture's answer when the library, one of its functions, or the overlay failed and the
    // library's own error code cannot tell it from success.
    static constexpr int kOverlayFailed = -1;

    ReeloCall();
    ~ReeloCall() override;

    // Lays the picture over the preview of port. 0 on success; on failure the low byte of the
    // library's error for the port, or kOverlayFailed when that is 0 or there is no library.
    int overlayPicture(const unsigned char* data, int byteCount, int pictureInt1, int pictureInt2,
                       int pictureInt3, int placementInt1, int transparency, float placement1,
                       float placement2, float placement3, float placement4, int port);

    bool openStream(const REELO_STREAM_OPEN& record);
    void inputData(const unsigned char* data, int length);
    bool getPort(int* port);
    bool closeStream();
    // True when data holds at least the 40 header bytes and they equal the stored stream header.
    bool isSameHeader(const unsigned char* data, size_t length) const;

    void setWindow(int window) { m_iWindow = window; }
    int window() const { return m_iWindow; }
    bool isLoaded() const { return m_library.isLoaded(); }

    // Converts an RGB24 frame for the player when the conversion switch is on; always false, since
    // the player takes no converted frames. The process-wide buffer is guarded by one lock.
    bool convertFrame(const unsigned char* rgb24, int width, int height);

    // Blue-green-red input, three bytes a pixel, to planar YV12: the Y plane (width x height), then V,
    // then U, each chroma sample the mean of its 2 x 2 block (the pixels present at an odd edge).
    // BT.601 studio range with truncating coefficients; out holds width x height x 3 / 2 bytes at least.
    static void rgb24ToYv12(unsigned char* out, const unsigned char* in, int width, int height);
    // Reverses the byte order of every three-byte pixel; in and out may be the same buffer.
    static void swapRgb(const unsigned char* in, unsigned char* out, int width, int height);

private:
    unsigned char m_streamHeader[kStreamHeaderSize] = {};
    int m_iWindow = -1;
    int m_iConvert = 0;
    ReeloLibrary m_library;
};

} // namespace camwise
