#pragma once
// CRC-32/JAMCRC: the reflected CRC-32 (polynomial 0xEDB88320, initial value 0xFFFFFFFF) without the
// final inversion. It checks the firmware images, their update header and the information block.
#include <cstddef>
#include <cstdint>

namespace vexlo {

constexpr uint32_t kJamCrcInit = 0xFFFFFFFFu;

// Continues a running CRC register; jamcrc(data, n) starts a new one.
uint32_t jamcrcUpdate(uint32_t crc, const uint8_t* data, size_t n);
inline uint32_t jamcrc(const uint8_t* data, size_t n)
{
    return jamcrcUpdate(kJamCrcInit, data, n);
}

// The table-driven form alone (slicing by eight), which the carry-less multiply form must match.
uint32_t jamcrcUpdateTable(uint32_t crc, const uint8_t* data, size_t n);

} // namespace vexlo
