#pragma once
// The firmware package file: a 48-byte little-endian header followed by the payload.
//   0  "VFWP"           magic
//   4  u16 format       1
//   6  u16 version      BCD firmware version the camera reports after the burn
//   8  u16 vid          0: any vendor
//  10  u16 pid          0: any product
//  12  u32 payload size
//  16  32 bytes         SHA-256 of the payload
#include <cstdint>
#include <string>

namespace flintbox {
namespace detail {

constexpr size_t kPackageHeaderSize = 48;
constexpr uint32_t kMaxPayloadSize = 64u * 1024u * 1024u;

struct PackageInfo
{
    uint16_t version = 0;
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint32_t payloadSize = 0;
};

// Reads and checks the file (size, magic, format, payload size, checksum). False for anything else.
bool ReadPackage(const std::string& path, PackageInfo& info);
// Header and payload as the file holds them.
std::string EncodePackage(uint16_t version, uint16_t vid, uint16_t pid, const std::string& payload);

} // namespace detail
} // namespace flintbox
