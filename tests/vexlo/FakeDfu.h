#pragma once
// A scripted USB side for the DFU updater: devices described by their descriptors, one of them a DFU
// device that runs the DFU 1.1 state machine as the script says (busy polls, an error status or a
// stall at a chosen block, a start in another state, the manifestation states, leaving the bus),
// and a journal of every control transfer.
#include "DfuUsb.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexlo {
namespace fake {

struct DfuTransfer
{
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    std::vector<uint8_t> data; // what was sent
    uint16_t length = 0;
};

struct DfuScript
{
    uint8_t startState = 2; // dfuIDLE
    uint8_t startStatus = 0;
    uint32_t pollMs = 10;
    int busyPolls = 1; // GETSTATUS answers dfuDNBUSY this many times after each block
    bool alwaysBusy = false;
    int errorAtBlock = -1; // the block whose status reports errorStatus in dfuERROR
    uint8_t errorStatus = 6;
    int stallAtBlock = -1; // the DNLOAD of this block fails
    int failStatusAt = -1; // the n-th GETSTATUS (0-based) fails
    // States answered after the zero-length block, in order; past the list the device is gone when
    // leaveAfterManifest is set, else it keeps answering the last state.
    std::vector<uint8_t> manifest = {6, 7, 2};
    bool leaveAfterManifest = false;
    uint8_t statusStringIndex = 0; // iString of every status
};

class FakeDfuUsb : public DfuUsb
{
public:
    FakeDfuUsb();

    // The update device 0955:701A with one DFU-mode interface and a functional descriptor of the
    // given transfer size, attributes and version.
    static DfuDeviceDesc dfuDevice(uint16_t transferSize, uint16_t vid = 0x0955, uint16_t pid = 0x701A,
                                   uint8_t protocol = 2, uint16_t version = 0x0110);
    // The index of the scripted DFU device among `devices`.
    size_t dfuIndex = 0;
    std::vector<DfuDeviceDesc> deviceList;
    std::map<uint8_t, std::string> strings;
    DfuScript script;
    int initResult = 0;
    bool openable = true;
    bool claimable = true;
    bool functionalByRequest = false; // the descriptor comes only from GET_DESCRIPTOR
    std::vector<uint8_t> requestedDescriptor;
    bool keepJournal = true; // off where only the timing matters

    int init() override;
    void exit() override;
    std::vector<DfuDeviceDesc> devices() override;
    int open(size_t device) override;
    void close(int handle) override;
    int stringAscii(int handle, uint8_t index, char* out, int length) override;
    int claimInterface(int handle, int interfaceNumber) override;
    int setAltSetting(int handle, int interfaceNumber, int alternateSetting) override;
    int controlTransfer(int handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned timeoutMs) override;

    // Journal and what the device took.
    std::vector<DfuTransfer> journal;
    std::vector<size_t> opened; // device index of every open
    int openHandles = 0;
    int sessions = 0; // init without exit
    std::vector<uint8_t> received;
    std::vector<uint16_t> blockNumbers; // of every non-empty DNLOAD
    bool gotEmptyBlock = false;
    uint8_t state = 2;

    // DNLOAD blocks only.
    std::vector<DfuTransfer> downloads() const;

private:
    uint8_t m_status = 0;
    int m_busyLeft = 0;
    int m_block = -1;
    int m_statusCalls = 0;
    size_t m_manifestAt = 0;
    bool m_inManifest = false;
    bool m_gone = false;
    int m_nextHandle = 1;
};

} // namespace fake
} // namespace vexlo
