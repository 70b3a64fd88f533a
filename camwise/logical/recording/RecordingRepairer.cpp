#include "recording/RecordingRepairer.h"

#include <QFile>

#include <algorithm>

#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "morphex/Morphex.h"

namespace camwise {

std::shared_ptr<RecordingRepairer> RecordingRepairer::instance()
{
    static std::mutex mutex;
    static std::weak_ptr<RecordingRepairer> current;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<RecordingRepairer> held = current.lock();
    if (!held) {
        held.reset(new RecordingRepairer);
        current = held;
    }
    return held;
}

RecordingRepairer::RecordingRepairer()
{
    // Emitted on the repair thread, delivered on this object's thread.
    connect(this, &RecordingRepairer::signalRepairedOnWorker, this, &RecordingRepairer::signalRepaired,
            Qt::QueuedConnection);
    m_thread = std::thread([this] { run(); });
}

RecordingRepairer::~RecordingRepairer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    __atomic_store_n(&m_cancel, 1, __ATOMIC_RELEASE);
    m_wake.notify_all();
    m_thread.join();
}

void RecordingRepairer::repair(const std::string& folder)
{
    if (folder.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_queue.begin(), m_queue.end(), folder) != m_queue.end()) {
            return;
        }
        m_queue.push_back(folder);
    }
    m_wake.notify_all();
}

void RecordingRepairer::repairAtStart(const std::string& folder)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStartAsked) {
            return;
        }
        m_bStartAsked = true;
    }
    repair(folder);
}

bool RecordingRepairer::busy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRepairing || !m_queue.empty();
}

void RecordingRepairer::onRepairEvent(const char* path, int event, int64_t value, void* user)
{
    if (event != MX_REPAIR_COMPLETED) {
        return;
    }
    auto* self = static_cast<RecordingRepairer*>(user);
    emit self->signalRepairedOnWorker(QFile::decodeName(path), value, QPrivateSignal());
}

void RecordingRepairer::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
        if (m_bStop) {
            return;
        }
        const std::string folder = m_queue.front();
        m_queue.pop_front();
        m_bRepairing = true;
        lock.unlock();

        const std::string local = UTF8ToLocal(folder);
        int repaired = 0;
        const int rc =
            MX_RepairUnfinishedEx(local.c_str(), &m_cancel, &RecordingRepairer::onRepairEvent, this, &repaired);
        if (rc == MX_ERR_CANCELLED) {
            KLOG_INFO("The repair of %s was cancelled after %d recordings; the rest wait for the next start.",
                      local.c_str(), repaired);
        } else if (rc != MX_OK) {
            KLOG_WARN("The unfinished recordings in %s could not be repaired, error %d.", local.c_str(), rc);
        } else if (repaired > 0) {
            KLOG_INFO("%d unfinished recordings in %s were completed.", repaired, local.c_str());
        }

        lock.lock();
        m_bRepairing = false;
    }
}

} // namespace camwise
