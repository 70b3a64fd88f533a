#pragma once
// One preview tile: the video surface the camera SDK draws into, the title bar along its top edge
// and the floating bottom bar (snapshot, record, rotate, recording clock), both shown while the mouse
// is over a previewing tile. The bottom bar's buttons come out as the tile's signals, which the
// preview area handles. The tile owns the muxed-recording controller that records its camera with the
// camera's own microphone. GUI thread only.
//
// The bottom bar is a top-level window of its own, so nothing in Qt hides or moves it with the tile:
// the tile watches itself and every ancestor up to its window, hides the bars whenever it is hidden
// (a layout change, a maximised neighbour, a minimised or hidden main window) and places them again on
// every move or resize of itself or an ancestor. A tile shown again while it records shows its bar, so
// that the clock and the stop button of a recording never run unseen. The bar is transient for the
// tile's window, so a window manager keeps it above that window and no other, and every hover raises
// it again; it hides a moment after the pointer has left both the tile and the bar, never while the
// pointer passes from one to the other.
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <map>
#include <memory>

#include "devices/AudioDev.h"
#include "devices/UsbDev.h"

class QLabel;
class QTimer;

namespace camwise {

class PreviewWinBottom;
class PreviewWinTitle;
class UsbDevRecordController;

class CPreviewFrame : public QFrame
{
    Q_OBJECT
public:
    // Height of the title bar and size of the bottom bar while shown.
    static const int kTitleHeight = 40;
    static const int kBottomWidth = 256;
    static const int kBottomHeight = 40;
    // Distance of the bottom bar's top from the tile's bottom edge.
    static const int kBottomOffset = 50;
    // A leave takes the bars away this long after it, unless the pointer enters the tile or the bar.
    static const int kHideDelayMs = 150;

    explicit CPreviewFrame(QWidget* parent = nullptr);
    ~CPreviewFrame() override;

    // Marks the tile previewing or not. Previewing with a camera also shows the camera in the title
    // bar, fits the video surface to the camera's stream and forgets the current window's last
    // rotation press. Not previewing changes only the flag; the bars keep their texts.
    void setPreviewInfo(UsbDev* dev, bool bPreview);
    bool isPreviewing() const { return m_bPreview; }

    // Places the video surface for a stream of w x h: as large as the tile allows at the stream's
    // shape, centred (forced, or a tile wider than high); a tile higher than wide keeps its width. A
    // resize (not forced) then sends every window's last rotation press again. A stream without a size
    // leaves the surface where it is.
    void fitVideoWnd(int w, int h, bool bForced);

    // Runs the muxed recording of the camera with its microphone into the folder (UTF-8).
    bool startRecord(UsbDev* dev, AudioDev* audioDev, const QString& folder);
    bool stopRecord();
    // True once a full disk ended the muxed recording (the running or last one); savedMs then receives
    // the time that reached the disk. Polled on the GUI thread.
    bool recordEndedByFullDisk(int64_t* savedMs) const;
    // Stops a running recording clock, which stops the recording through signalRecordBtnClick(false).
    void endRecord();
    // The recording ended without the user: the record button goes idle and the clock stops, silently.
    void recordEnded();

    // The process-wide table of the last rotation press per window.
    static void saveSpinPress(int window, int press);
    static std::map<int, int> spinPresses();

    void setOSDPoint(const QPoint& point, int value);

    // Whether the bar may be on screen: the tile itself is shown (with all its ancestors).
    bool barsAllowed() const;
    // True while the tile's recording clock runs.
    bool isRecording() const;

    QLabel* videoWnd() const { return m_pVideoWnd; }
    PreviewWinTitle* titleBar() const { return m_pTitle; }
    PreviewWinBottom* bottomBar() const { return m_pBottom.get(); }

signals:
    void signalSnapBtnClick();
    void signalRecordBtnClick(bool bStart);
    void signalSpinBtnClick(int press);
    void signalSpinResize(WindowIndex window, int press);
    void signalMoveOSDPoint(QPoint point);

public slots:
    // Forwarded to the bottom bar: true starts the clock, false resets the record button.
    void onStartRecord(bool bStart);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void replaySpinPresses();
    // Places both bars on the tile as it now stands (the bottom bar in global coordinates).
    void placeBars();
    // Shows both bars and raises the bottom bar above the tile's window, which owns it.
    void showBars();
    void hideBars();
    void hideBarsSoon();
    // True when the pointer is over the shown bottom bar: leaving the tile for its own bar is no leave.
    bool pointerOnBottomBar() const;
    bool pointerOnTile() const;
    // Watches the ancestors for moves, resizes and hides (again after a reparenting).
    void watchAncestors();

    bool m_bPreview = false;
    PreviewWinTitle* m_pTitle = nullptr;
    std::unique_ptr<PreviewWinBottom> m_pBottom; // top-level: no parent owns it
    QLabel* m_pVideoWnd = nullptr;
    QPoint m_lastMousePos;
    QPoint m_osdPoint;
    QRect m_tileRect;
    QRect m_hoverBand;
    int m_iStreamWidth = 0;
    int m_iStreamHeight = 0;
    int m_iOsdValue = 0;
    std::unique_ptr<UsbDevRecordController> m_pRecordController;
    bool m_bSpinPending = false;
    QList<QPointer<QWidget>> m_watched;
    QTimer* m_pHideTimer = nullptr; // child of the tile
};

} // namespace camwise

Q_DECLARE_METATYPE(camwise::WindowIndex)
