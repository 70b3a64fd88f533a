/*
 * Simulates Windows' per-thread message queues, window classes and device-change notifications
 * over one process-wide State guarded by its mutex. CreateWindowExW gives the calling thread a
 * Queue and records a Window. RegisterDeviceNotificationW adds a Registration and, the first time
 * only, subscribes to the simulated bus, plus udev camera and microphone watchers on the real
 * device world. Each bus or udev event becomes one interface record per class, and
 * QueueDeviceChange copies it into an Entry on the queue of each matching window's thread.
 * GetMessageW pops entries on that thread, running notifications through the window procedure and
 * returning posted messages, while a thread-local QueueOwner removes a thread's queue, windows and
 * registrations when the thread ends.
 */
#include "win32/DeviceNotify.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CfgMgrUdev.h"
#include "DeviceNotifyDetail.h"
#include "usbsim/Bus.h"
#include "usbsim/DeviceWorld.h"

const GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
const GUID KSCATEGORY_CAPTURE = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const GUID KSCATEGORY_VIDEO = {0x6994AD05, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const GUID KSCATEGORY_RENDER = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// GUID is 16 bytes with no padding (asserted in the header), so memcmp compares exactly the four
// fields.
bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace {

using Buffer = std::shared_ptr<std::vector<uint8_t>>;

// One message waiting in a thread's queue. A device notification is handed to its window's
// procedure inside GetMessageW and keeps its broadcast record alive until then.
struct Entry
{
    MSG msg{};
    // True only for entries made by QueueDeviceChange; GetMessageW dispatches these instead of
    // returning them.
    bool notification = false;
    // Owns the bytes msg.lParam points into. Moving the Entry moves the shared_ptr, so the pointer
    // stays valid until the Entry is destroyed after dispatch.
    Buffer record;
};

// Held by shared_ptr, so PostThreadMessageW can push after releasing State::mutex even if the
// owning thread ends and its map entry is erased meanwhile.
struct Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> entries;
};

struct Window
{
    // Owner thread: DestroyWindow compares it with the caller, and QueueDeviceChange uses it to
    // pick the queue.
    DWORD thread = 0;
    // Kept so UnregisterClassW can refuse while a window of the class exists.
    std::u16string className;
    // Copied from the class at creation, so unregistering the class does not change live windows.
    WNDPROC proc = nullptr;
};

struct Registration
{
    HWND window = nullptr;
    bool allClasses = false;
    // Ignored when allClasses is set.
    GUID classGuid{};
};

// Lock order: State::mutex, then a Queue's mutex. No window procedure runs under either.
struct State
{
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<Queue>> queues;
    std::map<std::u16string, WNDPROC> classes;
    // Keyed by the value handed out as HWND.
    std::map<uintptr_t, Window> windows;
    std::map<uintptr_t, Registration> registrations;
    // Handles count up from separate starting values and are never reused, so a stale handle finds
    // no entry.
    uintptr_t nextWindow = 0x10000;
    uintptr_t nextRegistration = 0x20000;
    // Flips once, under the mutex, on the first registration; the bus subscription then lasts for
    // the process.
    bool busSubscribed = false;
};

State& state()
{
    // Never freed: threads that end during exit still clean up their queue here.
    static State* s = new State;
    return *s;
}

// Ids are assigned on a thread's first GetCurrentThreadId, so a t_threadId of 0 means not yet
// assigned.
std::atomic<DWORD> g_nextThreadId{1000};
thread_local DWORD t_threadId = 0;
thread_local DWORD t_lastError = 0;

// Caller holds State::mutex. Drops the thread's queue and each of its windows together with every
// registration naming that window, so QueueDeviceChange finds nothing left to deliver to the
// thread.
void removeThreadLocked(State& s, DWORD thread)
{
    s.queues.erase(thread);
    for (auto it = s.windows.begin(); it != s.windows.end();) {
        if (it->second.thread != thread) {
            ++it;
            continue;
        }
        const HWND window = reinterpret_cast<HWND>(it->first);
        for (auto r = s.registrations.begin(); r != s.registrations.end();) {
            r = r->second.window == window ? s.registrations.erase(r) : std::next(r);
        }
        it = s.windows.erase(it);
    }
}

// Ends with the thread that owns a queue: Windows takes a thread's queue and windows with it.
struct QueueOwner
{
    // Stays 0 until queueOfCurrentThread creates this thread's queue. A thread that never had a
    // queue therefore touches no state at exit.
    DWORD thread = 0;
    ~QueueOwner()
    {
        if (thread != 0) {
            State& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            removeThreadLocked(s, thread);
        }
    }
};
thread_local QueueOwner t_queueOwner;

// Used by CreateWindowExW and GetMessageW. The first call per thread creates the queue and arms
// t_queueOwner; operator[] inserts an empty pointer that is filled at once, so the map never keeps
// a null queue.
std::shared_ptr<Queue> queueOfCurrentThread()
{
    State& s = state();
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<Queue>& queue = s.queues[thread];
    if (!queue) {
        queue = std::make_shared<Queue>();
        t_queueOwner.thread = thread;
    }
    return queue;
}

// Consumes the fault injected for this function name. A non-zero code also becomes the thread's
// last error, and the caller then returns its failure value.
int takeFault(const char* function)
{
    const int code = win32::detail::DeviceNotifyFaults().take(function);
    if (code != 0) {
        SetLastError(static_cast<DWORD>(code));
    }
    return code;
}

void journal(const char* function, int result, const std::string& detail = std::string(), int command = -1)
{
    keelson::test::CallRecord record;
    record.function = function;
    record.result = result;
    record.command = command;
    // The thread's last error is recorded only for failed calls (result 0); a success journals
    // error 0.
    record.error = result ? 0 : static_cast<int>(t_lastError);
    record.detail = detail;
    win32::detail::DeviceNotifyJournal().add(std::move(record));
}

std::string guidText(const GUID& g)
{
    char text[40];
    // 36 hexadecimal digits and dashes plus two braces make 38 characters, which fit the 40-byte
    // buffer with the NUL.
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

// The interface path of a device for one interface class: its own path with the class it names
// replaced. Paths are bounded so that a record stays small whatever the device file says.
std::string interfacePath(const std::string& devicePath, const GUID& cls)
{
    constexpr size_t kMaxPath = 512;
    std::string path = devicePath.substr(0, kMaxPath);
    // Everything from the first "#{" on is dropped, including any suffix after the class, and "#"
    // plus the new class in braces is appended. A path with no "#{" keeps all of its first 512
    // characters.
    const size_t classStart = path.find("#{");
    if (classStart != std::string::npos) {
        path.resize(classStart);
    }
    return path + "#" + guidText(cls);
}

// The buffer is zero-filled, so dbcc_reserved and the name's terminating NUL come free. Size
// worked: the name starts at offset 28, so a 40-character path needs 28 + 41 * 2 = 110 bytes,
// while an empty path still gets the struct's 32.
Buffer interfaceRecord(const std::string& path, const GUID& cls)
{
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    const size_t size = std::max(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W), nameOffset + (path.size() + 1) * 2);
    Buffer record = std::make_shared<std::vector<uint8_t>>(size, 0);
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
    header.dbcc_size = static_cast<DWORD>(size);
    header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    header.dbcc_classguid = cls;
    std::memcpy(record->data(), &header, nameOffset);
    for (size_t i = 0; i < path.size(); ++i) {
        // Widened byte by byte as unsigned, so a byte above 0x7F becomes the code unit of the same
        // value and is not decoded as a multibyte sequence.
        const char16_t c = static_cast<unsigned char>(path[i]);
        std::memcpy(record->data() + nameOffset + i * 2, &c, 2);
    }
    return record;
}

// One plug or unplug gives one notification per class: the USB device class for every kind plus
// two classes by kind. A camera, for example, queues three arrivals, each passing its class so
// that only windows filtering on it or on all classes receive it.
void onBusEvent(const usbsim::BusEvent& event)
{
    std::vector<GUID> classes{GUID_DEVINTERFACE_USB_DEVICE};
    switch (event.desc.kind) {
    case usbsim::DeviceKind::Camera:
        classes.insert(classes.end(), {KSCATEGORY_CAPTURE, KSCATEGORY_VIDEO});
        break;
    case usbsim::DeviceKind::Microphone:
        classes.insert(classes.end(), {KSCATEGORY_CAPTURE, KSCATEGORY_AUDIO});
        break;
    case usbsim::DeviceKind::Speaker:
        classes.insert(classes.end(), {KSCATEGORY_AUDIO, KSCATEGORY_RENDER});
        break;
    }
    const WPARAM code =
        event.type == usbsim::BusEvent::Plugged ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    for (const GUID& cls : classes) {
        const Buffer record = interfaceRecord(interfacePath(event.desc.path, cls), cls);
        // QueueDeviceChange copies the record for each receiving window, so this buffer may go
        // when the iteration ends.
        win32::detail::QueueDeviceChange(code, reinterpret_cast<const DEV_BROADCAST_HDR*>(record->data()),
                                         &cls);
    }
}

// A camera of the machine's own, plugged or unplugged: the same interfaces as a simulated camera's.
void onUdevCamera(bool arrival, const std::string& path)
{
    // Only type, kind and path are set; onBusEvent reads nothing else of the event.
    usbsim::BusEvent event;
    event.type = arrival ? usbsim::BusEvent::Plugged : usbsim::BusEvent::Unplugged;
    event.desc.kind = usbsim::DeviceKind::Camera;
    event.desc.path = path;
    onBusEvent(event);
}

// A microphone of the machine's own (a USB sound card's capture side): a simulated microphone's
// interfaces.
void onUdevMicrophone(bool arrival, const std::string& path)
{
    usbsim::BusEvent event;
    event.type = arrival ? usbsim::BusEvent::Plugged : usbsim::BusEvent::Unplugged;
    event.desc.kind = usbsim::DeviceKind::Microphone;
    event.desc.path = path;
    onBusEvent(event);
}

} // namespace

