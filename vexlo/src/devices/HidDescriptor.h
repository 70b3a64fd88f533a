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

// Whether the descriptor has any Report ID item. hidraw lays reports out by it: with one, byte 0 of
// every report read is its id; without, a report starts with its data.
bool declaresReportIds(const uint8_t* descriptor, size_t length);

} // namespace vexlo
