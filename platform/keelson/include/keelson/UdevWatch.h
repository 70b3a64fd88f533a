#pragma once
// A thread that follows udev's add and remove events of one subsystem (sound cards, video4linux
// nodes). Header-only, for the libraries that watch devices through libudev (they link it themselves).
//
// The devices present when the watch starts are handed to the sink first, on the constructing thread
// and before the watch's thread starts, so that their later removal can be told with what they arrived
// with (a removed device's attributes are gone with it). Then each add and remove is handed over on the
// watch's thread, with no lock held; the destructor stops and joins that thread, and so does the
// program's end of its threads (ProcessThreads.h), for a watch that lives until the statics go.
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "keelson/ProcessThreads.h"

namespace keelson {

class UdevWatch
{
public:
    enum class Change
    {
        Present, // there when the watch started
        Added,
        Removed
    };
    using Sink = std::function<void(udev_device*, Change)>;

    UdevWatch(const char* subsystem, Sink sink) : m_sink(std::move(sink))
    {
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_udev = udev_new();
        m_monitor = m_udev ? udev_monitor_new_from_netlink(m_udev, "udev") : nullptr;
        if (!m_monitor || m_stop < 0) {
            return;
        }
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr);
        if (udev_monitor_enable_receiving(m_monitor) < 0) {
            return;
        }
        if (udev_enumerate* e = udev_enumerate_new(m_udev)) {
            udev_enumerate_add_match_subsystem(e, subsystem);
            udev_enumerate_scan_devices(e);
            for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it;
                 it = udev_list_entry_get_next(it)) {
                if (udev_device* dev = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(it))) {
                    m_sink(dev, Change::Present);
                    udev_device_unref(dev);
                }
            }
            udev_enumerate_unref(e);
        }
        m_thread = std::thread([this] { run(); });
        m_stopper = RegisterThreadStopper([this] { stop(); });
    }

    ~UdevWatch()
    {
        if (m_stopper) {
            UnregisterThreadStopper(m_stopper);
        }
        stop();
        if (m_monitor) {
            udev_monitor_unref(m_monitor);
        }
        if (m_udev) {
            udev_unref(m_udev);
        }
        if (m_stop >= 0) {
            ::close(m_stop);
        }
    }

    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

    // False when udev could not be watched (no events will come), or once the watch was stopped.
    [[nodiscard]] bool watching() const
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        return m_thread.joinable();
    }

private:
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
    }

    void run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                continue; // EINTR
            }
            if (fds[1].revents) {
                return;
            }
            udev_device* dev = udev_monitor_receive_device(m_monitor);
            if (!dev) {
                continue;
            }
            const char* action = udev_device_get_action(dev);
            if (action && std::strcmp(action, "add") == 0) {
                m_sink(dev, Change::Added);
            } else if (action && std::strcmp(action, "remove") == 0) {
                m_sink(dev, Change::Removed);
            }
            udev_device_unref(dev);
        }
    }

    Sink m_sink;
    int m_stop = -1;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    mutable std::mutex m_stopMutex; // stop() from the destructor and from the program's end
    std::thread m_thread;
    int m_stopper = 0;
};

} // namespace keelson