namespace win32 {
namespace detail {

keelson::test::FaultInjector& DeviceNotifyFaults()
{
    // Never freed, like state(), so both stay usable from code that runs while threads end at
    // exit.
    static keelson::test::FaultInjector* faults = new keelson::test::FaultInjector;
    return *faults;
}

keelson::test::CallJournal& DeviceNotifyJournal()
{
    static keelson::test::CallJournal* journal = new keelson::test::CallJournal;
    return *journal;
}

// A null classGuid reaches every registration. Registrations whose window or whose thread's queue
// is gone are skipped. Each receiving window gets its own copy of the record, so one procedure's
// changes never reach another.
void QueueDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* header, const GUID* classGuid)
{
    // Bounded: a header claims its own size, which is trusted only up to a page.
    constexpr DWORD kMaxRecord = 4096;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& r : s.registrations) {
        if (classGuid && !r.second.allClasses && !(r.second.classGuid == *classGuid)) {
            continue;
        }
        const auto window = s.windows.find(reinterpret_cast<uintptr_t>(r.second.window));
        if (window == s.windows.end()) {
            continue;
        }
        const auto queue = s.queues.find(window->second.thread);
        if (queue == s.queues.end()) {
            continue;
        }
        Entry entry;
        entry.notification = true;
        entry.msg.hwnd = r.second.window;
        entry.msg.message = WM_DEVICECHANGE;
        entry.msg.wParam = event;
        if (header) {
            // The copy is at least the 12-byte header and at most 4096 bytes. A header claiming 8
            // gets 12 bytes with the last 4 zero, and one claiming 10000 is cut to 4096. dbch_size
            // is then rewritten so it describes the copy.
            const DWORD size =
                std::min(std::max<DWORD>(header->dbch_size, sizeof(DEV_BROADCAST_HDR)), kMaxRecord);
            entry.record = std::make_shared<std::vector<uint8_t>>(size, 0);
            std::memcpy(entry.record->data(), header, std::min<DWORD>(size, header->dbch_size));
            reinterpret_cast<DEV_BROADCAST_HDR*>(entry.record->data())->dbch_size = size;
            entry.msg.lParam = reinterpret_cast<LPARAM>(entry.record->data());
        }
        // Journaled under State::mutex, once per receiving window, with the device type taken from
        // the caller's header.
        KEELSON_JOURNAL(journal("WM_DEVICECHANGE", 1,
                                header ? std::to_string(header->dbch_devicetype) : "none",
                                static_cast<int>(event)));
        {
            // Taken while State::mutex is held, which matches the lock order on State.
            std::lock_guard<std::mutex> queueLock(queue->second->mutex);
            queue->second->entries.push_back(std::move(entry));
        }
        // Notified after the queue lock is released; GetMessageW's wait checks the deque again, so
        // waking it is all this needs.
        queue->second->wake.notify_one();
    }
}

