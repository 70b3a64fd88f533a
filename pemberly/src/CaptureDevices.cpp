#include "CaptureDevices.h"

#ifdef VISTRO_TEST_CONTROL
#include "PemberlyTestControl.h"
#endif

#include <cstring>

namespace pemberly {
namespace {

DeviceSource& installedSource()
{
    static DeviceSource source;
    return source;
}

} // namespace

#ifdef VISTRO_TEST_CONTROL
namespace test {

void InstallDeviceSource(DeviceSource source)
{
    installedSource() = std::move(source);
}

} // namespace test
#endif

QVector<CaptureDevice> captureDevices(int kind)
{
    const int k = kind == AudioInput ? AudioInput : VideoInput;
    if (installedSource())
        return installedSource()(k);
    return systemCaptureDevices(k);
}

int copyChoice(const QString& name, char16_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return 0;
    // A cut device name would name another device or none: it is not handed out.
    if (name.size() > capacity - 1) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, name.utf16(), size_t(name.size()) * sizeof(char16_t));
    buffer[name.size()] = 0;
    return name.size();
}

} // namespace pemberly
