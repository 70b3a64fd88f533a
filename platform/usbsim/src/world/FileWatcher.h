#pragma once
// Watches the device file of a running program and applies it again whenever its contents change.
//
// The poll runs on the wall clock on purpose: the file is edited by a person, and a virtual test
// clock must neither speed the poll up into a busy loop nor stop it.
#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace usbsim {

class FileWatcher
{
public:
    // Reads the file once as the known contents and starts polling it.
    explicit FileWatcher(std::string path);
    // Stops and joins the poll; must not be called while holding a lock that World::ApplyFile takes.
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

private:
    QByteArray readAll(bool* ok = nullptr) const;
    void run();

    static constexpr int kPollMs = 250;
    std::string m_path;
    QByteArray m_last;
    std::mutex m_mutex; // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace usbsim
