#include "DeviceNotify.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "win32/DeviceNotify.h"

static_assert(sizeof(long) >= sizeof(LPARAM), "a broadcast pointer travels in a long");

namespace camwise {

namespace {

const char16_t kClassName[] = u"Sample Window Class";

std::mutex g_handlerMutex;
IDeviceChangeHandler* g_handler = nullptr;

// The notification thread of the registered handler.
std::mutex g_loopMutex;
std::condition_variable g_loopStarted;
std::thread g_loop;
bool g_loopReady = false; // the loop's window exists (or the thread gave up)
DWORD g_loopThreadId = 0; // 0 until the loop runs
HWND g_hiddenWindow = nullptr;

// Refresh threads, joined when they are found finished and when the handler goes.
struct RefreshThread
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::mutex g_refreshThreadsMutex;
std::list<RefreshThread> g_refreshThreads;
// One refresh at a time: the camera manager serialises its passes too, but a handler's own work
// around the pass must not overlap either.
std::mutex g_refreshMutex;

void reportLoopState(bool ready, DWORD threadId)
{
    {
        std::lock_guard<std::mutex> lock(g_loopMutex);
        g_loopReady = ready;
        g_loopThreadId = threadId;
    }
    g_loopStarted.notify_all();
}

LRESULT deviceNotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE) {
        qDebug() << "[ffffffff]message is" << message << "wParam is" << wParam;
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        if (g_handler) {
            return g_handler->DeviceChange(message, static_cast<unsigned int>(wParam),
                                           static_cast<long>(lParam));
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void startRefreshThread(IDeviceChangeHandler* handler, bool bAdd)
{
    std::lock_guard<std::mutex> lock(g_refreshThreadsMutex);
    for (auto it = g_refreshThreads.begin(); it != g_refreshThreads.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = g_refreshThreads.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([handler, bAdd, done] {
        {
            std::lock_guard<std::mutex> refresh(g_refreshMutex);
            handler->refreshDevices(bAdd);
        }
        done->store(true);
    });
    g_refreshThreads.push_back(RefreshThread{std::move(thread), done});
}

void joinRefreshThreads()
{
    std::list<RefreshThread> threads;
    {
        std::lock_guard<std::mutex> lock(g_refreshThreadsMutex);
        threads.swap(g_refreshThreads);
    }
    for (RefreshThread& t : threads) {
        t.thread.join();
    }
}

void endLoopThread()
{
    DWORD threadId = 0;
    {
        std::lock_guard<std::mutex> lock(g_loopMutex);
        threadId = g_loopThreadId;
    }
    if (threadId != 0 && !PostThreadMessageW(threadId, kDeviceNotifyExitMessage, 0, 0)) {
        KLOG_ERROR("Device notification thread not told to end, error:%u", GetLastError());
    }
    if (g_loop.joinable()) {
        g_loop.join();
    }
    reportLoopState(false, 0);
}

// What a device-change code means to the refresh logic.
struct DeviceChangeAction
{
    unsigned int code;
    const char* logText;
    bool refreshes; // for device-interface headers only
    bool bAdd;
};

const DeviceChangeAction kDeviceChangeActions[] = {
    {0x8000, "nativeEvent  WM_DEVICECHANGE DBT_DEVICEARRIVAL", true, true},
    {0x8001, "nativeEvent  WM_DEVICECHANGE DBT_DEVICEQUERYREMOVE", false, false},
    {0x8002, "nativeEvent  WM_DEVICECHANGE DBT_DEVICEQUERYREMOVEFAILED", false, false},
    {0x8003, "nativeEvent  WM_DEVICECHANGE DBT_DEVICEREMOVEPENDING", false, false},
    {0x8004, "nativeEvent  WM_DEVICECHANGE DBT_DEVICEREMOVECOMPLETE", true, false},
    {0x8005, "nativeEvent  WM_DEVICECHANGE DBT_DEVICETYPESPECIFIC", false, false},
};

} // namespace

int deviceNotifyThreadProc(int)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = deviceNotifyWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    // A handler registered again after an earlier one finds the class of the earlier loop gone; a
    // class left by anyone else is used as it is.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        KLOG_ERROR("RegisterClassW Failed, ErrorCode:%u", GetLastError());
        reportLoopState(true, 0);
        return -1;
    }
    const HWND window =
        CreateWindowExW(0, kClassName, u"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
    g_hiddenWindow = window;
    if (!window) {
        KLOG_ERROR("CreateWindowExW Failed, ErrorCode:%u", GetLastError());
        (void)UnregisterClassW(kClassName, wc.hInstance); // already failing; this only releases
        reportLoopState(true, 0);
        return -1;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    const HDEVNOTIFY notification = RegisterDeviceNotificationW(
        window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    if (!notification) {
        // The loop still runs so that it can be ended like any other; it just hears of no device.
        KLOG_ERROR("RegisterDeviceNotificationW Failed, ErrorCode:%u", GetLastError());
    }
    reportLoopState(true, GetCurrentThreadId());

    int result = 0;
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == kDeviceNotifyExitMessage) {
            std::printf("worker receive the exiting Message...\n");
            std::fflush(stdout);
            break;
        }
        (void)TranslateMessage(&msg); // tells only whether a key message was translated
        DispatchMessageW(&msg);
    }
    // The loop has ended: these only release, and nothing is left to tell of a failure.
    if (notification) {
        (void)UnregisterDeviceNotification(notification);
    }
    (void)DestroyWindow(window);
    g_hiddenWindow = nullptr;
    (void)UnregisterClassW(kClassName, wc.hInstance);
    return result;
}

bool registerDeviceNotifyHandler(IDeviceChangeHandler* handler)
{
    if (!handler) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        if (g_handler) {
            KLOG_ERROR("A device-change handler is registered already");
            return false;
        }
        g_handler = handler;
    }
    {
        std::unique_lock<std::mutex> lock(g_loopMutex);
        g_loopReady = false;
        g_loopThreadId = 0;
        g_loop = std::thread([] { deviceNotifyThreadProc(0); });
        g_loopStarted.wait(lock, [] { return g_loopReady; });
        if (g_loopThreadId != 0) {
            return true;
        }
    }
    // The thread gave up: the plug-in runs without hot-plug detection.
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        g_handler = nullptr;
    }
    g_loop.join();
    reportLoopState(false, 0);
    return false;
}

