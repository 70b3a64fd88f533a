/*
 * Finds the DFU interfaces of the one USB device that matches the configured identity and
 * downloads an image to it. download() opens a libusb session, takes the front entry of search(),
 * claims and selects that interface, and caps the transfer size. startIdle() then brings the
 * device to dfuIDLE, run() sends the blocks and polls status after each one, and manifest()
 * follows the manifestation phase. Every text, the progress bar included, goes through say() to
 * the caller's message sink. The bar state in m_barLength and m_barSecond is reset at the start of
 * each run().
 */
#include "Dfu.h"

#include "Module.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vexlo {
namespace {

// Width of the progress bar; a bar holds percent * 25 / 100 '=' characters.
constexpr int kBarChars = 25;
// Extra sleep taken each time a status answer still reports a manifestation state; it counts
// toward manifestMs.
constexpr uint32_t kManifestExtraMs = 1000;
// Room for a status string; the local buffer is one byte longer, so the text always ends in a
// zero.
constexpr int kStatusStringBytes = 512;

// One quirk rule: the vendor id, an inclusive product id range, and a bcdDevice value (-1 matches
// any). The quirk bits of every matching row are ORed together.
struct QuirkRow
{
    uint16_t vid;
    uint16_t pidFirst, pidLast;
    int bcdDevice; // -1: any
    unsigned quirk;
};

// Devices known to misreport their status timing or their DFU version.
const QuirkRow kQuirkRows[] = {
    {0x1D50, 0x5117, 0x5126, -1, QuirkPollTimeout}, {0x1457, 0x5117, 0x5126, -1, QuirkPollTimeout},
    {0x0763, 0x2806, 0x2806, -1, QuirkPollTimeout}, {0x0908, 0x02C4, 0x02C5, 0, QuirkPollTimeout},
    {0x16C0, 0x076B, 0x076B, -1, QuirkPollTimeout}, {0x1EAF, 0x0003, 0x0003, 0x0200, QuirkForceDfu11},
};

// Indexed by the DfuState value, 0 to 10.
const char* const kStateNames[] = {"appIDLE",          "appDETACH",   "dfuIDLE",
                                   "dfuDNLOAD-SYNC",   "dfuDNBUSY",   "dfuDNLOAD-IDLE",
                                   "dfuMANIFEST-SYNC", "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET",
                                   "dfuUPLOAD-IDLE",   "dfuERROR"};

// Indexed by the bStatus value, 0 to 15.
const char* const kStatusTexts[] = {
    "No error condition is present",
    "File is not targeted for use by this device",
    "File is for this device but fails some vendor-specific test",
    "Device is unable to write memory",
    "Memory erase function failed",
    "Memory erase check failed",
    "Program memory function failed",
    "Programmed memory failed verification",
    "Cannot program memory due to received address that is out of range",
    "Received DFU_DNLOAD with wLength = 0, but device does not think that it has all data yet",
    "Device's firmware is corrupt. It cannot return to run-time (non-DFU) operations",
    "iString indicates a vendor specific error",
    "Device detected unexpected USB reset signalling",
    "Device detected unexpected power on reset",
    "Something went wrong, but the device does not know what it was",
    "Device stalled an unexpected request",
};

// The bStatus that getStatus() reports when no valid answer came; it indexes "Something went
// wrong, but the device does not know what it was".
constexpr uint8_t kErrUnknown = 14;

// String index 0 means the descriptor names no string. The buffer keeps its last byte zero, and
// strnlen cuts the text at the first zero within the n bytes returned.
std::string readString(DfuUsb& usb, int handle, uint8_t index)
{
    if (index == 0)
        return "UNKNOWN";
    char buf[256] = {};
    const int n = usb.stringAscii(handle, index, buf, int(sizeof buf - 1));
    if (n <= 0)
        return "UNKNOWN";
    return std::string(buf, strnlen(buf, size_t(n)));
}

} // namespace

// Example: vid 0x1EAF, pid 0x0003, bcdDevice 0x0200 gives QuirkForceDfu11, while bcdDevice 0x0201
// gives 0. Rows that overlap simply add their bits.
unsigned dfuQuirks(uint16_t vid, uint16_t pid, uint16_t bcdDevice)
{
    unsigned quirks = 0;
    for (const QuirkRow& r : kQuirkRows)
        if (vid == r.vid && pid >= r.pidFirst && pid <= r.pidLast &&
            (r.bcdDevice < 0 || bcdDevice == r.bcdDevice))
            quirks |= r.quirk;
    return quirks;
}

