/*
 * Simulates a DFU device behind a USB layer. init must come before any transfer, since it starts a
 * session and loads the start state and status from script. controlTransfer is the state machine:
 * a download block moves the state from idle to sync, GETSTATUS polls step it through busy to
 * download-idle or to error, and an empty block starts the scripted manifest sequence. Tests then
 * read journal, received and blockNumbers to see what the code under test sent.
 */
#include "FakeDfu.h"

#include <algorithm>
#include <cstring>

namespace vexlo {
namespace fake {
namespace {

constexpr uint8_t kIdle = 2, kDnloadSync = 3, kDnbusy = 4, kDnloadIdle = 5, kManifestSync = 6, kError = 10;

} // namespace

FakeDfuUsb::FakeDfuUsb()
{
    // Starts with one device, which has a 1024-byte transfer size.
    deviceList.push_back(dfuDevice(1024));
}

// Describes one configuration with one interface and one alternate setting of class 0xFE, subclass
// 1. The transfer size and version are stored low byte first in the extra bytes; for example, 1024
// becomes 0x00, 0x04.
DfuDeviceDesc FakeDfuUsb::dfuDevice(uint16_t transferSize, uint16_t vid, uint16_t pid, uint8_t protocol,
                                    uint16_t version)
{
    DfuDeviceDesc d;
    d.vid = vid;
    d.pid = pid;
    d.bcdDevice = 0x0100;
    d.iSerialNumber = 3;
    d.bus = 1;
    d.address = 7;
    DfuConfigDesc cfg;
    DfuInterfaceDesc intf;
    DfuAltSetting alt;
    alt.interfaceNumber = 0;
    alt.interfaceClass = 0xFE;
    alt.interfaceSubClass = 1;
    alt.interfaceProtocol = protocol;
    alt.iInterface = 4;
    alt.extra = {9,
                 0x21,
                 0x0B,
                 0xFF,
                 0x00,
                 uint8_t(transferSize),
                 uint8_t(transferSize >> 8),
                 uint8_t(version),
                 uint8_t(version >> 8)};
    intf.altsettings.push_back(alt);
    cfg.interfaces.push_back(intf);
    d.configs.push_back(cfg);
    return d;
}

int FakeDfuUsb::init()
{
    // A nonzero initResult is returned as it is, without counting a session or resetting the
    // state.
    if (initResult != 0)
        return initResult;
    ++sessions;
    state = script.startState;
    m_status = script.startStatus;
    return 0;
}

void FakeDfuUsb::exit()
{
    --sessions;
}

std::vector<DfuDeviceDesc> FakeDfuUsb::devices()
{
    // Hands out a copy in which the DFU device's extra bytes are cleared, so the functional
    // descriptor can come only from a GET_DESCRIPTOR request. deviceList itself stays unchanged.
    if (!functionalByRequest)
        return deviceList;
    std::vector<DfuDeviceDesc> list = deviceList;
    for (DfuConfigDesc& cfg : list[dfuIndex].configs)
        for (DfuInterfaceDesc& intf : cfg.interfaces)
            for (DfuAltSetting& alt : intf.altsettings)
                alt.extra.clear();
    return list;
}

int FakeDfuUsb::open(size_t device)
{
    // The DFU device cannot be opened again once it has left after manifest.
    if (!openable || device >= deviceList.size() || (device == dfuIndex && m_gone))
        return -4;
    opened.push_back(device);
    ++openHandles;
    return m_nextHandle++;
}

void FakeDfuUsb::close(int)
{
    --openHandles;
}

int FakeDfuUsb::stringAscii(int, uint8_t index, char* out, int length)
{
    const auto it = strings.find(index);
    if (it == strings.end())
        return -9;
    // Copies at most length bytes and adds no terminator.
    const int n = std::min(int(it->second.size()), length);
    std::memcpy(out, it->second.data(), size_t(n));
    return n;
}

int FakeDfuUsb::claimInterface(int, int)
{
    return claimable ? 0 : -6;
}

int FakeDfuUsb::setAltSetting(int, int, int)
{
    return 0;
}

std::vector<DfuTransfer> FakeDfuUsb::downloads() const
{
    std::vector<DfuTransfer> out;
    for (const DfuTransfer& t : journal)
        if (t.requestType == 0x21 && t.request == 1)
            out.push_back(t);
    return out;
}

int FakeDfuUsb::controlTransfer(int, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                uint8_t* data, uint16_t length, unsigned)
{
    // Every transfer is journaled before the gone check, so requests made after the device has
    // left still appear in journal. Data is kept only for requests of type 0x21.
    DfuTransfer t{requestType, request, value, index, {}, length};
    if (keepJournal && requestType == 0x21 && data && length)
        t.data.assign(data, data + length);
    if (keepJournal)
        journal.push_back(t);
    if (m_gone)
        return -4;

    // The answer is requestedDescriptor cut to the requested length.
    if (requestType == 0x80 && request == 6) { // GET_DESCRIPTOR
        if (requestedDescriptor.empty())
            return -9;
        const size_t n = std::min<size_t>(requestedDescriptor.size(), length);
        std::memcpy(data, requestedDescriptor.data(), n);
        return int(n);
    }
    if (requestType == 0x21 && request == 1) { // DNLOAD
        if (state != kIdle && state != kDnloadIdle)
            return -9;
        // A zero-length block ends the download and starts the manifest sequence, whose steps are
        // counted from 0.
        if (length == 0) {
            gotEmptyBlock = true;
            m_inManifest = true;
            m_manifestAt = 0;
            state = kManifestSync;
            return 0;
        }
        // Blocks are counted from 1. The stallAtBlock block is counted but refused, so its data
        // never reaches received.
        ++m_block;
        if (m_block == script.stallAtBlock)
            return -9;
        blockNumbers.push_back(value);
        received.insert(received.end(), data, data + length);
        state = kDnloadSync;
        // The busy countdown restarts with every block.
        m_busyLeft = script.busyPolls;
        return length;
    }
    if (requestType == 0x21 && request == 4) { // CLRSTATUS
        if (state != kError)
            return -9;
        state = kIdle;
        m_status = 0;
        return 0;
    }
    if (requestType == 0x21 && request == 6) { // ABORT
        state = kIdle;
        return 0;
    }
    // Polls are counted from 0, and failStatusAt names the poll that fails. For example, with
    // failStatusAt 0 the first poll fails.
    if (requestType == 0xA1 && request == 3 && length >= 6) { // GETSTATUS
        const int call = m_statusCalls++;
        if (call == script.failStatusAt)
            return -9;
        uint8_t reportState = state;
        // During manifest, each poll reports the next state in script.manifest. After the last
        // one, the device either leaves, so this and every later transfer return -4, or repeats
        // the last state (kIdle if the list is empty).
        if (m_inManifest) {
            if (m_manifestAt < script.manifest.size()) {
                reportState = script.manifest[m_manifestAt++];
            } else if (script.leaveAfterManifest) {
                m_gone = true;
                return -4;
            } else {
                reportState = script.manifest.empty() ? kIdle : script.manifest.back();
            }
            state = reportState;
        } else if (state == kDnloadSync || state == kDnbusy) {
            // errorAtBlock is checked before the busy countdown. With busyPolls 2, the next polls
            // report busy, busy and then download-idle.
            if (m_block == script.errorAtBlock) {
                state = kError;
                m_status = script.errorStatus;
            } else if (script.alwaysBusy || m_busyLeft-- > 0) {
                state = kDnbusy;
            } else {
                state = kDnloadIdle;
            }
            reportState = state;
        }
        // The status comes first, then the poll time in three bytes low first, then the state, and
        // last the string index.
        const uint32_t poll = script.pollMs;
        const uint8_t answer[6] = {m_status,           uint8_t(poll),
                                   uint8_t(poll >> 8), uint8_t(poll >> 16),
                                   reportState,        script.statusStringIndex};
        std::memcpy(data, answer, 6);
        return 6;
    }
    return -9;
}

} // namespace fake
} // namespace vexlo
