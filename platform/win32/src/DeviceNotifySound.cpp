// Hot-plug of the machine's own microphones: udev's sound cards with a capture side on USB, told by
// the path the camera SDK lists the microphone with.
#include <mutex>

#include "CfgMgrUdev.h"
#include "alsaio/SoundWatch.h"

namespace win32 {
namespace detail {

void WatchUdevMicrophones(std::function<void(bool, const std::string&)> sink)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        // Destroyed at exit, which stops and joins its thread.
        static alsaio::SoundWatch watch([sink = std::move(sink)](const alsaio::SoundEvent& e) {
            const std::string path = e.capture ? alsaio::MicrophonePath(e.usb) : std::string();
            if (!path.empty()) {
                sink(e.arrival, path);
            }
        });
    });
}

} // namespace detail
} // namespace win32