// Protocol 2 marks DFU mode. The other cases cover devices that report their DFU mode with a
// different protocol value.
bool dfuModeInterface(uint16_t vid, uint16_t pid, uint16_t dfuVersion, uint8_t protocol)
{
    if (protocol == 2)
        return true;
    // Devices that name their DFU mode in other ways.
    if (dfuVersion == 0x011A && protocol == 0)
        return true;
    return vid == 0x1FC9 && pid == 0x000C && protocol == 1;
}

const char* dfuStateName(unsigned state)
{
    // Any value past the table, such as 11 or 255, yields "INVALID" rather than reading past the
    // array.
    return state < sizeof kStateNames / sizeof *kStateNames ? kStateNames[state] : "INVALID";
}

const char* dfuStatusText(unsigned status)
{
    return status < sizeof kStatusTexts / sizeof *kStatusTexts ? kStatusTexts[status] : "INVALID";
}

// Each descriptor starts with its length byte and then its type byte. Example: a 12-byte
// functional descriptor copies 9 bytes and returns 9, while a 7-byte one copies 7 and returns 7.
int findFunctionalDescriptor(const std::vector<uint8_t>& list, uint8_t out[9])
{
    size_t pos = 0;
    // Two bytes are needed to read a length and a type, so a single trailing byte ends the walk
    // with 0.
    while (pos + 2 <= list.size()) {
        const size_t length = list[pos];
        if (length < 2 || pos + length > list.size()) {
            std::fprintf(stderr, "Invalid descriptor list\n");
            return -1;
        }
        if (list[pos + 1] == kDfuFunctionalType) {
            const size_t n = std::min<size_t>(length, 9);
            std::memcpy(out, list.data() + pos, n);
            return int(n);
        }
        pos += length;
    }
    return 0;
}

// Text longer than 1023 bytes is cut by vsnprintf. Without a sink the message is dropped.
void DfuDownloader::say(const char* fmt, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (m_env.message)
        m_env.message(buf);
}

