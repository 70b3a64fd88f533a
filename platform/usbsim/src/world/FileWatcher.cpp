/*
 * Polls one file on a thread started by the constructor, every kPollMs of wall time, and calls
 * World::ApplyFile only when the bytes read differ from the last ones seen. The destructor sets
 * m_stop under m_mutex and wakes the wait, so the thread ends within one poll and is joined.
 */
#include "world/FileWatcher.h"

#include <QFile>

#include <chrono>

#include "usbsim/World.h"

namespace usbsim {

FileWatcher::FileWatcher(std::string path) : m_path(std::move(path))
{
    m_last = readAll();
    m_thread = std::thread([this] { run(); });
}

FileWatcher::~FileWatcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QByteArray FileWatcher::readAll(bool* ok) const
{
    QFile file(QString::fromStdString(m_path));
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok) {
        *ok = opened;
    }
    // Reading one byte past 4 MiB lets a file that grew beyond ApplyFile's limit still differ from
    // m_last, so ApplyFile runs and reports the size.
    return opened ? file.read(4 * 1024 * 1024 + 1) : QByteArray();
}

void FileWatcher::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; })) {
        // The read and the reload run unlocked, so the destructor can set m_stop meanwhile.
        lock.unlock();
        bool ok = false;
        const QByteArray text = readAll(&ok);
        // A file that is missing for the moment (an editor replacing it) changes nothing.
        if (ok && text != m_last) {
            m_last = text;
            World::ApplyFile(m_path);
        }
        lock.lock();
    }
}

} // namespace usbsim
