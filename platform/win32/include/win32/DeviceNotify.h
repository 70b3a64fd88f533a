#pragma once
// Windows' message queues, hidden windows and device-change notifications, on Linux. A thread gets a
// message queue with its first window; windows belong to the thread that created them, and their
// procedure runs on that thread inside GetMessageW. A window registered with
// RegisterDeviceNotificationW receives WM_DEVICECHANGE for every device plugged into or unplugged from
// the simulated USB world: one DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE per interface class the
// device exposes (a camera is a USB device, a capture and a video device), each with a
// DEV_BROADCAST_DEVICEINTERFACE_W whose name is the interface path. The broadcast record lives until
// the window procedure returns.
//
// Notifications are queued to the window's thread; the plugging thread does not wait for them. When a
// thread ends, its queue, its windows and their registrations go with it, so nothing is delivered to a
// thread that is gone. All functions are thread-safe.
#include "win32/Win32Export.h"
#include <cstdint>

using BOOL = int;
using UINT = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct HWND__;
struct HINSTANCE__;
struct HDEVNOTIFY__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HANDLE = void*;
using HDEVNOTIFY = HDEVNOTIFY__*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WIN32_API GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
WIN32_API bool operator==(const GUID& a, const GUID& b);

struct WIN32_API POINT
{
    int32_t x;
    int32_t y;
};

struct WIN32_API MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WIN32_API WNDCLASSW
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    void* hIcon;
    void* hCursor;
    void* hbrBackground;
    const char16_t* lpszMenuName;
    const char16_t* lpszClassName;
};

// Every broadcast starts with this header; dbch_devicetype says which record follows.
struct WIN32_API DEV_BROADCAST_HDR
{
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12, "broadcast header is 12 bytes");

struct WIN32_API DEV_BROADCAST_DEVICEINTERFACE_W
{
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char16_t dbcc_name[1]; // NUL-terminated interface path; the record is as long as dbcc_size says
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "interface broadcast is 32 bytes");

struct WIN32_API DEV_BROADCAST_VOLUME
{
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
};
static_assert(sizeof(DEV_BROADCAST_VOLUME) == 20, "volume broadcast is 20 bytes");

constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
constexpr WPARAM DBT_DEVICEQUERYREMOVEFAILED = 0x8002;
constexpr WPARAM DBT_DEVICEREMOVEPENDING = 0x8003;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr WPARAM DBT_DEVICETYPESPECIFIC = 0x8005;

constexpr DWORD DBT_DEVTYP_OEM = 0;
constexpr DWORD DBT_DEVTYP_VOLUME = 2;
constexpr DWORD DBT_DEVTYP_PORT = 3;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DBT_DEVTYP_HANDLE = 6;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0;
constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 0x4;

constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

// Interface classes of the simulated devices.
extern WIN32_API const GUID GUID_DEVINTERFACE_USB_DEVICE; // every USB device
extern WIN32_API const GUID KSCATEGORY_CAPTURE;           // cameras and microphones
extern WIN32_API const GUID KSCATEGORY_VIDEO;             // cameras
extern WIN32_API const GUID KSCATEGORY_AUDIO;             // microphones and speakers
extern WIN32_API const GUID KSCATEGORY_RENDER;            // speakers

WIN32_API DWORD GetLastError();
WIN32_API void SetLastError(DWORD error);
// A number per thread, never 0.
WIN32_API DWORD GetCurrentThreadId();
// The process's module; only null (the executable) is known.
WIN32_API HMODULE GetModuleHandleW(const char16_t* moduleName);

// 0 on failure: a null procedure or class name, or a class of that name already registered.
WIN32_API ATOM RegisterClassW(const WNDCLASSW* wndClass);
// Fails while a window of the class exists.
[[nodiscard]] WIN32_API BOOL UnregisterClassW(const char16_t* className, HINSTANCE instance);
// The window belongs to the calling thread, which gets its message queue now. Null when the class is
// unknown. Windows are never shown; position, size, parent and menu are kept by nobody.
WIN32_API HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName,
                               DWORD style, int x, int y, int width, int height, HWND parent, void* menu,
                               HINSTANCE instance, void* param);
// Only the owning thread may destroy a window; its registrations end with it.
[[nodiscard]] WIN32_API BOOL DestroyWindow(HWND window);

// recipient: a window (DEVICE_NOTIFY_WINDOW_HANDLE). The filter must be a DEV_BROADCAST_DEVICEINTERFACE_W
// of at least 32 bytes; with DEVICE_NOTIFY_ALL_INTERFACE_CLASSES its class is ignored.
WIN32_API HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* notificationFilter, DWORD flags);
[[nodiscard]] WIN32_API BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

// Waits for the next message of the calling thread's queue; device notifications for its windows are
// handed to their procedures meanwhile. 0 for WM_QUIT, -1 on error (a window or message filter is not
// offered), else non-zero.
[[nodiscard]] WIN32_API BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
[[nodiscard]] WIN32_API BOOL TranslateMessage(const MSG* msg);
WIN32_API LRESULT DispatchMessageW(const MSG* msg);
WIN32_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// False (ERROR_INVALID_THREAD_ID) when that thread has no message queue.
[[nodiscard]] WIN32_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
