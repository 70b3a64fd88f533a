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
    connect(this, &RecordingRepairer::signalRepairLeftOnWorker, this, &RecordingRepairer::signalRepairLeft,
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

bool RecordingRepairer::tellLeft(const std::string& path)
{
    return m_told.insert(path).second;
}

void RecordingRepairer::onRepairEvent(const char* path, int event, int64_t value, void* user)
{
    if (!path) {
        return;
    }
    auto* self = static_cast<RecordingRepairer*>(user);
    const QString name = QFile::decodeName(path);
    switch (event) {
    case MX_REPAIR_COMPLETED:
        // Left before and completed now: should it be left again, the user hears of it again.
        self->m_told.erase(path);
        emit self->signalRepairedOnWorker(name, std::max<int64_t>(value, 0), QPrivateSignal());
        break;
    case MX_REPAIR_NO_ROOM:
        if (self->tellLeft(path)) {
            emit self->signalRepairLeftOnWorker(name, LeftNoRoom, std::max<int64_t>(value, 0),
                                                QPrivateSignal());
        }
        break;
    case MX_REPAIR_DAMAGED:
        if (self->tellLeft(path)) {
            emit self->signalRepairLeftOnWorker(name, LeftDamaged, 0, QPrivateSignal());
        }
        break;
    case MX_REPAIR_FAILED:
        if (self->tellLeft(path)) {
            emit self->signalRepairLeftOnWorker(name, LeftFailed, value, QPrivateSignal());
        }
        break;
    default:
        KLOG_WARN("The repair told of %s with an unknown event %d.", path, event);
        break;
    }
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
        const int rc = MX_RepairUnfinishedEx(local.c_str(), &m_cancel, &RecordingRepairer::onRepairEvent,
                                             this, &repaired);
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
