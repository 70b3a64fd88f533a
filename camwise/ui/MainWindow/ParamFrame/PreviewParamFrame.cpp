// The preview page: construction, the camera list, preview start and stop, events and the balloon.
#include "PreviewParamFrame.h"

#include <QListView>
#include <QSignalBlocker>

#include <tuple>

#include "CComboBox.h"
#include "CLabel.h"
#include "MessageTip.h"
#include "PageShared.h"
#include "TipInfoBtn.h"
#include "TipInfoFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/CodeConvert.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "sdk/TrellisCall.h"
#include "settings/CurrentWindow.h"
#include "ui_PreviewParamFrame.h"

namespace camwise {

const char* const PreviewParamFrame::kCloseId = "00FF00FF";

// Both spellings of the pointer type are registered so that the relay signals notify emits on
// device-refresh threads can carry a UsbDev* through a queued connection, whichever name the
// connection records.
PreviewParamFrame::PreviewParamFrame(QWidget* parent) : QWidget(parent), ui(new Ui::PreviewParamFrame)
{
    qRegisterMetaType<UsbDev*>("UsbDev*");
    qRegisterMetaType<UsbDev*>("camwise::UsbDev*");
    ui->setupUi(this);

    connect(ui->camCombox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PreviewParamFrame::onChangePreview);
    connect(ui->pixCombox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PreviewParamFrame::onPixComboxClick);
    connect(ui->frameCombox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PreviewParamFrame::onFrameComboxClick);
    connect(ui->streamCombox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PreviewParamFrame::onStreamComboxClick);

    // Each list gets a plain QListView parented to that list, so the view is destroyed together
    // with its list.
    for (QComboBox* list : {static_cast<QComboBox*>(ui->camCombox), static_cast<QComboBox*>(ui->streamCombox),
                            static_cast<QComboBox*>(ui->pixCombox), static_cast<QComboBox*>(ui->frameCombox),
                            static_cast<QComboBox*>(ui->m_pAntiFlickerComBox)}) {
        list->setView(new QListView(list));
    }
    // Fills the two anti-flicker entries; no mode is shown until a preview's start reports the
    // camera's value through updateAntiFlicker.
    fillAntiFlickerList();
    {
        const QSignalBlocker block(ui->m_pAntiFlickerComBox);
        ui->m_pAntiFlickerComBox->setCurrentIndex(-1);
    }

    // The video lists and the anti-flicker list stay disabled until onStartPreviewSuccess or
    // setCombox enables them.
    ui->m_pAntiFlickerComBox->setEnabled(false);
    setVideoListsEnabled(false);
    // At construction the pointer is still empty, so the balloon is created here; it has no
    // parent, which is why the destructor resets it itself.
    if (!m_pTipFrame) {
        m_pTipFrame = std::make_unique<TipInfoFrame>();
        m_pTipFrame->hide();
    }
    connect(ui->m_pTipBtn, &TipInfoBtn::showTipInfoFrame, this, &PreviewParamFrame::onShowTipFrame);
    connect(ui->m_pTipBtn, &TipInfoBtn::hideTipInfoFrame, this, &PreviewParamFrame::onHideTipFrame);
    connect(ui->m_pAntiFlickerComBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PreviewParamFrame::onPowerlineComboxChanged);
    // These self-connections turn notify's emissions into slot calls on the GUI thread: emitted
    // from a refresh thread they are queued, emitted on the GUI thread they run at once.
    connect(this, &PreviewParamFrame::signalStopPreviewSuccess, this,
            &PreviewParamFrame::onStopPreviewSuccess);
    connect(this, &PreviewParamFrame::signalStartPreviewSuccess, this,
            &PreviewParamFrame::onStartPreviewSuccess);
    connect(this, &PreviewParamFrame::signalStartPreviewFailed, this,
            &PreviewParamFrame::onStartPreviewFailed);
    connect(this, &PreviewParamFrame::signalAddDeleteDev, this, &PreviewParamFrame::onAddDeleteDev);

    // The first enumeration: no observer is registered yet, so its events reach nobody.
    manager()->init();
    manager()->updateDevInfo(true);

    // With no camera to select, the list holds the cameras plus the close item and has no current
    // item, so m_iCamIndex is -1.
    updateCamCombox(nullptr);
    ui->m_pCameraConfigLabel->setToolTip(tr("PreviewScreenConfiguration"));
}

PreviewParamFrame::~PreviewParamFrame()
{
    // The balloon goes first; the stop request then reaches the preview area for whatever window
    // is current at that moment.
    m_pTipFrame.reset();
    emit signalStopPreview(getCurrentSource());
}

// Translates the preview area's event codes into the relay signals; codes not listed here are
// dropped.
void PreviewParamFrame::notify(PreviewEvent& event)
{
    switch (event.code) {
    case PreviewEvent::CameraAdded:
    case PreviewEvent::CameraRemoved:
        emit signalAddDeleteDev();
        break;
    case PreviewEvent::PreviewStarted:
        // The camera is looked up for the current window when the event arrives; if that window
        // has none, nothing is emitted.
        if (UsbDev* dev = manager()->getUsbDev(getCurrentSource())) {
            emit signalStartPreviewSuccess(dev);
        }
        break;
    case PreviewEvent::PreviewStartFailed:
        emit signalStartPreviewFailed();
        break;
    case PreviewEvent::PreviewStopped:
        emit signalStopPreviewSuccess();
        break;
    default:
        break;
    }
}

void PreviewParamFrame::selectCamera(int index)
{
    const QSignalBlocker block(ui->camCombox);
    ui->camCombox->setCurrentIndex(index);
    // Reads the index back from the list rather than storing the argument, so m_iCamIndex matches
    // what the list really shows.
    m_iCamIndex = ui->camCombox->currentIndex();
}

// Rebuilds the camera list with its signals blocked, so the rebuild never starts or stops a
// preview. The selection is matched by identity: with cameras A and B, the items are A (0), B (1)
// and close (2), and selecting B finds 1; a null or vanished camera gives -1.
void PreviewParamFrame::updateCamCombox(UsbDev* selected)
{
    const std::list<UsbDev*> cameras = manager()->getUsbDevList();
    const QSignalBlocker block(ui->camCombox);
    ui->camCombox->clear();
    for (UsbDev* dev : cameras) {
        const std::string name = LocalToUTF8(dev->deviceName());
        const std::string id = dev->identity();
        ui->camCombox->addItem(QString::fromStdString(name), QString::fromStdString(id));
        KLOG_INFO("[KWB] Device Name:%s, Varint:%s", name.c_str(), id.c_str());
    }
    // The close item is always appended after every camera.
    ui->camCombox->addItem(tr("close"), QString::fromLatin1(kCloseId));
    const int index = selected ? ui->camCombox->findData(QString::fromStdString(selected->identity())) : -1;
    selectCamera(index);
}

void PreviewParamFrame::stopCurrentPreview()
{
    emit signalStopPreview(getCurrentSource());
}

void PreviewParamFrame::requestPreview(UsbDev* dev)
{
    // With an empty stream list, stream type 0 is requested.
    const int streamType = ui->streamCombox->currentIndex() < 0 ? 0 : ui->streamCombox->currentData().toInt();
    emit signalPreview(dev, streamType);
}

void PreviewParamFrame::onChangePreview(int index)
{
    if (index < 0) {
        return;
    }
    const QString id = ui->camCombox->itemData(index).toString();
    // An item without an identity is ignored, and m_iCamIndex keeps its old value.
    if (id.isEmpty()) {
        return;
    }
    // The list already shows the new choice; m_iCamIndex still holds the one before it, however the
    // user changed it (a press, the keyboard or the wheel).
    const int previous = m_iCamIndex;
    if (id == QLatin1String(kCloseId)) {
        stopCurrentPreview();
        m_iCamIndex = ui->camCombox->currentIndex();
        return;
    }
    UsbDev* dev = manager()->getUsbDevById(id.toStdString());
    // The camera was not found by that identity: the choice is only recorded and nothing is
    // started.
    if (!dev) {
        m_iCamIndex = index;
        return;
    }
    // A camera that is already previewing is refused; the list returns to the previous choice and
    // m_iCamIndex keeps it.
    if (dev->isPreviewing()) {
        selectCamera(previous);
        parampage::showTip(MessageTipFailed, [] { return tr("TheDeviceHasBeenPrevIYkgkzp"); });
        return;
    }

    // A running preview of the current window stops first; its stop event clears the lists and the
    // camera selection at once, so the choice is put back afterwards.
    stopCurrentPreview();
    selectCamera(index);

    // kParamRetries + 1 attempts: with 3 retries and 1000 ms between them, that is 4 writes and up
    // to 3 s of sleeping on the GUI thread before the failure tip.
    for (int attempt = 0; attempt <= kParamRetries; ++attempt) {
        if (attempt > 0) {
            KLOG_INFO("setPreviewParam failed, retry %d", attempt);
            TimeUtil::SleepMs(kParamRetryMs);
        }
        std::ignore = manager()->getParamInfo(dev, USB_GET_VIDEO_CAP); // the write below judges the attempt
        KLOG_INFO("UserID:%d, DevName:%s, cap0:%dx%d, cap1:%dx%d", dev->loginId(), dev->deviceName().c_str(),
                  dev->videoCap(0).dwHeight, dev->videoCap(0).dwWidth, dev->videoCap(1).dwHeight,
                  dev->videoCap(1).dwWidth);
        // These starting values go by reference to getDefaultPreviewParam; the lists and the write
        // use whatever it leaves in them.
        int width = 640;
        int height = 480;
        int frameRate = 25;
        int streamType = USB_STREAM_MJPEG;
        manager()->getDefaultPreviewParam(width, height, frameRate, streamType, dev);
        // The lists show the combination about to be written before each attempt.
        clearVideoLists();
        setCombox(dev, width, height, frameRate, streamType);
        if (setPreviewParam(dev, width, height, frameRate, streamType)) {
            requestPreview(dev);
            return;
        }
    }
    parampage::showTip(MessageTipFailed, [] { return tr("ParameterSettingFailqRgoXTrK"); });
}

bool PreviewParamFrame::setPreviewParam(UsbDev* dev, int width, int height, int frameRate, int streamType)
{
    // After a stop event has cleared the camera selection, currentData is invalid and converts to
    // an empty string, so nothing is written unless the caller has restored the selection.
    if (ui->camCombox->currentData().toString().isEmpty()) {
        return false;
    }
    UsbVideoParam param{};
    param.dwStreamType = streamType;
    param.dwWidth = width;
    param.dwHeight = height;
    param.dwFrameRate = frameRate;
    // The video parameters are written first and the stream type second; only when both succeed
    // does storeVideoParam record the values that onSourceBtnChanged later shows.
    if (!manager()->setParamInfo(dev, &param, USB_SET_VIDEO_PARAM)) {
        KLOG_ERROR("USB_SET_VIDEO_PARAM Failed, ErrorCode:%d",
                   CSingleton<TrellisCall>::Instance()->usbGetLastError());
        return false;
    }
    UsbStreamParam stream{};
    stream.dwStreamType = streamType;
    if (!manager()->setParamInfo(dev, &stream, USB_SET_STREAM_PARAM)) {
        return false;
    }
    manager()->storeVideoParam(dev, param);
    return true;
}

void PreviewParamFrame::onStartPreviewSuccess(UsbDev* pDev)
{
    if (pDev) {
        updateAntiFlicker(pDev->privateCap());
    }
    // The lists are enabled only when the area confirms the start, not when the start is
    // requested.
    setVideoListsEnabled(true);
}

void PreviewParamFrame::onStartPreviewFailed()
{
    // A failed start leaves no camera selected, the lists empty and all controls disabled.
    selectCamera(-1);
    clearVideoLists();
    setVideoListsEnabled(false);
    ui->m_pAntiFlickerComBox->setEnabled(false);
    parampage::showTip(MessageTipFailed, [] { return tr("LiveViewFailed"); });
}

// The same cleanup as a failed start, but without a tip; it also runs synchronously inside the
// page's own stop requests, whose callers restore the selection.
void PreviewParamFrame::onStopPreviewSuccess()
{
    setVideoListsEnabled(false);
    ui->m_pAntiFlickerComBox->setEnabled(false);
    selectCamera(-1);
    clearVideoLists();
}

void PreviewParamFrame::onAddDeleteDev()
{
    // Keeps the current window's camera selected after a plug or unplug; if that camera is gone,
    // the list has no current item.
    updateCamCombox(manager()->getUsbDev(getCurrentSource()));
}

void PreviewParamFrame::onSourceBtnChanged(int window)
{
    UsbDev* dev = manager()->getUsbDev(window);
    updateCamCombox(dev);
    clearVideoLists();
    if (dev) {
        // Shows the window camera's stored video parameters rather than the defaults; setCombox
        // also enables the lists.
        setCombox(dev, dev->videoParam().dwWidth, dev->videoParam().dwHeight, dev->videoParam().dwFrameRate,
                  dev->videoParam().dwStreamType);
        return;
    }
    // A window without a camera shows nothing of the window shown before it.
    setVideoListsEnabled(false);
    QComboBox* antiFlicker = ui->m_pAntiFlickerComBox;
    const QSignalBlocker block(antiFlicker);
    antiFlicker->setCurrentIndex(-1);
    antiFlicker->setEnabled(false);
}

void PreviewParamFrame::retranslate()
{
    ui->retranslateUi(this);
    // The camera list and the anti-flicker names are rebuilt because their texts are translated;
    // the selections are matched by data, so they survive.
    updateCamCombox(manager()->getUsbDev(getCurrentSource()));
    fillAntiFlickerList();
}

void PreviewParamFrame::fillAntiFlickerList()
{
    QComboBox* list = ui->m_pAntiFlickerComBox;
    const QSignalBlocker block(list);
    // The selection is kept by item data: if the second system (data 1) was selected, findData(1)
    // selects it again after the refill; with no selection, the list stays empty.
    const QVariant selected = list->currentIndex() < 0 ? QVariant() : list->currentData();
    list->clear();
    list->addItem(tr("PSystem"), 0);
    list->addItem(tr("NSystem"), 1);
    list->setCurrentIndex(selected.isValid() ? list->findData(selected) : -1);
}

void PreviewParamFrame::updateAntiFlicker(const DevPrivateCap& cap)
{
    QComboBox* list = ui->m_pAntiFlickerComBox;
    if (!cap.isSupported(PrivateType::AntiFlicker)) {
        list->setEnabled(false);
        return;
    }
    list->setEnabled(true);
    const QSignalBlocker block(list);
    // A camera value other than 0 or 1 finds no item, and the list shows no mode; the blocker
    // keeps this display from being written back through onPowerlineComboxChanged.
    list->setCurrentIndex(list->findData(cap.value(PrivateType::AntiFlicker)));
}

void PreviewParamFrame::onPowerlineComboxChanged(int index)
{
    if (index < 0) {
        return;
    }
    // The item's data value, 0 or 1, is sent to the camera, not the list position.
    const int value = ui->m_pAntiFlickerComBox->itemData(index).toInt();
    parampage::runTask(this, &PreviewParamFrame::setAntiFlickerTask, value, tr("Waiting"));
}

// The argument receives that data value and is written unchanged as the camera's anti-flicker
// value.
bool PreviewParamFrame::setAntiFlickerTask(int index)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::AntiFlicker, index, true);
}

void PreviewParamFrame::onShowTipFrame()
{
    // The balloon is shown next to the tip button with the frame-rate hint text.
    parampage::showBalloon(m_pTipFrame.get(), ui->m_pTipBtn, tr("IfTheFrameRateOfTheCcCsHJRwJ"));
}

void PreviewParamFrame::onHideTipFrame()
{
    m_pTipFrame->hide();
}

} // namespace camwise
