/*
 * Builds the preview area from its form's four tiles, connects each tile's button signals to the
 * area's slots, and passes the device managers' events on to the pages as preview events. Split
 * layouts come from a table of window, row and column cells. Each relayout or maximise deletes the
 * old grid and builds a new one. A double click on a tile, caught by the area's event filter,
 * alternately maximises that tile and restores the current split.
 */
#include "PreviewContainerFrame.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

#include "CPreviewFrame.h"
#include "ClockTimer.h"
#include "PreviewBase.h"
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "recording/RecordingRepairer.h"
#include "settings/CurrentWindow.h"
#include "ui_PreviewContainerFrame.h"

namespace camwise {

namespace {

// Set by setPreviewContainer; the destructor clears it only while it still points at that area, so
// an area stored later is kept.
PreviewContainerFrame* g_previewContainer = nullptr;

struct TileCell
{
    // Window 1 to 4 and the grid cell it takes; for example, type 7 puts window 3 at row 1, column
    // 0.
    int window;
    int row;
    int column;
};

// Split type 1 to 7: the visible tiles and their cells; the others are hidden.
const struct
{
    int type;
    std::initializer_list<TileCell> cells;
} kSplitLayouts[] = {
    {1, {{1, 0, 0}}},
    {2, {{2, 0, 0}}},
    {3, {{3, 0, 0}}},
    {4, {{4, 0, 0}}},
    {5, {{1, 0, 0}, {2, 0, 1}}},
    {6, {{3, 0, 0}, {4, 0, 1}}},
    {7, {{1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 1, 1}}},
};

// Types 1 to 4 show a single tile, so double clicks neither maximise nor restore under them.
bool isSingleWindowType(int type)
{
    return type >= 1 && type <= 4;
}

} // namespace

QWidget* getPreviewContainer()
{
    return g_previewContainer;
}

void setPreviewContainer(PreviewContainerFrame* area)
{
    g_previewContainer = area;
}

PreviewContainerFrame::PreviewContainerFrame(QWidget* parent)
    : QFrame(parent), m_pUi(new Ui::PreviewContainerFrame)
{
    m_pUi->setupUi(this);
    // Index i here is key i of m_mapPreviewFrame, that is, window i + 1. Only window 1 starts
    // visible, matching the initial split type 1.
    CPreviewFrame* const tiles[kWindowCount] = {m_pUi->window1, m_pUi->window2, m_pUi->window3,
                                                m_pUi->window4};
    m_pUi->window1->show();
    for (int i = 1; i < kWindowCount; ++i) {
        tiles[i]->hide();
    }
    for (int i = 0; i < kWindowCount; ++i) {
        tiles[i]->installEventFilter(this);
        m_mapPreviewFrame.insert(i, tiles[i]);
    }
    createPreviewBases();
    for (CPreviewFrame* tile : tiles) {
        connect(tile, &CPreviewFrame::signalSnapBtnClick, this, &PreviewContainerFrame::onSnapClick);
        connect(tile, &CPreviewFrame::signalRecordBtnClick, this, &PreviewContainerFrame::onRecordClick);
        connect(tile, &CPreviewFrame::signalSpinBtnClick, this, &PreviewContainerFrame::onSpinClick);
        connect(tile, &CPreviewFrame::signalSpinResize, this, &PreviewContainerFrame::onResizeSpinClick);
        connect(tile, &CPreviewFrame::signalMoveOSDPoint, this, &PreviewContainerFrame::signalMoveOSDPoint);
    }
    // Raised on refresh threads when a camera goes: the tile is cleared on the GUI thread.
    connect(this, &PreviewContainerFrame::signalDeleteDev, this, &PreviewContainerFrame::onDeleteDev);
    m_pDiskPoll = new ClockTimer(this);
    connect(m_pDiskPoll, &ClockTimer::timeout, this, &PreviewContainerFrame::pollFullDisk);
    // The tiles' controllers have asked for the start's repair already; its files are announced only
    // once this thread is back in its event loop, so none is missed.
    m_repairer = RecordingRepairer::instance();
    connect(m_repairer.get(), &RecordingRepairer::signalRepaired, this,
            &PreviewContainerFrame::onRecordingRepaired);
    connect(m_repairer.get(), &RecordingRepairer::signalRepairLeft, this,
            &PreviewContainerFrame::onRecordingRepairLeft);
    connect(m_repairer.get(), &RecordingRepairer::signalRepairLeftNoRoom, this,
            &PreviewContainerFrame::onRecordingsLeftNoRoom);
}

PreviewContainerFrame::~PreviewContainerFrame()
{
    if (g_previewContainer == this) {
        g_previewContainer = nullptr;
    }
    destroyPreviewBases();
    // Deletes only the form's pointer struct; the tiles are children of the area and go with it.
    delete m_pUi;
}

UsbDevManage* PreviewContainerFrame::manager()
{
    return CSingleton<UsbDevManage>::Instance();
}

void PreviewContainerFrame::retranslate()
{
    setWindowTitle(QCoreApplication::translate("PreviewContainerFrame", "PreviewContainerFrame"));
}

PreviewBase* PreviewContainerFrame::getPreviewBase(int window) const
{
    return window >= 1 && window <= kWindowCount ? m_pPreviewBase[window - 1].get() : nullptr;
}

CPreviewFrame* PreviewContainerFrame::getPreviewWindow(int window) const
{
    // QMap::value gives null for a key outside 0 to 3 and inserts nothing, so windows outside 1 to
    // 4 give null.
    return m_mapPreviewFrame.value(window - 1, nullptr);
}

QLabel* PreviewContainerFrame::getPreviewVideoWnd(int window) const
{
    CPreviewFrame* tile = getPreviewWindow(window);
    return tile ? tile->videoWnd() : nullptr;
}

void PreviewContainerFrame::getOSDPoint(int window, QPoint point, int value)
{
    if (CPreviewFrame* tile = getPreviewWindow(window)) {
        tile->setOSDPoint(point, value);
    }
}

int PreviewContainerFrame::senderWindow() const
{
    // sender() is set only inside a slot reached through a signal; a direct call sees null and
    // gets 0.
    const QObject* from = sender();
    for (int i = 0; i < kWindowCount; ++i) {
        if (from && from == m_mapPreviewFrame.value(i)) {
            return i + 1;
        }
    }
    return 0;
}

UsbDev* PreviewContainerFrame::cameraOf(int window)
{
    // The manager's window 0 means "shown in none": never a tile's camera.
    if (window < 1 || window > kWindowCount) {
        return nullptr;
    }
    return manager()->getUsbDev(window);
}

void PreviewContainerFrame::sendPreviewEvent(int code)
{
    PreviewEvent event{code};
    notifyAll(&CPreviewObserver::notify, event);
}

void PreviewContainerFrame::notify(CDevManageObserver::Param& param)
{
    switch (param.code) {
    case CDevManageObserver::CameraAdded:
    case CDevManageObserver::MicrophoneAdded:
    case CDevManageObserver::MicrophoneRemoved:
    case CDevManageObserver::PlayDevicesChanged:
        // These codes are passed on unchanged as preview event codes.
        sendPreviewEvent(param.code);
        break;
    case CDevManageObserver::CameraRemoved:
        sendPreviewEvent(PreviewEvent::CameraRemoved);
        // This may run on a refresh thread; the automatic connection then queues onDeleteDev, so
        // the tile is cleared on the GUI thread.
        emit signalDeleteDev(param.value);
        // When the removed camera was the current source, the pages also hear that the preview
        // stopped, after CameraRemoved.
        if (getCurrentSource() == param.value) {
            sendPreviewEvent(PreviewEvent::PreviewStopped);
        }
        break;
    default:
        break;
    }
}

// ---- Split layouts and maximising a tile

QGridLayout* PreviewContainerFrame::newGrid()
{
    // The old layout must go first, because a widget takes a new layout only when it has none.
    // Deleting a layout leaves its tiles in place as children of the area.
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);
    return grid;
}

