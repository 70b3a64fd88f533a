#include "WebCamCentralFrame.h"

#include <QCoreApplication>
#include <QDebug>

#include <type_traits>

#include "AIParamFrame.h"
#include "AudioParamFrame.h"
#include "CamCtrlParamFrame.h"
#include "CamMaintainFrame.h"
#include "MessageTip.h"
#include "PicParamFrame.h"
#include "PreviewContainerFrame.h"
#include "PreviewParamFrame.h"
#include "ScreenSplitBtnFrame.h"
#include "SourceBtnFrame.h"
#include "TextSettingParamFrame.h"
#include "WheelGuard.h"
#include "audio/AudioDevManage.h"
#include "basalt/FileRead.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "recording/StoragePathManage.h"
#include "sdk/TrellisCall.h"
#include "ui_WebCamCentralFrame.h"

namespace camwise {

namespace {

// The pages in the order they are built and attached to the preview area, and in which their
// enabled state is set.
const NaviUnitType kBuildOrder[] = {NaviPreview,  NaviAudio,       NaviPicture, NaviCameraControl,
                                    NaviMaintain, NaviTextOverlay, NaviAI};
// The order in which they are detached and deleted.
const NaviUnitType kTeardownOrder[] = {
    NaviPreview, NaviPicture, NaviCameraControl, NaviMaintain, NaviAudio, NaviTextOverlay, NaviAI};
// The order in which they hear of a new current window.
const NaviUnitType kSourceOrder[] = {NaviMaintain,      NaviPreview,     NaviAudio, NaviPicture,
                                     NaviCameraControl, NaviTextOverlay, NaviAI};

// A frame left alive when the application object goes (the host never embedded it) must not leave the
// notification thread running into the process's exit.
void endDeviceNotifyAtExit()
{
    unregisterDeviceNotifyHandler(deviceNotifyHandler());
}

} // namespace

WebCamCentralFrame::WebCamCentralFrame(QWidget* parent) : QWidget(parent), ui(new Ui::WebCamCentralFrame)
{
    ui->setupUi(this);
    initUsbSdk();
    createFrames();
    setParamWidgetHidden(false);
    connectSignals();
    setStorageDefault();
    // Hot-plug detection; without it the plug-in still runs, it only misses devices plugged later.
    m_bDeviceNotifyRegistered = registerDeviceNotifyHandler(this);
    if (!m_bDeviceNotifyRegistered) {
        KLOG_ERROR("Device notifications not registered");
    }
    // Once per application object, which may not be the first one of the process.
    qRemovePostRoutine(&endDeviceNotifyAtExit);
    qAddPostRoutine(&endDeviceNotifyAtExit);
    updateSpeakerList();
    if (!CSingleton<AudioDevManage>::Instance()->registerDevStateChangedCallBack()) {
        // The speaker list then shows the speakers of start-up only.
        KLOG_ERROR("registerDevStateChangedCallBack failed");
    }
}

WebCamCentralFrame::~WebCamCentralFrame()
{
    // No notification or refresh runs past this line, and none starts later.
    if (m_bDeviceNotifyRegistered) {
        unregisterDeviceNotifyHandler(this);
    }
    // Whatever the area or a page announces while they are taken apart no longer reaches this frame.
    disconnect(m_pPreviewArea, nullptr, this, nullptr);
    for (NaviUnitType type : kBuildOrder) {
        disconnect(page(type), nullptr, this, nullptr);
    }
    // An SDK recording left running would never be finished and its file would stay incomplete. No
    // tip can be shown now (the window is being taken apart), so the channel is stopped directly; a
    // muxed recording is completed by its tile when the tile goes.
    UsbDevManage* devices = CSingleton<UsbDevManage>::Instance();
    for (int window = 1; window <= kWindowCount; ++window) {
        UsbDev* dev = m_bRecording[window] ? devices->getUsbDev(window) : nullptr;
        if (dev && dev->recordHandle() >= 0 && !devices->stopRecord(dev)) {
            KLOG_ERROR("Recording of window %d not stopped", window);
        }
    }
    for (NaviUnitType type : kTeardownOrder) {
        if (auto* observer = dynamic_cast<CPreviewObserver*>(page(type))) {
            m_pPreviewArea->detach(observer);
        }
    }
    // The preview page's destructor asks the area, still alive, to stop the current window's preview.
    for (NaviUnitType type : kTeardownOrder) {
        rowOf(type)->widget.reset();
    }
    m_pPreviewPage = nullptr;
    m_pAudioPage = nullptr;
    m_pPicPage = nullptr;
    m_pCamCtrlPage = nullptr;
    m_pMaintainPage = nullptr;
    m_pTextPage = nullptr;
    m_pAIPage = nullptr;
    m_pCurrentPage = nullptr;
    CSingleton<UsbDevManage>::Instance()->detach(m_pPreviewArea);
    CSingleton<AudioDevManage>::Instance()->detach(m_pPreviewArea);
}

WebCamCentralFrame::PageRow* WebCamCentralFrame::rowOf(NaviUnitType type)
{
    for (PageRow& row : m_pages) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

const WebCamCentralFrame::PageRow* WebCamCentralFrame::rowOf(NaviUnitType type) const
{
    return const_cast<WebCamCentralFrame*>(this)->rowOf(type);
}

QWidget* WebCamCentralFrame::page(NaviUnitType type) const
{
    const PageRow* row = rowOf(type);
    return row ? row->widget.get() : nullptr;
}

bool WebCamCentralFrame::isRecording(int window) const
{
    return window >= 1 && window <= kWindowCount && m_bRecording[window];
}

void WebCamCentralFrame::initUsbSdk()
{
    TrellisCall* sdk = CSingleton<TrellisCall>::Instance();
    if (!sdk->usbSDKInit()) {
        KLOG_ERROR("usbSDKInit Failed");
        return;
    }
    const QString logPath = QCoreApplication::applicationDirPath() + QStringLiteral("/Log");
    qDebug() << "sdk log path is" << logPath;
    const QByteArray path = logPath.toUtf8();
    KLOG_INFO("SDK log path is %s", path.constData());
    if (!sdk->usbSetLogToFile(3, path.constData(), 1)) {
        KLOG_ERROR("usbSetLogToFile Failed");
    } else {
        KLOG_INFO("initUsbSdk Success");
    }
}

void WebCamCentralFrame::createFrames()
{
    m_pSourceWriter = std::make_unique<SourceBtnFrame>();
    // Builds a page without parent, owned by its row; the typed pointer is the frame's view of it.
    // Rows are added in build order.
    auto add = [this](NaviUnitType type, auto*& view, bool showsSourceButtons, bool refreshesOnShow) {
        using Page = std::remove_reference_t<decltype(*view)>;
        auto page = std::make_unique<Page>();
        view = page.get();
        // A wheel passing over a knob of the page scrolls the page; it turns the knob only once clicked.
        WheelGuard::guardPage(page.get());
        m_pages.push_back({type, std::move(page), showsSourceButtons, refreshesOnShow,
                           [view](int w) { view->onSourceBtnChanged(w); }});
    };
    // The preview page comes first: its constructor enumerates and logs in every device, before any
    // observer is attached, so that the other pages find them when they fill themselves.
    add(NaviPreview, m_pPreviewPage, true, false);
    add(NaviAudio, m_pAudioPage, false, false);
    add(NaviPicture, m_pPicPage, true, true);
    add(NaviCameraControl, m_pCamCtrlPage, true, true);
    add(NaviMaintain, m_pMaintainPage, true, true);
    add(NaviTextOverlay, m_pTextPage, true, false);
    add(NaviAI, m_pAIPage, true, true);

    ui->paramLayout->addWidget(m_pPreviewPage);
    m_pCurrentPage = m_pPreviewPage;
    m_eCurrentPageType = NaviPreview;

    m_pPreviewArea = new PreviewContainerFrame(this);
    setPreviewContainer(m_pPreviewArea);
    ui->previewLayout->addWidget(m_pPreviewArea);
    m_pPreviewArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    for (NaviUnitType type : kBuildOrder) {
        m_pPreviewArea->attach(dynamic_cast<CPreviewObserver*>(page(type)));
    }
    CSingleton<UsbDevManage>::Instance()->attach(m_pPreviewArea);
    CSingleton<AudioDevManage>::Instance()->attach(m_pPreviewArea);

    m_pSplitBar = new ScreenSplitBtnFrame(this);
    ui->splitWinLayout->addWidget(m_pSplitBar);
    m_pSplitBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WebCamCentralFrame::connectSignals()
{
    // The order matters where one signal has several receivers: a source click reaches the preview
    // area, then the split bar, then the pages.
    connect(m_pSplitBar, &ScreenSplitBtnFrame::signalSplitTypeChanged, this,
            &WebCamCentralFrame::onSplitTypeChanged);
    connect(ui->sourceBtnFrame, &SourceBtnFrame::signialSourceBtnClicked, m_pPreviewArea,
            &PreviewContainerFrame::onSplitTypeChanged);
    connect(ui->sourceBtnFrame, &SourceBtnFrame::signialSourceBtnClicked, m_pSplitBar,
            &ScreenSplitBtnFrame::onSourceChanged);
    connect(ui->sourceBtnFrame, &SourceBtnFrame::signialSourceBtnClicked, this,
            &WebCamCentralFrame::onSourceBtnClicked);
    connect(m_pSplitBar, &ScreenSplitBtnFrame::signalSplitTypeChanged, this,
            &WebCamCentralFrame::onSourceBtnClicked);
    connect(ui->shrinkBtn, &QPushButton::clicked, this, &WebCamCentralFrame::onhideParamChanged);
    connect(ui->expandBtn, &QPushButton::clicked, this, &WebCamCentralFrame::onhideParamChanged);
    connect(this, &WebCamCentralFrame::signalDeviceAdd, this, &WebCamCentralFrame::onDeviceAdd);
    // Previews may be asked for from other threads' events: the camera pointer must be queueable.
    qRegisterMetaType<UsbDev*>("UsbDev*");
    connect(m_pPreviewPage, &PreviewParamFrame::signalPreview, m_pPreviewArea,
            &PreviewContainerFrame::onPreview);
    connect(m_pPreviewPage, &PreviewParamFrame::signalStopPreview, m_pPreviewArea,
            &PreviewContainerFrame::onStopPreview);
    connect(m_pMaintainPage, &CamMaintainFrame::signalClosePreview, m_pPreviewArea,
            &PreviewContainerFrame::onStopPreview);
    connect(m_pPicPage, &PicParamFrame::signalPicParamFrameSave, this,
            &WebCamCentralFrame::onStopAndStartPreview);
    connect(m_pCamCtrlPage, &CamCtrlParamFrame::signalPicParamFrameSave, this,
            &WebCamCentralFrame::onStopAndStartPreview);
    connect(m_pAIPage, &AIParamFrame::signalAIParamFrameSave, this,
            &WebCamCentralFrame::onStopAndStartPreview);
    connect(m_pAudioPage, &AudioParamFrame::signalAudioParamFrameSave, this,
            &WebCamCentralFrame::onStopAndStartPreview);
    connect(m_pPreviewArea, &PreviewContainerFrame::signalRecordStart, this,
            &WebCamCentralFrame::onRecordStart);
    connect(m_pPreviewArea, &PreviewContainerFrame::signalRecordEnd, this, &WebCamCentralFrame::onRecordEnd);
    connect(m_pPreviewArea, &PreviewContainerFrame::signalMoveOSDPoint, m_pTextPage,
            &TextSettingParamFrame::onMoveOSD);
    connect(m_pTextPage, &TextSettingParamFrame::signalOSDPoint, m_pPreviewArea,
            &PreviewContainerFrame::getOSDPoint);
    // A full disk that ends a tile's recording ends the audio page's test recording on the same file
    // system, and the other way round.
    connect(m_pPreviewArea, &PreviewContainerFrame::signalDiskFull, m_pAudioPage,
            &AudioParamFrame::onDiskFull);
    connect(m_pAudioPage, &AudioParamFrame::signalDiskFull, m_pPreviewArea,
            &PreviewContainerFrame::onDiskFull);
}

void WebCamCentralFrame::setStorageDefault()
{
    basalt::FileRead* settings = basalt::FileRead::Instance();
    const QString stored =
        settings->get(QStringLiteral("base"), QStringLiteral("fileStoragePath")).toString();
    if (!stored.isEmpty()) {
        return;
    }
    const QString folder = StoragePathManage::Instance()->getDefaultStoragePath();
    if (!settings->set(QStringLiteral("base"), QStringLiteral("fileStoragePath"), QVariant(folder))) {
        KLOG_ERROR("Default storage folder not stored");
    }
}

void WebCamCentralFrame::updateSpeakerList()
{
    m_pAudioPage->upDatePlayDevice();
}

void WebCamCentralFrame::switchPage(NaviUnitType type)
{
    const PageRow* rule = rowOf(type);
    if (type == m_eCurrentPageType || !rule) {
        return;
    }
    ui->sourceBtnFrame->show();
    if (m_pCurrentPage) {
        ui->paramLayout->removeWidget(m_pCurrentPage);
        m_pCurrentPage->hide();
    }
    if (!rule->showsSourceButtons) {
        ui->sourceBtnFrame->hide();
    }
    if (rule->refreshesOnShow) {
        rule->setWindow(getCurrentSource());
    }
    QWidget* shown = rule->widget.get();
    ui->paramLayout->addWidget(shown);
    shown->show();
    m_pCurrentPage = shown;
    m_eCurrentPageType = type;
}

int WebCamCentralFrame::windowOfSplitType(int type)
{
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
        return type;
    case 5:
    case 7:
        return 1;
    case 6:
        return 3;
    default:
        return 0;
    }
}

void WebCamCentralFrame::onSplitTypeChanged(int type)
{
    ui->sourceBtnFrame->setChecked(windowOfSplitType(type));
    m_pPreviewArea->onSplitTypeChanged(type);
}

void WebCamCentralFrame::onSourceBtnClicked(int index)
{
    const int window = windowOfSplitType(index);
    if (window == 0) {
        return;
    }
    m_pSourceWriter->onSourceBtnClicked(window);
    for (NaviUnitType type : kSourceOrder) {
        rowOf(type)->setWindow(window);
    }
    updatePageEnabled(window);
    m_iCurrentWindow = window;
}

void WebCamCentralFrame::updatePageEnabled(int window)
{
    const bool enabled = !isRecording(window);
    for (NaviUnitType type : kBuildOrder) {
        page(type)->setEnabled(enabled);
    }
}

void WebCamCentralFrame::onRecordStart(int iIndex)
{
    if (iIndex >= 1 && iIndex <= kWindowCount) {
        m_bRecording[iIndex] = true;
    }
    onSourceBtnClicked(m_iCurrentWindow);
}

void WebCamCentralFrame::onRecordEnd(int iIndex)
{
    if (iIndex >= 1 && iIndex <= kWindowCount) {
        m_bRecording[iIndex] = false;
    }
    onSourceBtnClicked(m_iCurrentWindow);
}

void WebCamCentralFrame::setParamWidgetHidden(bool hidden)
{
    ui->paramWidget->setVisible(!hidden);
    ui->shrinkWidget->setVisible(!hidden);
    ui->expandWidget->setVisible(hidden);
}

void WebCamCentralFrame::onhideParamChanged()
{
    const QObject* from = sender();
    if (from == ui->shrinkBtn) {
        setParamWidgetHidden(true);
    } else if (from == ui->expandBtn) {
        setParamWidgetHidden(false);
    }
}

void WebCamCentralFrame::onStopAndStartPreview()
{
    // The tip follows what really happened to the restart; the page has shown its own reason first.
    if (m_pPreviewPage->onStopAndStartPreview()) {
        MessageTip::showMessage(
            false, MessageTipSuccess, [] { return tr("SaveSuccessful"); }, m_pPreviewArea);
    } else {
        MessageTip::showMessage(
            false, MessageTipFailed, [] { return tr("SaveFailed"); }, m_pPreviewArea);
    }
}

void WebCamCentralFrame::onDeviceAdd(QString) {}

long WebCamCentralFrame::DeviceChange(unsigned int message, unsigned int wParam, long lParam)
{
    return handleDeviceChange(this, message, wParam, lParam);
}

bool WebCamCentralFrame::refreshDevices(bool bAdd)
{
    return refreshDeviceList(bAdd);
}

void WebCamCentralFrame::retranslate() {}

CPreviewFrame* getPreviewWindow(int window)
{
    auto* area = qobject_cast<PreviewContainerFrame*>(getPreviewContainer());
    return area ? area->getPreviewWindow(window) : nullptr;
}

QLabel* getPreviewVideoWnd(int window)
{
    auto* area = qobject_cast<PreviewContainerFrame*>(getPreviewContainer());
    return area ? area->getPreviewVideoWnd(window) : nullptr;
}

} // namespace camwise