int RegisteredWindowCount()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counts registrations rather than distinct windows: a window registered twice counts twice.
    return static_cast<int>(s.registrations.size());
}

} // namespace detail
} // namespace win32

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0) {
        // The atomic counter keeps ids distinct across threads. The first one is 1000, so 0 is
        // never handed out.
        t_threadId = g_nextThreadId++;
    }
    return t_threadId;
}

HMODULE GetModuleHandleW(const char16_t* moduleName)
{
    static HINSTANCE__* const executable = reinterpret_cast<HINSTANCE__*>(uintptr_t(0x400000));
    // Any non-null name gives null; null gives a fixed non-null handle for the executable.
    return moduleName ? nullptr : executable;
}

// An injected fault is checked before the arguments, so it fails even a valid class. Atoms count
// up from 0xC000 on success only. An empty or duplicate name fails.
ATOM RegisterClassW(const WNDCLASSW* wndClass)
{
    static std::atomic<ATOM> nextAtom{0xC000};
    if (takeFault("RegisterClassW")) {
        KEELSON_JOURNAL(journal("RegisterClassW", 0));
        return 0;
    }
    if (!wndClass || !wndClass->lpfnWndProc || !wndClass->lpszClassName || !wndClass->lpszClassName[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        KEELSON_JOURNAL(journal("RegisterClassW", 0));
        return 0;
    }
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::u16string name(wndClass->lpszClassName);
    if (s.classes.count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        KEELSON_JOURNAL(journal("RegisterClassW", 0));
        return 0;
    }
    s.classes[name] = wndClass->lpfnWndProc;
    const ATOM atom = nextAtom++;
    KEELSON_JOURNAL(journal("RegisterClassW", atom));
    return atom;
}

// The instance argument is ignored, because classes are keyed by name alone. A window of the class
// on any thread blocks removal.
BOOL UnregisterClassW(const char16_t* className, HINSTANCE)
{
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::u16string name(className);
    if (!s.classes.count(name)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return 0;
    }
    for (const auto& w : s.windows) {
        if (w.second.className == name) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return 0;
        }
    }
    s.classes.erase(name);
    return 1;
}

