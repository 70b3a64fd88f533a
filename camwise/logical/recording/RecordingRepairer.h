#pragma once
// RecordingRepairer: completes the recordings of a folder that a crash, a kill or a failed stop cut
// short (MX_RepairUnfinishedEx), on a thread of its own. A repair walks every chunk header of a cut
// file and takes seconds on a large one: neither the window nor a recording's start waits for it.
// A recording being written is safe from it: Morphex leaves every file whose marker a writer holds.
//
// One per process while anyone holds it (instance()): the preview tiles' controllers and the preview
// area. When the last holder lets go, a running repair is cancelled (Morphex stops at its next safe
// point, within a second, never inside a file's index) and the thread is joined.
//
// A folder asked for while it waits is not queued again; one asked for while it is being repaired is
// queued once more, since the running repair may have passed the file that brought the new request.
//
// Each completed file is announced by signalRepaired, each file a repair had to leave as it was by
// signalRepairLeft, on the thread the repairer was created on (the GUI thread), through queued
// signals: a receiver that connects before that thread goes back to its event loop hears of every
// file, also of one told before it connected. A file left for lack of room is tried again by every
// repair of its folder (each recording's start); it is told of once while this repairer lives, and
// again once a later repair completes it.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace camwise {

class RecordingRepairer : public QObject
{
    Q_OBJECT
public:
    // Why a cut recording was kept as it was (signalRepairLeft).
    enum LeftReason
    {
        LeftNoRoom = 1,  // its disk has no room for its index; completed by a later repair
        LeftDamaged = 2, // completing it would drop frames it holds
        LeftFailed = 3,  // reading or writing it failed (the value is the errno); tried again later
    };

    // The process-wide repairer, made when nobody holds one.
    static std::shared_ptr<RecordingRepairer> instance();
    // Cancels a running repair and joins the thread; folders still queued are left for a later start.
    ~RecordingRepairer() override;
    RecordingRepairer(const RecordingRepairer&) = delete;
    RecordingRepairer& operator=(const RecordingRepairer&) = delete;

    // Queues the folder (UTF-8) for a repair and returns at once.
    void repair(const std::string& folder);
    // The repair of the plug-in's start: queues the folder the first time this repairer is asked, and
    // does nothing after that. An empty folder is not repaired.
    void repairAtStart(const std::string& folder);
    // True while a repair runs or a folder waits for one.
    bool busy();

signals:
    // A recording cut short was completed: its path and the recorded time it holds (0 when not known).
    void signalRepaired(const QString& path, qint64 recordedMs);
    // A recording cut short was kept as it was: its path, why (LeftReason) and, for LeftNoRoom, the
    // free room its completion needs in bytes (0 when not known), for LeftFailed the errno.
    void signalRepairLeft(const QString& path, int reason, qint64 bytes);
    // The same, raised on the repair thread; queued to the signals above.
    void signalRepairedOnWorker(const QString& path, qint64 recordedMs, QPrivateSignal);
    void signalRepairLeftOnWorker(const QString& path, int reason, qint64 bytes, QPrivateSignal);

private:
    RecordingRepairer();
    void run();
    static void onRepairEvent(const char* path, int event, int64_t value, void* user);
    // Repair thread: whether a file left as it was is told of (once while this repairer lives).
    bool tellLeft(const std::string& path);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue; // guarded by m_mutex
    bool m_bRepairing = false;       // guarded by m_mutex
    bool m_bStop = false;            // guarded by m_mutex
    bool m_bStartAsked = false;      // guarded by m_mutex
    std::set<std::string> m_told;    // files told of as left; the repair thread's own
    // Read by Morphex as it walks a file's chunks and between files; set with an atomic store.
    int m_cancel = 0;
    std::thread m_thread;
};

} // namespace camwise
