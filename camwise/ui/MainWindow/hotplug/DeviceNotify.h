#pragma once
// Hot-plug detection of the plug-in. A notification thread owns a hidden window registered for
// device-interface notifications of all classes; each arrival or removal of a device interface starts
// a refresh thread that re-enumerates cameras and microphones through the camera manager, whose events
// then reach the preview area and the pages.
//
// The central frame implements IDeviceChangeHandler, registers itself once it is built and
// unregisters before it is destroyed.
//
// Threads and locks: the handler pointer is guarded by the handler mutex, held while the notification
// thread runs the handler's DeviceChange (which only logs and starts threads) so that unregistering
// waits for a running DeviceChange and no notification reaches the handler afterwards. Refresh threads
// run the handler's refreshDevices one at a time under the refresh mutex; unregistering quits and joins
// the notification thread, then joins every refresh thread, so a refresh running at that moment ends
// before unregisterDeviceNotifyHandler returns. Register and unregister on the GUI thread, never from
// inside the handler.
#include <QString>

struct DEV_BROADCAST_DEVICEINTERFACE_W;

namespace camwise {

class IDeviceChangeHandler
{
public:
    virtual ~IDeviceChangeHandler() = default;
    // WM_DEVICECHANGE on the notification thread; usually handleDeviceChange(this, ...).
    virtual long DeviceChange(unsigned int message, unsigned int wParam, long lParam) = 0;
    // The body of one refresh thread; usually refreshDeviceList(bAdd).
    virtual bool refreshDevices(bool bAdd) = 0;
};

// The message the notification loop ends on.
constexpr unsigned int kDeviceNotifyExitMessage = 0x0400 + 1; // WM_USER + 1

// Starts the notification thread for the handler and returns once its window is registered; false
// (nothing registered, nothing left running) when another handler is registered or the thread could
// not create its window.
bool registerDeviceNotifyHandler(IDeviceChangeHandler* handler);
// Stops notifications to the handler: the loop is quit and joined, running refreshes finish. Nothing
// for a handler that is not the registered one.
void unregisterDeviceNotifyHandler(IDeviceChangeHandler* handler);
// The registered handler, null when none.
IDeviceChangeHandler* deviceNotifyHandler();

// The notification thread's body: -1 when its window class or window cannot be made, 0 when it ends.
int deviceNotifyThreadProc(int unused);

// What the central frame's DeviceChange does: arrivals and removals of device interfaces start a
// refresh thread (true for an arrival), every other event is logged or ignored. Returns 0.
long handleDeviceChange(IDeviceChangeHandler* handler, unsigned int message, unsigned int wParam,
                        long lParam);
// What the central frame's refreshDevices does: one pass of the camera manager. Returns true.
bool refreshDeviceList(bool bAdd);

// The drive letter of the lowest unit set in a volume's unit mask ('A' for bit 0); only 26 bits are
// looked at, and '\0' comes back when none of them is set.
char firstDriveFromMask(unsigned long unitMask);
// The device instance id an interface path names ("\\?\USB#VID_1&PID_2#SN#{class}" gives
// "USB\VID_1&PID_2\SN"), in capitals; bounded to the record's own size.
QString deviceIdOfInterface(const DEV_BROADCAST_DEVICEINTERFACE_W* record);
// Writes "Adding <id>" or "Removing <id>" to standard output.
void printInterfaceChange(const DEV_BROADCAST_DEVICEINTERFACE_W* record, bool arrival);

} // namespace camwise
