#include "Backend.h"

#include <chrono>
#include <thread>

namespace vexlo {
namespace {

class LinuxBackend final : public DeviceBackend
{
public:
    std::vector<VexloCamera*> cameras() override { return {}; }
    std::string findUpdateDrive(const UsbId&) override { return {}; }
    std::string findSerialPort(const UsbId&) override { return {}; }
    bool usbDevicePresent(const UsbId&) override { return false; }
    std::vector<std::string> findHid(const UsbId&) override { return {}; }
    int openHid(const std::string&) override { return -1; }
    bool hidReportDescriptor(int, std::vector<uint8_t>&) override { return false; }
    void closeHandle(int) override {}

    void sleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    uint32_t tickMs() override
    {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
};

} // namespace

std::shared_ptr<DeviceBackend> makeLinuxBackend()
{
    return std::make_shared<LinuxBackend>();
}

} // namespace vexlo