HWND CreateWindowExW(DWORD, const char16_t* className, const char16_t*, DWORD, int, int, int, int, HWND,
                     void*, HINSTANCE, void*)
{
    if (takeFault("CreateWindowExW")) {
        KEELSON_JOURNAL(journal("CreateWindowExW", 0));
        return nullptr;
    }
    // Runs before the class lookup, so the calling thread has a queue even when creation then
    // fails for an unknown class.
    const std::shared_ptr<Queue> queue = queueOfCurrentThread();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null class name is treated like an unknown one.
    const auto cls = className ? s.classes.find(className) : s.classes.end();
    if (cls == s.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        KEELSON_JOURNAL(journal("CreateWindowExW", 0));
        return nullptr;
    }
    const uintptr_t handle = s.nextWindow++;
    s.windows[handle] = Window{GetCurrentThreadId(), cls->first, cls->second};
    KEELSON_JOURNAL(journal("CreateWindowExW", 1));
    return reinterpret_cast<HWND>(handle);
}

// The call fails with ERROR_INVALID_WINDOW_HANDLE for a window owned by another thread or already
// gone. Notifications already queued for a destroyed window stay queued, and DispatchMessageW
// returns 0 for them without calling a procedure.
BOOL DestroyWindow(HWND window)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == s.windows.end() || it->second.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    for (auto r = s.registrations.begin(); r != s.registrations.end();) {
        r = r->second.window == window ? s.registrations.erase(r) : std::next(r);
    }
    s.windows.erase(it);
    return 1;
}

