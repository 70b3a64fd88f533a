#pragma once
// The information exports: identification strings read and written through the extension unit,
// serial, reboot and the camera's firmware version.
#include "vexlo.h"

namespace vexlo {

// A reference to the camera of a record, taken under the device-list lock. It is empty when the
// record is not a valid camera of the current table, so a record left over from an earlier
// enumeration is refused instead of reaching a released handle.
class CameraRef
{
public:
    explicit CameraRef(const UvcDevInst* inst);
    ~CameraRef();
    CameraRef(const CameraRef&) = delete;
    CameraRef& operator=(const CameraRef&) = delete;

    VexloCamera* get() const { return m_camera; }
    explicit operator bool() const { return m_camera != nullptr; }

private:
    VexloCamera* m_camera = nullptr;
};

int getDevInfo(UvcDevInst* inst, UvcDevInfo* out);
int setDevInfo(UvcDevInst* inst, const UvcDevInfo* info);
int setSerial(UvcDevInst* inst, const char16_t* serial);
int rebootDev(UvcDevInst* inst);
UvcFwVersion getFirmwareVersion(UvcDevInst* inst);

} // namespace vexlo
