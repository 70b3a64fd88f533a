/*
 * Builds every byte buffer the transports send from a mode text, the update header and the image:
 * the mode packet with its HID report and serial frame, the serial preamble, the HID stream cut
 * into fixed-size reports, and the drive's sectors. The functions keep no state and touch no
 * device. hidReportCount and hidReport describe the same stream, so a sender asks for the count
 * and then fills each report index from 0 up to count - 1.
 */
#include "Packets.h"

#include <algorithm>
#include <cstring>

namespace vexlo {

std::string_view modeText(UpdaterKind kind, bool updateAll)
{
    switch (kind) {
    case UpdaterKind::Serial:
        return "com";
    case UpdaterKind::Dfu:
        return updateAll ? "dfua" : "dfup";
    case UpdaterKind::Hid:
        return "hid";
    case UpdaterKind::Drive:
        break;
    }
    return "udisk";
}

// Worked example for "com": len is 3 and n is 4, so p[2] is 4 and p[3] is the XOR of p[4..7], that
// is 0x88 and the three letters. The zero after the text comes from the value-initialised array.
UvcModePacket modePacket(std::string_view text)
{
    UvcModePacket p{};
    // The packet has room for 31 characters and the zero.
    const size_t len = std::min(text.size(), kModePacketSize - 5 - 1);
    const size_t n = len + 1;
    p[0] = 0x99;
    p[1] = 0;
    p[2] = uint8_t(n);
    p[4] = 0x88;
    std::memcpy(&p[5], text.data(), len);
    uint8_t x = 0;
    for (size_t i = 4; i < 4 + n; ++i)
        x ^= p[i];
    p[3] = x;
    return p;
}

std::vector<uint8_t> hidModeReport(int reportId, int reportSize, const UvcModePacket& packet)
{
    // A negative reportSize is treated as 0, which gives a one-byte report holding only the id.
    // The copy below moves at most reportSize bytes of the packet.
    std::vector<uint8_t> report(size_t(std::max(reportSize, 0)) + 1, 0);
    report[0] = uint8_t(reportId);
    std::copy_n(packet.begin(), std::min(packet.size(), report.size() - 1), report.begin() + 1);
    return report;
}

std::array<uint8_t, kSerialModeFrameSize> serialModeFrame(const UvcModePacket& packet)
{
    std::array<uint8_t, kSerialModeFrameSize> frame{};
    std::copy(packet.begin(), packet.end(), frame.begin());
    return frame;
}

std::array<uint8_t, kSerialPreambleSize> serialPreamble(const UvcUpdateHeader& header, size_t imageSize)
{
    std::array<uint8_t, kSerialPreambleSize> p{};
    // The length goes out little-endian in three bytes. For example, a 0x100000-byte image gives
    // 0x100040, sent as 40 00 10. kMaxImageSize keeps this value within 24 bits.
    const uint32_t length = uint32_t(imageSize + 64);
    p[0] = 0x66;
    p[1] = 0x99;
    p[2] = uint8_t(length);
    p[3] = uint8_t(length >> 8);
    p[4] = uint8_t(length >> 16);
    std::copy(header.begin(), header.end(), p.begin() + 5);
    return p;
}

size_t hidReportCount(size_t imageSize)
{
    // Ceiling division over the 80 head bytes plus the image. 8112 image bytes make 8192 stream
    // bytes and 2 reports; 8113 make 3.
    return (kHidStreamHead + imageSize + kHidReportData - 1) / kHidReportData;
}

void hidReport(size_t index, const UvcUpdateHeader& header, const uint8_t* image, size_t imageSize,
               uint8_t* out)
{
    // Zeroing also sets out[0], the report id, to 0, and pads the final report.
    std::memset(out, 0, kHidReportSize);
    uint8_t head[kHidStreamHead] = {};
    head[0] = 0x66;
    head[1] = 0x99;
    std::copy(header.begin(), header.end(), head + 16);

    const size_t streamSize = kHidStreamHead + imageSize;
    const size_t begin = index * kHidReportData;
    const size_t end = std::min(begin + kHidReportData, streamSize);
    uint8_t* dst = out + 1;
    // Report `index` covers stream bytes [index*4096, end). A position below 80 is copied from the
    // head, and from 80 on it is copied from image[pos - 80]. Report 0 therefore carries the 80
    // head bytes followed by the first 4016 image bytes.
    for (size_t pos = begin; pos < end;) {
        if (pos < kHidStreamHead) {
            const size_t n = std::min(kHidStreamHead, end) - pos;
            std::memcpy(dst, head + pos, n);
            dst += n;
            pos += n;
        } else {
            const size_t n = end - pos;
            std::memcpy(dst, image + (pos - kHidStreamHead), n);
            dst += n;
            pos += n;
        }
    }
}

Sector infoSector(const UvcUpdateHeader& header)
{
    Sector s{};
    std::copy(header.begin(), header.end(), s.begin());
    return s;
}

Sector emptySector()
{
    return Sector{};
}

Sector resetSector()
{
    Sector s{};
    std::memcpy(s.data(), "RESET", 5);
    return s;
}

} // namespace vexlo