std::list<DfuInterface> DfuDownloader::search()
{
    std::list<DfuInterface> found;
    DfuUsb& usb = *m_env.usb;
    const std::vector<DfuDeviceDesc> devices = usb.devices();
    for (size_t d = 0; d < devices.size(); ++d) {
        const DfuDeviceDesc& dev = devices[d];
        // Only the update device is looked at: nothing else on the bus is opened or written.
        if (!m_env.match.matches(dev.vid, dev.pid))
            continue;
        // For each configuration, the functional descriptor is looked for first after the
        // configuration descriptor and then after the DFU altsettings. If both fail, it is asked
        // of the device itself.
        for (const DfuConfigDesc& cfg : dev.configs) {
            uint8_t func[9] = {};
            int funcLength = findFunctionalDescriptor(cfg.extra, func);
            bool hasDfu = false;
            for (const DfuInterfaceDesc& intf : cfg.interfaces)
                for (const DfuAltSetting& alt : intf.altsettings) {
                    if (alt.interfaceClass != kDfuClass || alt.interfaceSubClass != kDfuSubClass)
                        continue;
                    hasDfu = true;
                    // Only a result of 0 (none yet) is retried. A malformed list (-1) goes
                    // straight to the device query below.
                    if (funcLength == 0)
                        funcLength = findFunctionalDescriptor(alt.extra, func);
                }
            if (!hasDfu)
                continue;
            // A standard GET_DESCRIPTOR (request type 0x80, request 6) with the descriptor type in
            // the high byte of wValue. Only an answer of at least 2 bytes is kept.
            if (funcLength <= 0) {
                funcLength = -1;
                const int h = usb.open(d);
                if (h >= 0) {
                    const int n = usb.controlTransfer(h, 0x80, 6, uint16_t(kDfuFunctionalType << 8), 0, func,
                                                      sizeof func, 1000);
                    usb.close(h);
                    if (n >= 2)
                        funcLength = std::min(n, 9);
                }
                // A zeroed 7-byte descriptor is assumed. Its transfer size of 0 later makes
                // download() refuse the device.
                if (funcLength < 0) {
                    say("Device has DFU interface, but has no DFU functional descriptor");
                    std::memset(func, 0, sizeof func);
                    funcLength = 7;
                }
            }
            // Bytes 5-6 hold the transfer size and bytes 7-8 the DFU version, both little-endian.
            // Example: func[7] = 0x1A and func[8] = 0x01 give 0x011A.
            uint16_t version = 0x0100;
            uint16_t transferSize = 0;
            if (funcLength >= 9) {
                version = uint16_t(func[7] | func[8] << 8);
                transferSize = uint16_t(func[5] | func[6] << 8);
            } else if (funcLength == 7) {
                // A 7-byte descriptor has a transfer size but no version, so the version stays at
                // 0x0100. Any other length leaves the transfer size at 0.
                say("Deducing device DFU version from functional descriptor length\n");
                transferSize = uint16_t(func[5] | func[6] << 8);
            } else {
                say("Error obtaining DFU functional descriptor\n");
                say("Please report this as a bug!\n");
                say("Warning: Assuming DFU version 1.0\n");
                say("Warning: Transfer size can not be detected\n");
            }
            for (const DfuInterfaceDesc& intf : cfg.interfaces)
                for (size_t a = 0; a < intf.altsettings.size(); ++a) {
                    const DfuAltSetting& alt = intf.altsettings[a];
                    if (alt.interfaceClass != kDfuClass || alt.interfaceSubClass != kDfuSubClass)
                        continue;
                    const bool dfuMode = dfuModeInterface(dev.vid, dev.pid, version, alt.interfaceProtocol);
                    // In DFU mode only the first altsetting of each interface is taken. In
                    // run-time mode only altsettings with protocol 1 are taken. Each one taken
                    // becomes its own entry.
                    if (dfuMode ? a != 0 : alt.interfaceProtocol != 1)
                        continue;
                    // The device is opened here only to read the two strings. The index d is kept
                    // so that download() can open the device again.
                    const int h = usb.open(d);
                    if (h < 0) {
                        std::fprintf(stderr, "Cannot open DFU device %04x:%04x\n", dev.vid, dev.pid);
                        continue;
                    }
                    DfuInterface dif;
                    dif.vid = dev.vid;
                    dif.pid = dev.pid;
                    dif.bcdDevice = dev.bcdDevice;
                    dif.configuration = cfg.configurationValue;
                    dif.interfaceNumber = alt.interfaceNumber;
                    dif.alternateSetting = alt.alternateSetting;
                    dif.bus = dev.bus;
                    dif.address = dev.address;
                    dif.dfuMode = dfuMode;
                    dif.dfuVersion = version;
                    dif.transferSize = transferSize;
                    dif.name = readString(usb, h, alt.iInterface);
                    dif.serial = readString(usb, h, dev.iSerialNumber);
                    dif.device = d;
                    usb.close(h);
                    dif.quirks = dfuQuirks(dev.vid, dev.pid, dev.bcdDevice);
                    // The forced version replaces whatever the descriptor gave.
                    if (dif.quirks & QuirkForceDfu11)
                        dif.dfuVersion = 0x0110;
                    // Pushing to the front puts the list in reverse order of discovery.
                    found.push_front(dif);
                }
        }
    }
    return found;
}

// The 6-byte answer is bStatus, a 24-bit little-endian poll time-out, bState, then a string index.
// Example: 00 10 00 00 05 00 gives status 0, 16 ms, and dfuDNLOAD-IDLE. The poll-timeout quirk
// replaces the time-out with 5 ms.
bool DfuDownloader::getStatus(int handle, const DfuInterface& dif, DfuStatus& out)
{
    uint8_t buf[6] = {};
    const int n = m_env.usb->controlTransfer(handle, kDfuIn, DfuGetStatus, 0, dif.interfaceNumber, buf, 6,
                                             kDfuRequestTimeoutMs);
    // Cleared first so that no text or time-out from an earlier answer carries over.
    out = DfuStatus{};
    if (n != 6) {
        out.bStatus = kErrUnknown;
        out.bState = DfuError;
        return false;
    }
    out.bStatus = buf[0];
    out.pollTimeoutMs =
        (dif.quirks & QuirkPollTimeout) ? kQuirkPollMs : uint32_t(buf[1] | buf[2] << 8 | buf[3] << 16);
    out.bState = buf[4];
    // If the status string cannot be read, the text stays empty and the answer still counts as
    // valid.
    if (buf[5] != 0) {
        char text[kStatusStringBytes + 1] = {};
        const int len = m_env.usb->stringAscii(handle, buf[5], text, kStatusStringBytes);
        if (len > 0)
            out.text.assign(text, strnlen(text, size_t(len)));
    }
    return true;
}

void DfuDownloader::sayState(const DfuStatus& st)
{
    say("state(%u) = %s, status(%u) = %s\n", unsigned(st.bState), dfuStateName(st.bState),
        unsigned(st.bStatus), dfuStatusText(st.bStatus));
}

