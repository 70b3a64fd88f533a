// The world's test seam: tests take the world over and plug exactly the devices they want.
#include "usbsim/UsbSimTestControl.h"

#include "usbsim/Bus.h"
#include "usbsim/World.h"
#include "world/WorldState.h"

namespace usbsim {

namespace test {

void TakeOverWorld()
{
    WorldState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.takenOver = true;
        s.managed.clear();
    }
    World::Stop();
    Bus::Instance()->unplugAll();
}

void ReleaseWorld()
{
    WorldState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.takenOver = false;
    s.started = false;
}

} // namespace test

} // namespace usbsim
