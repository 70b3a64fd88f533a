#pragma once
// What the udev hot-plug tests share: a notification thread as the plug-in has one (a window of its own
// registered for device-change notifications of every interface class, on a thread that pumps its
// messages until the object goes), and the device tree's parent of a device instance.
#include <QString>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "win32/CfgMgr.h"
#include "win32/DeviceNotify.h"

// The instance id of a device node's parent, through the device tree; empty when there is none.
inline std::string ParentIdOf(const std::string& instanceId)
{
    DEVINST node = 0;
    DEVINST parent = 0;
    if (CM_Locate_DevNodeA(&node, instanceId.c_str(), 0) != CR_SUCCESS ||
        CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
        return {};
    }
    char16_t buffer[MAX_DEVICE_ID_LEN + 1];
    if (CM_Get_Device_IDW(parent, buffer, MAX_DEVICE_ID_LEN + 1, 0) != CR_SUCCESS) {
        return {};
    }
    return QString::fromUtf16(buffer).toStdString();
}

class DeviceChangeWindow
{
public:
    DeviceChangeWindow(const char16_t* className, WNDPROC procedure)
    {
        m_thread = std::thread([this, className, procedure] {
            WNDCLASSW cls{};
            cls.lpfnWndProc = procedure;
            cls.lpszClassName = className;
            RegisterClassW(&cls);
            HWND hwnd = CreateWindowExW(0, className, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof(filter);
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            HDEVNOTIFY registration =
                RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_threadId = registration ? GetCurrentThreadId() : DWORD(-1);
            }
            m_started.notify_all();
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                DispatchMessageW(&msg);
            }
            // Teardown of the window's thread: nothing is checked after it.
            (void)UnregisterDeviceNotification(registration);
            (void)DestroyWindow(hwnd);
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_started.wait(lock, [this] { return m_threadId != 0; });
    }

    // Whatever the checks found, the window's thread ends.
    ~DeviceChangeWindow()
    {
        (void)PostThreadMessageW(m_threadId, WM_QUIT, 0, 0); // the thread runs its queue until then
        m_thread.join();
    }

    DeviceChangeWindow(const DeviceChangeWindow&) = delete;
    DeviceChangeWindow& operator=(const DeviceChangeWindow&) = delete;

    // False when the registration failed (nothing will be heard).
    bool registered() const { return m_threadId != DWORD(-1); }

private:
    std::mutex m_mutex;
    std::condition_variable m_started;
    DWORD m_threadId = 0; // set once by the window's thread, before m_started
    std::thread m_thread;
};
