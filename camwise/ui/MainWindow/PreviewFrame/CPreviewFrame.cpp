#include "CPreviewFrame.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "PreviewWinBottom.h"
#include "PreviewWinTitle.h"
#include "StreamTypeName.h"
#include "keelson/CodeConvert.h"
#include "recording/UsbDevRecordController.h"
#include "settings/CurrentWindow.h"

namespace camwise {

namespace {

// Last rotation press per window, shared by the four tiles; -1 once a preview started and no press
// followed. GUI thread only.
std::map<int, int>& spinTable()
{
    static std::map<int, int> table;
    return table;
}

} // namespace

CPreviewFrame::CPreviewFrame(QWidget* parent)
    : QFrame(parent), m_pRecordController(std::make_unique<UsbDevRecordController>())
{
    qRegisterMetaType<WindowIndex>("WindowIndex");
    qRegisterMetaType<WindowIndex>("camwise::WindowIndex");
    setMouseTracking(true);
    m_pVideoWnd = new QLabel(this);
    m_pVideoWnd->setObjectName(QStringLiteral("videoWnd"));
    m_pBottom = std::make_unique<PreviewWinBottom>(nullptr);
    m_pTitle = new PreviewWinTitle(this);
    m_pBottom->hide();
    m_pTitle->hide();
    m_pVideoWnd->lower();
    m_pVideoWnd->setMouseTracking(true);
    m_pHideTimer = new QTimer(this);
    m_pHideTimer->setObjectName(QStringLiteral("barHideTimer"));
    m_pHideTimer->setSingleShot(true);
    m_pHideTimer->setInterval(kHideDelayMs);
    connect(m_pHideTimer, &QTimer::timeout, this, &CPreviewFrame::hideBars);

    connect(m_pBottom.get(), &PreviewWinBottom::signalSnapBtnClick, this, &CPreviewFrame::signalSnapBtnClick);
    connect(m_pBottom.get(), &PreviewWinBottom::signalRecordBtnClick, this,
            &CPreviewFrame::signalRecordBtnClick);
    connect(m_pBottom.get(), &PreviewWinBottom::signalSpinBtnClick, this, &CPreviewFrame::signalSpinBtnClick);
    // The pointer leaving the bar for somewhere off the tile takes the bars away.
    m_pBottom->installEventFilter(this);
}

CPreviewFrame::~CPreviewFrame()
{
    // The bar has no parent; its signals and events must not reach a tile being destroyed.
    disconnect(m_pBottom.get(), nullptr, this, nullptr);
    m_pBottom->removeEventFilter(this);
    for (const QPointer<QWidget>& w : m_watched) {
        if (w) {
            w->removeEventFilter(this);
        }
    }
    m_pBottom.reset();
    // The controller completes a recording still running (nothing else stops it at exit).
    m_pRecordController.reset();
}

void CPreviewFrame::setPreviewInfo(UsbDev* dev, bool bPreview)
{
    m_bPreview = bPreview;
    if (!bPreview || !dev) {
        return;
    }
    const UsbVideoParam video = dev->videoParam();
    const QString typeName = getStreamTypeName(video.dwStreamType);
    m_iStreamWidth = video.dwWidth;
    m_iStreamHeight = video.dwHeight;
    spinTable()[getCurrentSource()] = -1;
    fitVideoWnd(m_iStreamWidth, m_iStreamHeight, true);
    const QString name = QString::fromStdString(keelson::LocalToUTF8(dev->deviceName()));
    m_pTitle->setInfo(name, typeName, video.dwWidth, video.dwHeight, video.dwFrameRate);
}

void CPreviewFrame::fitVideoWnd(int w, int h, bool bForced)
{
    if (w <= 0 || h <= 0) {
        update();
        return;
    }
    // 64-bit products: a tile's size times a stream's never overflows.
    const int64_t W = width();
    const int64_t H = height();
    int64_t fitWidth = W;
    int64_t fitHeight = 0;
    if (H <= W || bForced) {
        fitHeight = W * h / w;
        if (fitHeight > H) {
            fitHeight = H;
            fitWidth = int64_t(w) * H / h;
        }
        m_pVideoWnd->setGeometry(int((W - fitWidth) / 2), int((H - fitHeight) / 2), int(fitWidth),
                                 int(fitHeight));
    } else {
        const int64_t t = H * h / w;
        fitHeight = t > W ? int64_t(w) * W / h : H;
        m_pVideoWnd->setGeometry(0, int((H - fitHeight) / 2), int(W), int(fitHeight));
    }
    if (!bForced && m_bSpinPending) {
        replaySpinPresses();
        m_bSpinPending = false;
    }
    update();
}

void CPreviewFrame::replaySpinPresses()
{
    // Only presses the user made go to the cameras again: a window whose preview started without a
    // press since (-1) keeps the camera's rotation as it is.
    const std::map<int, int> presses = spinTable();
    for (const auto& entry : presses) {
        if (entry.second >= 0) {
            emit signalSpinResize(WindowIndex(entry.first), entry.second);
        }
    }
}

bool CPreviewFrame::startRecord(UsbDev* dev, AudioDev* audioDev, const QString& folder)
{
    return m_pRecordController->startRecord(dev, audioDev, folder.toUtf8().toStdString());
}

bool CPreviewFrame::stopRecord()
{
    return m_pRecordController->stopRecord();
}

bool CPreviewFrame::recordEndedByFullDisk(int64_t* savedMs) const
{
    return m_pRecordController->endedByFullDisk(savedMs);
}

void CPreviewFrame::endRecord()
{
    m_pBottom->endRecord();
}

void CPreviewFrame::recordEnded()
{
    m_pBottom->recordEnded();
}

void CPreviewFrame::onStartRecord(bool bStart)
{
    m_pBottom->onStartRecord(bStart);
}

void CPreviewFrame::saveSpinPress(int window, int press)
{
    spinTable()[window] = press;
}

std::map<int, int> CPreviewFrame::spinPresses()
{
    return spinTable();
}

void CPreviewFrame::setOSDPoint(const QPoint& point, int value)
{
    m_osdPoint = point;
    m_iOsdValue = value;
}

void CPreviewFrame::mousePressEvent(QMouseEvent* /*event*/) {}

void CPreviewFrame::mouseReleaseEvent(QMouseEvent* /*event*/) {}

void CPreviewFrame::mouseDoubleClickEvent(QMouseEvent* /*event*/) {}

void CPreviewFrame::paintEvent(QPaintEvent* /*event*/) {}

void CPreviewFrame::mouseMoveEvent(QMouseEvent* event)
{
    m_lastMousePos = event->pos();
    QWidget::mouseMoveEvent(event);
}

bool CPreviewFrame::barsAllowed() const
{
    const QWidget* top = window();
    return isVisible() && !(top && top->isMinimized());
}

bool CPreviewFrame::isRecording() const
{
    return m_pBottom->isRecording();
}

void CPreviewFrame::placeBars()
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    m_pBottom->setGeometry(origin.x() + (width() - kBottomWidth) / 2, origin.y() + height() - kBottomOffset,
                           kBottomWidth, kBottomHeight);
    m_pTitle->setGeometry(0, 0, width() - 1, kTitleHeight);
}

