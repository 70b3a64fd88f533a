#pragma once
// The preview area: four preview tiles (windows 1 to 4) in one of seven split layouts. It starts and
// stops the camera SDK's live preview of a camera in a tile, takes snapshots, starts and stops a
// tile's recording, rotates a tile's camera and clears the tile of an unplugged camera. It also
// passes the device managers' events on to the pages, together with its own preview events.
//
// Threads: every slot runs on the GUI thread. The relay (notify) runs on the thread of the manager
// that raises the event (a refresh thread, the audio library's thread or the GUI thread); it reads
// only the atomic current window and emits signals, takes no lock of its own, and so never holds a
// lock that a page's lookup in the camera manager needs while the pages run.
//
// A running recording is kept per window together with the camera it records, so that it can be
// stopped and completed after that camera has been unplugged and the manager no longer lists it.
//
// Full disks: while a tile records, the area asks once a second (on Keelson's clock) whether a full
// disk ended the recording. Such a recording stops by itself through the normal stop, so the file is
// completed with what reached the disk, and the user is told how much was saved. Every other tile
// recording into the same file system ends the same way at once, and signalDiskFull tells the audio
// page, whose own full disk reaches the area through onDiskFull.
//
// Recordings cut short: the repairer completes them on its own thread (at the plug-in's start and at
// every recording's start) and the area tells the user of each file it completed, and of each one it
// had to keep as it was (no room for its index on its disk, or damaged).
#include <QFrame>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "PreviewEvent.h"
#include "basalt/ITranslationSupport.h"
#include "devices/DevManageObserver.h"
#include "devices/UsbDev.h"
#include "keelson/ObserverableWrap.h"

class QGridLayout;
class QLabel;

namespace Ui {
class PreviewContainerFrame;
}

namespace camwise {

class CPreviewFrame;
class ClockTimer;
class MessageTip;
class PreviewBase;
class RecordingRepairer;
class UsbDevManage;

class PreviewContainerFrame : public QFrame,
                              public keelson::CObserverableWrap<PreviewContainerFrame, CPreviewObserver>,
                              public CDevManageObserver,
                              public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    static const int kWindowCount = 4;
    // Pause between reading a new preview's properties and its private parameters.
    static const int kPropertySettleMs = 500;
    // How often running recordings are asked whether a full disk ended them.
    static const int kDiskPollMs = 1000;

    explicit PreviewContainerFrame(QWidget* parent = nullptr);
    ~PreviewContainerFrame() override;

    // Starts the camera's preview in the window (1 to 4); false, without touching a tile or the SDK,
    // for any other window. Pages get PreviewEvent 5 or 6 (7 first when a preview had to stop).
    bool startPreview(UsbDev* dev, int iStreamType, WindowIndex window);

    PreviewBase* getPreviewBase(int window) const;
    CPreviewFrame* getPreviewWindow(int window) const;
    QLabel* getPreviewVideoWnd(int window) const;
    int splitType() const { return m_iSplitType; }