// Checks run in this order: fault, filter and flags, then the window. Flags may be 0 or 0x4 only;
// 0x1 fails because 0x1 & ~0x4 is not 0. The window may belong to any thread.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* notificationFilter, DWORD flags)
{
    if (takeFault("RegisterDeviceNotificationW")) {
        KEELSON_JOURNAL(journal("RegisterDeviceNotificationW", 0));
        return nullptr;
    }
    const auto* filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(notificationFilter);
    if (!filter || filter->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ||
        filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        (flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        KEELSON_JOURNAL(journal("RegisterDeviceNotificationW", 0));
        return nullptr;
    }
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const HWND window = static_cast<HWND>(recipient);
    if (!s.windows.count(reinterpret_cast<uintptr_t>(window))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        lock.unlock();
        KEELSON_JOURNAL(journal("RegisterDeviceNotificationW", 0));
        return nullptr;
    }
    Registration registration;
    registration.window = window;
    registration.allClasses = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    registration.classGuid = filter->dbcc_classguid;
    const uintptr_t handle = s.nextRegistration++;
    s.registrations[handle] = registration;
    // Decided under the lock, so only the first successful registration subscribes. The
    // subscription and the watchers start after the lock is released.
    const bool subscribe = !s.busSubscribed;
    s.busSubscribed = true;
    lock.unlock();
    if (subscribe) {
        // For the life of the process: registrations come and go, the bus's events are filtered here.
        usbsim::Bus::Instance()->subscribe(onBusEvent);
        if (usbsim::ChosenDeviceWorld() == usbsim::DeviceWorld::Real) {
            win32::detail::WatchUdevCameras(onUdevCamera);
            win32::detail::WatchUdevMicrophones(onUdevMicrophone);
        }
    }
    KEELSON_JOURNAL(journal("RegisterDeviceNotificationW", 1,
                            registration.allClasses ? "all" : guidText(registration.classGuid)));
    return reinterpret_cast<HDEVNOTIFY>(handle);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only registration handles are known. A window handle or a handle already removed fails with
    // ERROR_INVALID_PARAMETER, and any thread may unregister.
    if (s.registrations.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return 1;
}

// Only the unfiltered form is supported: any window or range gives -1. Each entry is moved out
// under the queue lock and handled after releasing it, so a procedure may post to this thread or
// register without blocking on that lock.
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg || window || filterMin || filterMax) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const std::shared_ptr<Queue> queue = queueOfCurrentThread();
    for (;;) {
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            // The predicate form waits again after a spurious wake and returns at once if entries
            // are already waiting.
            queue->wake.wait(lock, [&] { return !queue->entries.empty(); });
            entry = std::move(queue->entries.front());
            queue->entries.pop_front();
        }
        if (!entry.notification) {
            *msg = entry.msg;
            // Only PostThreadMessageW entries get here; they carry no window, and time and pt stay
            // zero.
            return msg->message == WM_QUIT ? 0 : 1;
        }
        // A notification is sent, not posted: its window's procedure gets it here and the caller
        // never sees it.
        DispatchMessageW(&entry.msg);
    }
}

BOOL TranslateMessage(const MSG*)
{
    return 0; // no keyboard input reaches these windows
}

// The procedure is looked up under State::mutex and called after releasing it, so it may call back
// into these functions. A null or destroyed window gives 0 without a call.
LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg || !msg->hwnd) {
        return 0;
    }
    WNDPROC proc = nullptr;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.windows.find(reinterpret_cast<uintptr_t>(msg->hwnd));
        if (it == s.windows.end()) {
            return 0;
        }
        proc = it->second.proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcW(HWND, UINT message, WPARAM, LPARAM)
{
    // 1 for WM_DEVICECHANGE, 0 for every other message.
    return message == WM_DEVICECHANGE ? 1 : 0;
}

// Succeeds only for a thread that already has a queue, which it gets by creating a window or
// calling GetMessageW. The queue is copied out under State::mutex and filled under its own lock
// only.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (takeFault("PostThreadMessageW")) {
        KEELSON_JOURNAL(journal("PostThreadMessageW", 0, std::string(), static_cast<int>(message)));
        return 0;
    }
    std::shared_ptr<Queue> queue;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.queues.find(threadId);
        if (it != s.queues.end()) {
            queue = it->second;
        }
    }
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        KEELSON_JOURNAL(journal("PostThreadMessageW", 0, std::string(), static_cast<int>(message)));
        return 0;
    }
    Entry entry;
    entry.msg.message = message;
    entry.msg.wParam = wParam;
    entry.msg.lParam = lParam;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->entries.push_back(std::move(entry));
    }
    queue->wake.notify_one();
    KEELSON_JOURNAL(journal("PostThreadMessageW", 1, std::string(), static_cast<int>(message)));
    return 1;
}