void CPreviewFrame::showBars()
{
    m_pHideTimer->stop();
    placeBars();
    // The bar belongs to the tile's window: a window manager keeps it above that window (and only
    // above it) when the window is clicked, dragged or maximised.
    m_pBottom->winId();
    QWindow* owner = window()->windowHandle();
    if (m_pBottom->windowHandle() && owner && m_pBottom->windowHandle()->transientParent() != owner) {
        m_pBottom->windowHandle()->setTransientParent(owner);
    }
    m_pBottom->show();
    // show() does nothing to a bar already shown; one that went under another window comes back up.
    m_pBottom->raise();
    m_pTitle->show();
}

void CPreviewFrame::hideBars()
{
    m_pHideTimer->stop();
    m_pBottom->hide();
    m_pTitle->hide();
}

void CPreviewFrame::hideBarsSoon()
{
    // The pointer passing between the tile and its bar leaves one before it enters the other, and a
    // window manager may send a leave while it maps the bar under a resting pointer: an enter on
    // either within the delay keeps the bars.
    m_pHideTimer->start();
}

bool CPreviewFrame::pointerOnBottomBar() const
{
    // The bar's own rectangle: its frame geometry follows whatever frame a window manager builds
    // around it each time it is shown, and is not where the bar takes the pointer.
    return m_pBottom->isVisible() && m_pBottom->rect().contains(m_pBottom->mapFromGlobal(QCursor::pos()));
}