void unregisterDeviceNotifyHandler(IDeviceChangeHandler* handler)
{
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        if (!handler || g_handler != handler) {
            return;
        }
        g_handler = nullptr;
    }
    // No DeviceChange runs now or later, so no refresh thread starts after the loop is joined.
    endLoopThread();
    joinRefreshThreads();
}

IDeviceChangeHandler* deviceNotifyHandler()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_handler;
}

long handleDeviceChange(IDeviceChangeHandler* handler, unsigned int, unsigned int wParam, long lParam)
{
    KLOG_INFO("[DSX111111]wParam is %d", static_cast<int>(wParam));
    for (const DeviceChangeAction& action : kDeviceChangeActions) {
        if (action.code != wParam) {
            continue;
        }
        if (!action.refreshes) {
            KLOG_INFO("%s", action.logText);
            break;
        }
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            KLOG_INFO("%s", action.logText);
            startRefreshThread(handler, action.bAdd);
        }
        break;
    }
    return 0;
}

bool refreshDeviceList(bool bAdd)
{
    CSingleton<UsbDevManage>::Instance()->updateDevInfo(bAdd);
    return true;
}

char firstDriveFromMask(unsigned long unitMask)
{
    for (int i = 0; i < 26; ++i) {
        if (unitMask & (1ul << i)) {
            return static_cast<char>('A' + i);
        }
    }
    return '\0';
}

QString deviceIdOfInterface(const DEV_BROADCAST_DEVICEINTERFACE_W* record)
{
    if (!record || record->dbcc_size <= offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
        return QString();
    }
    // The name may not be terminated within the record: it ends at the record's end at the latest.
    const size_t capacity = (record->dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / 2;
    size_t length = 0;
    while (length < capacity && record->dbcc_name[length] != 0) {
        ++length;
    }
    QString id = QString::fromUtf16(record->dbcc_name, static_cast<int>(length)).mid(4);
    const int lastHash = id.lastIndexOf('#');
    if (lastHash >= 0) {
        id.truncate(lastHash);
    }
    return id.replace('#', '\\').toUpper();
}

void printInterfaceChange(const DEV_BROADCAST_DEVICEINTERFACE_W* record, bool arrival)
{
    std::printf(arrival ? "Adding %s\r\n" : "Removing %s\r\n",
                deviceIdOfInterface(record).toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace camwise