    // The device managers' events, passed on to the pages.
    void notify(CDevManageObserver::Param& param) override;
    void retranslate() override;

signals:
    void signalRecordStart(int window);
    void signalRecordEnd(int window);
    void signalMoveOSDPoint(QPoint point);
    void signalDeleteDev(int window);
    // A full disk ended a tile's recording into the folder; the tiles' other recordings on that file
    // system have ended too.
    void signalDiskFull(const QString& folder);

public slots:
    void onSplitTypeChanged(int type);
    void onPreview(UsbDev* usbDev, int iStreamType);
    void onStopPreview(int window);
    void onSnapClick();
    void onRecordClick(bool bStart);
    void onSpinClick(int press);
    void onResizeSpinClick(WindowIndex window, int press);
    void getOSDPoint(int window, QPoint point, int value);
    void onDeleteDev(int iWinIndex);
    // Another recording found the folder's disk full: every tile recording on that file system ends as
    // if the disk had ended it.
    void onDiskFull(const QString& folder);
    // The repairer completed a recording cut short: a tip names the file, with its length when known
    // (recordedMs > 0) and, when it was completed around damage, how much of it was skipped where
    // frames were lost, or else how much damage it keeps where none was; it links the file's folder.
    // The tip that asked for room for it closes: what it says is past.
    void onRecordingRepaired(const QString& path, qint64 recordedMs, qint64 skippedBytes, qint64 keptBytes);
    // The repairer kept a recording cut short as it was (RecordingRepairer::LeftReason): a tip names
    // the file and why, and links its folder.
    void onRecordingRepairLeft(const QString& path, int reason, qint64 value);
    // One repair kept recordings cut short as they were for lack of room: one tip names them and the
    // room to free for them all, and links their folder. It asks the user to act: it stays until
    // closed, or until a later one takes its place.
    void onRecordingsLeftNoRoom(const QStringList& paths, qint64 bytes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TileRecording
    {
        UsbDev* dev = nullptr;
        bool muxed = false; // with the camera's microphone through the tile; else the SDK's own file
        QString folder;     // where its file is, as it was when the recording started
        QString camera;     // the camera's name, for the tips
        int64_t startedMs = 0;
    };

    static UsbDevManage* manager();
    void sendPreviewEvent(int code);
    // Window 1 to 4 of the tile that sent the running signal, 0 when none did.
    int senderWindow() const;
    // Whether window 1 to 4 is on screen; only a shown tile's buttons act on its camera.
    bool tileShown(int window) const;
    // The camera previewing in window 1 to 4, null for none or another window number.
    UsbDev* cameraOf(int window);
    void rotate(int window, int press, bool fromButton);
    void startRecording(int window);
    // Stops the window's recording and tells the user how it went; fullDiskSavedMs >= 0 means a full
    // disk ended it after that much was saved.
    void stopRecording(int window, int64_t fullDiskSavedMs = -1);
    // Whether a full disk ended the window's running recording; savedMs receives the time saved.
    bool recordingEndedByFullDisk(int window, int64_t* savedMs);
    // A full disk ended the window's recording: it stops, and so does every other recording on that
    // disk; the audio page hears of it.
    void diskFullEnded(int window, int64_t savedMs);
    // Ends every running recording whose folder lies on the folder's file system.
    void endRecordingsOnDisk(const QString& folder);
    void pollFullDisk();
    QString storageFolder() const;
    // True when the folder's file system has `needed` bytes free (or cannot be asked); otherwise the
    // user is told the folder and its free room, and nothing may be started there.
    bool roomToStart(const QString& folder, int64_t needed);
    // The texts of the repair's tips, made anew in each language.
    static QString repairedText(const QString& name, qint64 recordedMs, qint64 skippedBytes,
                                qint64 keptBytes);
    static QString leftText(const QString& name, int reason, qint64 value);
    static QString noRoomText(const QStringList& paths, qint64 bytes);
    // A file error in the program's language.
    static QString fileErrorText(int error);
    // Deletes the area's layout and lays the tiles of the split type out in a new grid.
    void layoutSplit(int type);
    void maximize(int index);
    QGridLayout* newGrid();
    void createPreviewBases();
    void destroyPreviewBases();

    Ui::PreviewContainerFrame* m_pUi = nullptr;
    std::unique_ptr<PreviewBase> m_pPreviewBase[kWindowCount];
    int m_iSplitType = 1;
    int m_iDoubleClicks[kWindowCount] = {};
    QMap<int, CPreviewFrame*> m_mapPreviewFrame; // key 0 to 3 for windows 1 to 4
    TileRecording m_recordings[kWindowCount];
    ClockTimer* m_pDiskPoll = nullptr; // child; runs while a tile records
    std::shared_ptr<RecordingRepairer> m_repairer;
    // The tip that asks for room for recordings cut short (gone once closed), and the files it names.
    QPointer<MessageTip> m_pNoRoomTip;
    QStringList m_noRoomPaths;
};

// The process-wide preview area: null until the central frame stores the one it created (and again
// once that area is destroyed). GUI thread.
QWidget* getPreviewContainer();
void setPreviewContainer(PreviewContainerFrame* area);

} // namespace camwise
