/*
 * Walks a HID report descriptor to find the global state in force at its first output value, and
 * whether the descriptor declares report ids. forEachItem splits each short item's prefix into
 * type, tag and a little-endian value and passes them to a callback, which can end the walk by
 * returning false.
 */
#include "HidDescriptor.h"

#include <vector>

namespace vexlo {
namespace {

// Values of prefix bits 2-3.
enum ItemType
{
    Main = 0,
    Global = 1,
};

// Values of prefix bits 4-7; MainOutput and GlobalReportCount share 9 because each is read
// together with a different type.
enum Tag
{
    MainOutput = 9,
    GlobalReportSize = 7,
    GlobalReportId = 8,
    GlobalReportCount = 9,
    GlobalPush = 10,
    GlobalPop = 11,
};

struct GlobalState
{
    uint32_t reportSize = 0;
    uint32_t reportId = 0;
    uint32_t reportCount = 0;
};

// Calls item(type, tag, value) for each short item in order until it returns false; long items are
// skipped, a cut item ends the walk.
template <typename F> void forEachItem(const uint8_t* d, size_t length, F item)
{
    size_t i = 0;
    while (i < length) {
        const uint8_t prefix = d[i];
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (i + 1 >= length)
                break;
            i += 3 + d[i + 1];
            continue;
        }
        // Size code 3 means 4 data bytes. Example: prefix 0x95 has size code 1, type 1 and tag 9,
        // which is a one-byte Report Count.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > length)
            break;
        uint32_t value = 0;
        for (size_t k = 0; k < size; ++k)
            value |= uint32_t(d[i + 1 + k]) << (8 * k);
        if (!item((prefix >> 2) & 3, prefix >> 4, value))
            break;
        i += 1 + size;
    }
}

} // namespace

bool declaresReportIds(const uint8_t* d, size_t length)
{
    bool found = false;
    forEachItem(d, length, [&](int type, int tag, uint32_t) {
        // The walk stops at the first Report ID item, so found stays true; every other item leaves
        // it false.
        found = type == Global && tag == GlobalReportId;
        return !found;
    });
    return found;
}

HidOutputLayout firstOutputValue(const uint8_t* d, size_t length)
{
    HidOutputLayout layout;
    GlobalState g;
    std::vector<GlobalState> stack;
    forEachItem(d, length, [&](int type, int tag, uint32_t value) {
        if (type == Global) {
            switch (tag) {
            case GlobalReportSize:
                g.reportSize = value;
                break;
            case GlobalReportId:
                g.reportId = value;
                break;
            case GlobalReportCount:
                g.reportCount = value;
                break;
            case GlobalPush:
                // Push copies the current globals, up to 64 levels; a Pop with nothing pushed
                // keeps the current state.
                if (stack.size() < 64)
                    stack.push_back(g);
                break;
            case GlobalPop:
                if (!stack.empty()) {
                    g = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == Main && tag == MainOutput) {
            const bool constant = value & 1;
            const bool variable = value & 2;
            // Bit 0 marks a constant item and bit 1 a variable one. One-bit fields are passed
            // over, and the first item that qualifies ends the walk with the globals then in
            // force.
            if (!constant && variable && g.reportSize > 1) {
                layout.found = true;
                layout.reportId = int(g.reportId);
                layout.reportCount = int(g.reportCount);
                return false;
            }
        }
        return true;
    });
    return layout;
}

} // namespace vexlo