void PreviewContainerFrame::layoutSplit(int type)
{
    const std::initializer_list<TileCell>* cells = nullptr;
    for (const auto& layout : kSplitLayouts) {
        if (layout.type == type) {
            cells = &layout.cells;
        }
    }
    if (cells) {
        // A tile is shown exactly when the type's cells name its window. For example, type 6 shows
        // windows 3 and 4 and hides 1 and 2.
        for (int i = 0; i < kWindowCount; ++i) {
            bool shown = false;
            for (const TileCell& cell : *cells) {
                shown = shown || cell.window == i + 1;
            }
            m_mapPreviewFrame.value(i)->setVisible(shown);
        }
    }
    QGridLayout* grid = newGrid();
    if (!cells) {
        return; // an unknown type keeps the tiles as they are, in an empty grid
    }
    for (const TileCell& cell : *cells) {
        CPreviewFrame* tile = m_mapPreviewFrame.value(cell.window - 1);
        grid->addWidget(tile, cell.row, cell.column);
        tile->show();
    }
}

void PreviewContainerFrame::onSplitTypeChanged(int type)
{
    // The type is stored first, so that a later double click restores this split.
    m_iSplitType = type;
    layoutSplit(type);
}

void PreviewContainerFrame::maximize(int index)
{
    if (isSingleWindowType(m_iSplitType)) {
        return;
    }
    // The grid holds only the tile at index (window index + 1) and hides the others. m_iSplitType
    // stays as it was, so the split can be restored.
    QGridLayout* grid = newGrid();
    for (int i = 0; i < kWindowCount; ++i) {
        m_mapPreviewFrame.value(i)->setVisible(i == index);
    }
    grid->addWidget(m_mapPreviewFrame.value(index), 0, 0);
}

bool PreviewContainerFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < kWindowCount; ++i) {
            if (watched != m_mapPreviewFrame.value(i)) {
                continue;
            }
            // Each tile keeps its own count: an even count maximises it and an odd count restores
            // the split. Because the counts are separate, double-clicking another tile after
            // maximising one maximises that other tile.
            if (m_iDoubleClicks[i] % 2 == 0) {
                maximize(i);
            } else if (!isSingleWindowType(m_iSplitType)) {
                layoutSplit(m_iSplitType);
            }
            ++m_iDoubleClicks[i];
        }
    }
    // The base filter returns false, so the tile still gets its own double-click event.
    return QObject::eventFilter(watched, event);
}

} // namespace camwise
