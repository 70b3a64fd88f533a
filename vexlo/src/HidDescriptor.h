#pragma once
// Reads what the HID audio update device must offer from its report descriptor: the report id and
// report count of its first output value (a data, variable item wider than one bit).
#include <cstddef>
#include <cstdint>

namespace vexlo {

struct HidOutputLayout
{
    bool found = false;
    int reportId = 0; // 0 when the descriptor declares no report ids
    int reportCount = 0;
};

HidOutputLayout firstOutputValue(const uint8_t* descriptor, size_t length);

} // namespace vexlo
