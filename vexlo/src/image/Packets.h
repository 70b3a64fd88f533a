#pragma once
// The packets and reports the transports send, each built into a byte buffer: pure functions that
// need no device.
#include "Image.h"
#include "Settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexlo {

// Announces the transport to an audio update device.
constexpr size_t kModePacketSize = 36;
using UvcModePacket = std::array<uint8_t, kModePacketSize>;

// "com", "udisk", "dfua" (whole flash) or "dfup", "hid".
std::string_view modeText(UpdaterKind kind, bool updateAll);
// 0x99, 0, n = text length + 1, XOR of the n bytes from offset 4, 0x88, the text and its zero.
UvcModePacket modePacket(std::string_view text);

// The mode report to a HID audio update device: reportSize + 1 bytes, the report id, the packet,
// zeros. A report too short for the packet carries what fits.
std::vector<uint8_t> hidModeReport(int reportId, int reportSize, const UvcModePacket& packet);
// The mode packet to a serial audio update device, padded to 64 bytes.
constexpr size_t kSerialModeFrameSize = 64;
std::array<uint8_t, kSerialModeFrameSize> serialModeFrame(const UvcModePacket& packet);

// Sent in front of the image over a serial port: 0x66 0x99, image size + 64 in 24 bits, the header,
// zeros.
constexpr size_t kSerialPreambleSize = 69;
std::array<uint8_t, kSerialPreambleSize> serialPreamble(const UvcUpdateHeader& header, size_t imageSize);

// The HID data stream: 80 bytes (0x66 0x99, zeros, the header at 16, zeros) and the image, sent in
// output reports of report id 0 and 4096 stream bytes, the last one padded with zeros.
constexpr size_t kHidStreamHead = 80;
constexpr size_t kHidReportData = 4096;
constexpr size_t kHidReportSize = kHidReportData + 1;
size_t hidReportCount(size_t imageSize);
// Fills report `index` (kHidReportSize bytes) of the stream.
void hidReport(size_t index, const UvcUpdateHeader& header, const uint8_t* image, size_t imageSize,
               uint8_t* out);

// The update drive's files: "INFO" holds the header in one 512-byte sector, "MSG" a sector of
// zeros, later one that starts "RESET".
constexpr size_t kSectorSize = 512;
using Sector = std::array<uint8_t, kSectorSize>;
Sector infoSector(const UvcUpdateHeader& header);
Sector emptySector();
Sector resetSector();

} // namespace vexlo
