#include "recording/RecordingRepairer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

#include "basalt/FileRead.h"
#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "morphex/Morphex.h"
#include "recording/SnapshotFile.h"

namespace camwise {

namespace {

// Where the files told of as left are kept, and how many at most.
const char kToldSection[] = "recordingRepair";
const char kToldKey[] = "toldLeft";
constexpr int kToldKept = 256;
const char kMarkerSuffix[] = ".unfinished";

long long nanoseconds(const statx_timestamp& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A file told of as left: "<reason>:<file>:<path>", where <file> tells that file from another one
// put under its name since, or copied over it in place (its device, inode, birth where the file
// system keeps it, size and last write; 0 when it cannot be looked at). A repair that leaves a file
// puts its last write back.
QString toldEntry(const QString& path, int reason)
{
    struct statx sx;
    QString file = QStringLiteral("0");
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME, &sx) == 0) {
        const long long born = (sx.stx_mask & STATX_BTIME) ? nanoseconds(sx.stx_btime) : 0;
        file = QStringLiteral("%1.%2.%3.%4.%5.%6")
                   .arg(sx.stx_dev_major)
                   .arg(sx.stx_dev_minor)
                   .arg(static_cast<qulonglong>(sx.stx_ino))
                   .arg(born)
                   .arg(static_cast<qulonglong>(sx.stx_size))
                   .arg(nanoseconds(sx.stx_mtime));
    }
    return QStringLiteral("%1:%2:%3").arg(reason).arg(file, path);
}

QString toldPath(const QString& entry)
{
    return entry.section(QLatin1Char(':'), 2);
}

} // namespace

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
    connect(this, &RecordingRepairer::signalRepairLeftNoRoomOnWorker, this,
            &RecordingRepairer::signalRepairLeftNoRoom, Qt::QueuedConnection);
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

bool RecordingRepairer::noteTold(const QString& entry)
{
    if (m_told.contains(entry)) {
        return false;
    }
    m_told << entry;
    m_bToldChanged = true;
    return true;
}

void RecordingRepairer::tellNoRoom(const std::string& folder, bool whole)
{
    // In Morphex's order (oldest first), which stays while they wait.
    const QStringList& now = m_run.noRoomTold;
    QStringList& told = m_noRoomTold[folder];
    // A run cut short has not looked at every file: only a new one is news.
    const bool fresh = whole ? now != told
                             : std::any_of(now.begin(), now.end(),
                                           [&told](const QString& entry) { return !told.contains(entry); });
    if (fresh && !now.isEmpty()) {
        emit signalRepairLeftNoRoomOnWorker(m_run.noRoomPaths, m_run.noRoomKnown ? m_run.noRoomBytes : 0,
                                            QPrivateSignal());
    }
    if (fresh) {
        told = now;
    }
}

void RecordingRepairer::forgetFinished(const std::string& folder)
{
    const QString dir = QDir::cleanPath(QFile::decodeName(folder.c_str()));
    const auto kept = std::remove_if(m_told.begin(), m_told.end(), [&dir](const QString& entry) {
        const QString path = toldPath(entry);
        return QDir::cleanPath(QFileInfo(path).path()) == dir && !QFile::exists(path + kMarkerSuffix);
    });
    if (kept != m_told.end()) {
        m_told.erase(kept, m_told.end());
        m_bToldChanged = true;
    }
}

void RecordingRepairer::keepTold()
{
    if (!m_bToldChanged) {
        return;
    }
    if (m_told.size() > kToldKept) {
        m_told.erase(m_told.begin(), m_told.end() - kToldKept); // the oldest go first
    }
    // Not kept: this start still tells of each file once; the next one may tell of it again.
    m_bToldChanged = !basalt::FileRead::Instance()->set(kToldSection, kToldKey, m_told);
}

void RecordingRepairer::onRepairEvent(const char* path, int event, int64_t value, void* user)
{
    if (!path) {
        return;
    }
    auto* self = static_cast<RecordingRepairer*>(user);
    Run& run = self->m_run;
    const QString name = QFile::decodeName(path);
    switch (event) {
    case MX_REPAIR_SKIPPED:
    case MX_REPAIR_KEPT:
        // Told right before the file's completion.
        if (run.damagedPath != path) {
            run.damagedPath = path;
            run.skippedBytes = run.keptBytes = 0;
        }
        (event == MX_REPAIR_SKIPPED ? run.skippedBytes : run.keptBytes) = std::max<int64_t>(value, 0);
        break;
    case MX_REPAIR_COMPLETED: {
        const bool damaged = run.damagedPath == path;
        emit self->signalRepairedOnWorker(name, std::max<int64_t>(value, 0), damaged ? run.skippedBytes : 0,
                                          damaged ? run.keptBytes : 0, QPrivateSignal());
        break;
    }
    case MX_REPAIR_NO_ROOM:
        run.noRoomPaths << name;
        run.noRoomTold << toldEntry(name, LeftNoRoom);
        if (value > 0) {
            run.noRoomBytes = value > std::numeric_limits<int64_t>::max() - run.noRoomBytes
                                  ? std::numeric_limits<int64_t>::max()
                                  : run.noRoomBytes + value;
        } else {
            run.noRoomKnown = false;
        }
        break;
    case MX_REPAIR_DAMAGED:
        if (self->noteTold(toldEntry(name, LeftDamaged))) {
            emit self->signalRepairLeftOnWorker(name, LeftDamaged, 0, QPrivateSignal());
        }
        break;
    case MX_REPAIR_FAILED:
        if (self->noteTold(toldEntry(name, LeftFailed))) {
            emit self->signalRepairLeftOnWorker(name, LeftFailed, std::max<int64_t>(value, 0),
                                                QPrivateSignal());
        }
        break;
    case MX_REPAIR_NOT_A_FILE:
        if (self->noteTold(toldEntry(name, LeftNotAFile))) {
            emit self->signalRepairLeftOnWorker(name, LeftNotAFile, value, QPrivateSignal());
        }
        break;
    default:
        KLOG_WARN("The repair told of %s with an unknown event %d.", path, event);
        break;
    }
}

void RecordingRepairer::repairFolder(const std::string& folder)
{
    const std::string local = UTF8ToLocal(folder);
    // Snapshots a kill cut while they were written: each is its whole picture, or it goes.
    const int pictures = finishSnapshotParts(local);
    if (pictures > 0) {
        KLOG_INFO("%d snapshots in %s that a kill left unnamed were completed.", pictures, local.c_str());
    }
    m_run = Run();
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
    tellNoRoom(local, rc == MX_OK);
    if (rc == MX_OK) {
        // Should one of them be cut and left again, the user hears of it again.
        forgetFinished(local);
    }
    keepTold();
}

void RecordingRepairer::run()
{
    m_told = basalt::FileRead::Instance()->get(kToldSection, kToldKey).toStringList();
    // Files left for lack of room are told of at each start; an older version kept them here.
    const QString noRoom = QStringLiteral("%1:").arg(LeftNoRoom);
    m_told.erase(std::remove_if(m_told.begin(), m_told.end(),
                                [&noRoom](const QString& entry) { return entry.startsWith(noRoom); }),
                 m_told.end());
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
        repairFolder(folder);
        lock.lock();
        m_bRepairing = false;
    }
}

} // namespace camwise