// The bar is redrawn only when its length or the whole second changes. Without a tick source the
// second stays 0, so only length changes redraw it. Example: 1000 of 4000 bytes is 25 percent and
// 6 characters.
void DfuDownloader::progress(uint64_t sent, uint64_t total)
{
    const long long percent = total ? (long long)(sent * 100 / total) : 100;
    const int length = int(percent * kBarChars / 100);
    const uint32_t second = m_env.tickMs ? m_env.tickMs() / 1000 : 0;
    if (length == m_barLength && second == m_barSecond)
        return;
    m_barLength = length;
    m_barSecond = second;
    char bar[kBarChars + 1];
    for (int i = 0; i < kBarChars; ++i)
        bar[i] = i < length ? '=' : ' ';
    bar[kBarChars] = 0;
    say("\r%s\t[%s] %3lld%% %12lld bytes", "Download", bar, percent, (long long)sent);
    // Only the final progress(size, size) reaches a full bar. While sent < total the percent is at
    // most 99 and the bar at most 24 characters.
    if (length == kBarChars)
        say("\n%s done.\n", "Download");
}

// A device left in another state by an earlier, broken session is brought back to dfuIDLE first.
bool DfuDownloader::startIdle(int handle, const DfuInterface& dif)
{
    DfuStatus st;
    if (!getStatus(handle, dif, st)) {
        say("Error during download get_status\n");
        return false;
    }
    uint8_t request = 0;
    // Clearing the error or aborting a pending transfer is followed by a fresh status check. Any
    // other state that is not dfuIDLE, such as dfuDNBUSY, fails at once.
    if (st.bState == DfuError) {
        say("Clearing status\n");
        request = DfuClrStatus;
    } else if (st.bState == DfuDnloadSync || st.bState == DfuDnloadIdle || st.bState == DfuManifestSync ||
               st.bState == DfuUploadIdle) {
        say("Aborting previous request\n");
        request = DfuAbort;
    }
    if (request != 0) {
        if (m_env.usb->controlTransfer(handle, kDfuOut, request, 0, dif.interfaceNumber, nullptr, 0,
                                       kDfuRequestTimeoutMs) < 0 ||
            !getStatus(handle, dif, st)) {
            say("Error during download get_status\n");
            return false;
        }
    }
    if (st.bState != DfuIdle) {
        sayState(st);
        return false;
    }
    return true;
}

// Steps run in this order: init, search, open, claim, set the altsetting, then startIdle and run.
// Each failure skips the rest, but close() and exit() still run once their step has succeeded.
DfuOutcome DfuDownloader::download(const uint8_t* image, size_t size)
{
    DfuUsb& usb = *m_env.usb;
    const int r = usb.init();
    if (r != 0) {
        say("unable to initialize libusb: %i\r\n", r);
        return DfuFailed;
    }
    const std::list<DfuInterface> found = search();
    if (found.empty()) {
        say("No DFU capable USB device available\r\n");
        usb.exit();
        return DfuFailed;
    }
    // The front entry is the last interface search() found.
    const DfuInterface& dif = found.front();
    DfuOutcome result = DfuFailed;
    say("Opening DFU capable USB device...\r\n");
    const int h = usb.open(dif.device);
    if (h < 0) {
        say("Cannot open device\r\n");
    } else {
        say("Claiming USB DFU Interface...\r\n");
        if (usb.claimInterface(h, dif.interfaceNumber) != 0) {
            say("Cannot claim interface\r\n");
        } else {
            say("Setting Alternate Setting #%d ...\r\n", int(dif.alternateSetting));
            if (usb.setAltSetting(h, dif.interfaceNumber, dif.alternateSetting) != 0) {
                say("Cannot set alternate interface\r\n");
            } else if (dif.transferSize == 0) {
                say("Transfer size must be specified\r\n");
            } else {
                say("Device returned transfer size %i\r\n", int(dif.transferSize));
                // Example: a device that reports 8192 sends blocks of 4096 and prints a note.
                const uint16_t transfer = std::min(dif.transferSize, kMaxTransferSize);
                if (transfer != dif.transferSize)
                    say("Transfer size limited to %i\r\n", int(transfer));
                if (startIdle(h, dif))
                    result = run(h, dif, transfer, image, size);
            }
        }
        usb.close(h);
    }
    usb.exit();
    return result;
}

