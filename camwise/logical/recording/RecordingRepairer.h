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
// signalRepairLeft, and the files one repair of a folder left for lack of room by
// signalRepairLeftNoRoom, all of them at once with the room they need together: they lie on one disk,
// and freeing what one of them needs completes only the oldest. The signals come on the thread the
// repairer was created on (the GUI thread), queued: a receiver that connects before that thread goes
// back to its event loop hears of every file, also of one told before it connected.
//
// A file left as it was for a reason the user cannot mend (damaged, a failed read or write, a link, a
// folder or a FIFO under its name) is told of once for each reason, also across starts: what was told is kept
// in the lasting store (basalt::FileRead), and a file is told of again only once it was completed and
// is cut again, or another file was put under its name or copied over it (its inode and birth, its
// size and last write tell them apart; Morphex puts back the last write of a file it leaves). The
// files left for lack of room ask the user to free it: they are told of together at each start while
// they wait, and again whenever they change (one joins them, or one of them was completed or
// removed), since the room they need changed. A file left for lack of room or after a failed read or
// write is tried again by every repair of its folder (each recording's start).
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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
        LeftNoRoom = 1,   // its disk has no room for its index (signalRepairLeftNoRoom); completed later
        LeftDamaged = 2,  // completing it would drop frames it holds
        LeftFailed = 3,   // reading or writing it failed (the value is the errno); tried again later
        LeftNotAFile = 4, // a link, a folder, a FIFO... stands under its name (the value is its type,
                          // S_IFLNK, S_IFDIR, S_IFIFO...); left alone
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
    // A recording cut short was completed: its path, the recorded time it holds (0 when not known),
    // the damaged bytes it was completed around where frames were lost (kept inside it; the frames
    // there are skipped) and the damaged bytes kept where no frame was lost (inside a frame or between
    // two), each 0 when there were none.
    void signalRepaired(const QString& path, qint64 recordedMs, qint64 skippedBytes, qint64 keptBytes);
    // A recording cut short was kept as it was: its path, why (LeftDamaged, LeftFailed, LeftNotAFile)
    // and, for LeftFailed, the errno (0 when not known), for LeftNotAFile what stands there.
    void signalRepairLeft(const QString& path, int reason, qint64 value);
    // The recordings cut short that one repair of a folder kept as they were for lack of room (oldest
    // first), and the free room their completion needs together in bytes (0 when not known).
    void signalRepairLeftNoRoom(const QStringList& paths, qint64 bytes);
    // The same, raised on the repair thread; queued to the signals above.
    void signalRepairedOnWorker(const QString& path, qint64 recordedMs, qint64 skippedBytes, qint64 keptBytes,
                                QPrivateSignal);
    void signalRepairLeftOnWorker(const QString& path, int reason, qint64 value, QPrivateSignal);
    void signalRepairLeftNoRoomOnWorker(const QStringList& paths, qint64 bytes, QPrivateSignal);

private:
    // What one repair of a folder heard so far; the repair thread's own.
    struct Run
    {
        std::string damagedPath; // told as completed around damage, its completion not yet told
        int64_t skippedBytes = 0;
        int64_t keptBytes = 0;
        QStringList noRoomPaths;
        QStringList noRoomTold; // their entries (see toldEntry)
        int64_t noRoomBytes = 0;
        bool noRoomKnown = true; // every one of them said how much room it needs
    };

    RecordingRepairer();
    void run();
    void repairFolder(const std::string& folder);
    static void onRepairEvent(const char* path, int event, int64_t value, void* user);
    // Repair thread: notes a file told of as left (an entry of m_told); false when it was told of so
    // before.
    bool noteTold(const QString& entry);
    // Repair thread: tells of the files the run of `folder` left for lack of room when they are not
    // those told of last (by this repairer: at each start); `whole` when the run looked at every file
    // of the folder.
    void tellNoRoom(const std::string& folder, bool whole);
    // Repair thread: forgets what was told of the files of the folder that are no longer cut
    // (completed, here or elsewhere, or removed).
    void forgetFinished(const std::string& folder);
    // Repair thread: keeps m_told in the lasting store when it changed.
    void keepTold();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue; // guarded by m_mutex
    bool m_bRepairing = false;       // guarded by m_mutex
    bool m_bStop = false;            // guarded by m_mutex
    bool m_bStartAsked = false;      // guarded by m_mutex
    // The repair thread's own: the files told of as left (see toldEntry), oldest first, as kept in the
    // lasting store, and whether they changed since.
    QStringList m_told;
    bool m_bToldChanged = false;
    // The repair thread's own: by folder, the files left there for lack of room told of last (their
    // entries).
    std::map<std::string, QStringList> m_noRoomTold;
    Run m_run;
    // Read by Morphex as it walks a file's chunks and between files; set with an atomic store.
    int m_cancel = 0;
    std::thread m_thread;
};

} // namespace camwise
