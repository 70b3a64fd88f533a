#pragma once
// The DFU updater: the camera, switched by the DFU mode request, comes back as a USB DFU device;
// the prepared image (without its header) is downloaded to it, and the upgrade ends when the camera
// returns. The DFU texts reach the progress text through the updater's message sink.
#include "Dfu.h"
#include "DfuUsb.h"
#include "UpdaterBase.h"

#include <memory>
#include <string>

namespace vexlo {

class CUVCUpdaterDfu : public CUVCUpdaterBase
{
public:
    CUVCUpdaterDfu() : CUVCUpdaterBase(UpdaterKind::Dfu) {}
    int Step() override;

    // Every text of the DFU code, 8-bit.
    void dfuMessageSink(const std::string& text);
    // The download of one image: 0 failed, else a DfuOutcome.
    int dfuDownloadImage(const uint8_t* image, size_t size);

protected:
    int finishedState() const override { return 5; }

private:
    void sink(std::u16string text);
    void publish();

    // The DFU side keeps its own line and progress-bar buffers; together they are the base's
    // board text, so that the base's result lines still follow them.
    std::u16string m_dfuLines;
    std::u16string m_dfuBoard;
    int m_repeat = 0;
};

// The USB side of the following downloads when set (null: libusb), and the bounds of their status
// waits. Only the test copy of the library sets them (DfuTestControl.h).
std::shared_ptr<DfuUsb>& dfuUsbOverride();
DfuLimits& dfuLimits();

} // namespace vexlo