// Blocks are numbered from 0. Example: 10000 bytes at 4096 go as blocks 0, 1 and 2 of 4096, 4096
// and 1808 bytes, then a zero-length block 3.
DfuOutcome DfuDownloader::run(int handle, const DfuInterface& dif, uint16_t transferSize,
                              const uint8_t* image, size_t size)
{
    DfuUsb& usb = *m_env.usb;
    say("Copying data from PC to DFU device\n");
    // -1 never equals a computed length, so the first progress call always draws.
    m_barLength = -1;
    size_t sent = 0;
    uint16_t block = 0;
    while (sent < size) {
        progress(sent, size);
        const uint16_t chunk = uint16_t(std::min<size_t>(transferSize, size - sent));
        // The device only reads from the buffer; the transfer call takes it writable.
        uint8_t* data = const_cast<uint8_t*>(image + sent);
        // A short transfer counts as a failure just like an error.
        if (usb.controlTransfer(handle, kDfuOut, DfuDnload, block, dif.interfaceNumber, data, chunk,
                                kDfuRequestTimeoutMs) != chunk) {
            say("Error during download\n");
            return DfuFailed;
        }
        DfuStatus st;
        uint64_t waited = 0;
        for (;;) {
            if (!getStatus(handle, dif, st)) {
                say("Error during download get_status\n");
                return DfuFailed;
            }
            if (st.bState == DfuDnloadIdle || st.bState == DfuError)
                break;
            // A poll time-out of 0 still counts, so a device answering busy at once is bounded too.
            if (waited >= m_env.limits.busyMs) {
                say("Device stayed busy for %llu ms\n", (unsigned long long)waited);
                return DfuFailed;
            }
            // The wait is clipped to the budget left. Example: with busyMs 60000 and 59990 ms
            // already waited, a request for 100 ms sleeps 10, and the next busy answer fails.
            const uint32_t wait =
                uint32_t(std::min<uint64_t>(st.pollTimeoutMs, m_env.limits.busyMs - waited));
            if (wait > 0)
                m_env.sleepMs(int(wait));
            waited += std::max<uint32_t>(wait, 1);
        }
        // A nonzero bStatus fails the download even when the state is dfuDNLOAD-IDLE.
        if (st.bStatus != 0 || st.bState == DfuError) {
            say(" failed!\n");
            sayState(st);
            return DfuFailed;
        }
        sent += chunk;
        ++block;
    }
    // The zero-length DFU_DNLOAD with the next block number marks the end of the image and starts
    // manifestation.
    if (usb.controlTransfer(handle, kDfuOut, DfuDnload, block, dif.interfaceNumber, nullptr, 0,
                            kDfuRequestTimeoutMs) < 0) {
        say("Error sending completion packet\n");
        return DfuFailed;
    }
    progress(size, size);
    return manifest(handle, dif);
}

DfuOutcome DfuDownloader::manifest(int handle, const DfuInterface& dif)
{
    bool ok = false;
    uint64_t waited = 0;
    DfuOutcome outcome = DfuFailed;
    // The budget is checked before the state, so an answer that arrives after manifestMs ends the
    // phase as failed whatever state it reports.
    for (;;) {
        DfuStatus st;
        if (!getStatus(handle, dif, st)) {
            // A device that is not manifestation tolerant resets here; whether the image took is
            // known only when it comes back running it.
            say("Device left during manifestation\n");
            outcome = DfuDeviceGone;
            break;
        }
        sayState(st);
        if (!st.text.empty())
            say("Device return string: %s\n", st.text.c_str());
        if (waited >= m_env.limits.manifestMs) {
            say("Device stayed in manifestation for %llu ms\n", (unsigned long long)waited);
            outcome = DfuFailed;
            break;
        }
        const uint32_t wait =
            uint32_t(std::min<uint64_t>(st.pollTimeoutMs, m_env.limits.manifestMs - waited));
        if (wait > 0)
            m_env.sleepMs(int(wait));
        waited += std::max<uint32_t>(wait, 1);
        // ok becomes true only after at least one manifestation state has been seen. A device that
        // answers dfuIDLE at once therefore ends as failed.
        if (st.bState == DfuManifestSync || st.bState == DfuManifest) {
            m_env.sleepMs(int(kManifestExtraMs));
            waited += kManifestExtraMs;
            ok = true;
            continue;
        }
        // Of the states past dfuMANIFEST, only dfuERROR clears ok. dfuMANIFEST-WAIT-RESET and
        // dfuUPLOAD-IDLE keep ok as it was.
        if (st.bState > DfuManifest) {
            if (st.bState == DfuError)
                ok = false;
        }
        say("\nDone!\n");
        outcome = ok ? DfuDone : DfuFailed;
        break;
    }
    // Logs the outcome as a number: 0 failed, 1 done, 2 device gone.
    debugLine("upd_sta_ok = %d\n", int(outcome));
    return outcome;
}

} // namespace vexlo