bool CPreviewFrame::pointerOnTile() const
{
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

void CPreviewFrame::watchAncestors()
{
    QList<QPointer<QWidget>> chain;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        chain << QPointer<QWidget>(w);
        if (w->isWindow()) {
            break;
        }
    }
    for (const QPointer<QWidget>& w : m_watched) {
        if (w && !chain.contains(w)) {
            w->removeEventFilter(this);
        }
    }
    for (const QPointer<QWidget>& w : chain) {
        if (!m_watched.contains(w)) {
            w->installEventFilter(this);
        }
    }
    m_watched = chain;
}

bool CPreviewFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pBottom.get()) {
        if (event->type() == QEvent::Leave && !pointerOnTile()) {
            hideBarsSoon();
        } else if (event->type() == QEvent::Enter) {
            m_pHideTimer->stop();
        }
        return QFrame::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        placeBars();
        break;
    case QEvent::Hide:
        hideBars();
        break;
    case QEvent::WindowStateChange:
        if (!barsAllowed()) {
            hideBars();
        } else {
            placeBars();
        }
        break;
    case QEvent::ParentChange:
        watchAncestors();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void CPreviewFrame::enterEvent(QEvent* event)
{
    if (m_bPreview && barsAllowed()) {
        showBars();
    } else {
        hideBars();
    }
    QWidget::enterEvent(event);
}

void CPreviewFrame::leaveEvent(QEvent* event)
{
    m_tileRect = rect();
    // The lower middle of the tile, where the bottom bar floats: leaving through it keeps the bars.
    m_hoverBand = QRect(40, height() / 2, width() - 80, height() / 2 - 8);
    // Showing the bar under a resting pointer takes the pointer from the tile: that leave must not
    // hide the bar again, or the next enter shows it and the two alternate for as long as the pointer
    // rests there. The bar hides itself once the pointer leaves it for somewhere off the tile.
    if (!pointerOnBottomBar() && !m_hoverBand.contains(m_lastMousePos)) {
        hideBarsSoon();
    }
    QWidget::leaveEvent(event);
}

void CPreviewFrame::moveEvent(QMoveEvent* event)
{
    placeBars();
    QFrame::moveEvent(event);
}

void CPreviewFrame::showEvent(QShowEvent* event)
{
    watchAncestors();
    placeBars();
    // A recording that went on while the tile was away shows its clock again.
    if (m_bPreview && isRecording() && barsAllowed()) {
        showBars();
    }
    QFrame::showEvent(event);
}

void CPreviewFrame::hideEvent(QHideEvent* event)
{
    hideBars();
    QFrame::hideEvent(event);
}

void CPreviewFrame::resizeEvent(QResizeEvent* event)
{
    if (m_iStreamWidth > 0 && m_iStreamHeight > 0) {
        m_bSpinPending = true;
        fitVideoWnd(m_iStreamWidth, m_iStreamHeight, false);
    }
    placeBars();
    QWidget::resizeEvent(event);
}

} // namespace camwise
