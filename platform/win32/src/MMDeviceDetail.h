#pragma once
// What the render endpoints share with their test seam.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "keelson/CallRecorder.h"
#include "usbsim/Types.h"

namespace win32 {
namespace detail {

struct EndpointState
{
    keelson::test::FaultInjector faults;
    keelson::test::CallJournal journal;
    std::atomic<int> liveObjects{0};

    std::mutex levelMutex; // guards levels
    // The scalar last set on a speaker's endpoint and the volume it gave the speaker: while the speaker
    // still has that volume the scalar is read back exactly, else the speaker's volume counts.
    struct Level
    {
        float scalar = 0.0f;
        int32_t percent = 0;
    };
    std::map<usbsim::DeviceId, Level> levels;

    static EndpointState& Get();
};

} // namespace detail
} // namespace win32
