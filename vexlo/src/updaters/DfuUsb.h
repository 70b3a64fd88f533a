#pragma once
// The few libusb calls the DFU updater makes, behind one small interface so that tests and the
// benchmark run the updater against a scripted DFU device. The product's implementation opens its
// own libusb context at init and closes it at exit; descriptors come back as plain values.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexlo {

struct DfuAltSetting
{
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
    uint8_t iInterface = 0;
    std::vector<uint8_t> extra; // class descriptors that follow the interface descriptor
};

struct DfuInterfaceDesc
{
    std::vector<DfuAltSetting> altsettings;
};

struct DfuConfigDesc
{
    uint8_t configurationValue = 1;
    std::vector<uint8_t> extra; // class descriptors that follow the configuration descriptor
    std::vector<DfuInterfaceDesc> interfaces;
};

struct DfuDeviceDesc
{
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t bcdDevice = 0;
    uint8_t iSerialNumber = 0;
    uint8_t bus = 0;
    uint8_t address = 0;
    std::vector<DfuConfigDesc> configs;
};

class DfuUsb
{
public:
    virtual ~DfuUsb() = default;

    // 0, or the libusb error number.
    virtual int init() = 0;
    // Closes every handle still open and ends the session.
    virtual void exit() = 0;
    // The devices present, with their configurations; indices stay valid until exit.
    virtual std::vector<DfuDeviceDesc> devices() = 0;
    // A handle (>= 0) on the device at that index of the last devices() call, or a negative error.
    virtual int open(size_t device) = 0;
    virtual void close(int handle) = 0;
    // A string descriptor as ASCII into out (at most `length` bytes); its length, or negative.
    virtual int stringAscii(int handle, uint8_t index, char* out, int length) = 0;
    virtual int claimInterface(int handle, int interfaceNumber) = 0;
    virtual int setAltSetting(int handle, int interfaceNumber, int alternateSetting) = 0;
    // One control transfer: the bytes moved, or a negative error (a stall, a device gone).
    virtual int controlTransfer(int handle, uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length, unsigned timeoutMs) = 0;
};

// The libusb implementation.
std::shared_ptr<DfuUsb> makeLibusbDfu();

// The implementation the DFU updater uses: libusb unless a test installed another one.
DfuUsb& dfuUsb();

} // namespace vexlo
