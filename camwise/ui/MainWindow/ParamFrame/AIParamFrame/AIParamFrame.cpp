// The AI page: construction, refresh and clearing, the switches with their mutual exclusion, the
// level and zoom sliders, Single, Reset and the balloons.
#include "AIParamFrame.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QSignalBlocker>

#include <tuple>
#include <utility>

#include "CLabel.h"
#include "CSlider.h"
#include "CWaitWatcher.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "TipInfoBtn.h"
#include "TipInfoFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "keelson/TimeUtil.h"
#include "settings/CurrentWindow.h"
#include "ui_AIParamFrame.h"

namespace camwise {

namespace {

// Value of a switch the camera reports: 0 off, 1 on; anything else leaves the switch as it is.
void showSwitch(QCheckBox* box, int32_t value)
{
    if (value == 0) {
        box->setChecked(false);
    } else if (value == 1) {
        box->setChecked(true);
    }
}

// Mode byte of the exposure value record.
constexpr uint8_t kExposureAuto = 1;
constexpr uint8_t kExposureManual = 2;

} // namespace

// The order matters: initWidget may fill the page from the camera, and since connectSignals runs
// only afterwards, that first fill reaches no writing slot.
AIParamFrame::AIParamFrame(QWidget* parent) : QWidget(parent), ui(new Ui::AIParamFrame)
{
    ui->setupUi(this);
    initWidget();
    connectSignals();
}

AIParamFrame::~AIParamFrame() = default;

void AIParamFrame::initWidget()
{
    // Set before anything is connected: a range change moves the slider and must not write.
    ui->m_pFaceAESlider->setRange(kZoomMin, kZoomMax);
    // The validators use the same bounds as the sliders, so a field and its slider agree on what a
    // legal number is.
    ui->m_pFaceAELineEdit->setValidator(new QIntValidator(kZoomMin, kZoomMax, this));
    ui->m_pBestViewSlider->setRange(kLevelMin, kLevelMax);
    ui->m_pBestViewLineEdit->setValidator(new QIntValidator(kLevelMin, kLevelMax, this));
    ui->m_pSpeakerFollowSlider->setRange(kLevelMin, kLevelMax);
    ui->m_pSpeakerFollowLineEdit->setValidator(new QIntValidator(kLevelMin, kLevelMax, this));
    for (auto pair : {std::make_pair(ui->m_pFaceAESlider, ui->m_pFaceAELineEdit),
                      std::make_pair(ui->m_pBestViewSlider, ui->m_pBestViewLineEdit),
                      std::make_pair(ui->m_pSpeakerFollowSlider, ui->m_pSpeakerFollowLineEdit)}) {
        // Fields start with the slider's value after setRange, which clamps it: a slider at 0
        // reads 1 once its range is 1 to 100, and the field shows 1.
        pair.second->setText(QString::number(pair.first->value()));
    }

    // QT_TR_NOOP only marks the keys for translation; tr turns them into text when each balloon is
    // made.
    const std::pair<std::unique_ptr<TipInfoFrame>*, const char*> balloons[] = {
        {&m_pFaceAETipFrame, QT_TR_NOOP("Kestrel_Client.FaceAE.msg")},
        {&m_pBestViewTipFrame, QT_TR_NOOP("Kestrel_Client.BestView.msg")},
        {&m_pSpeakerFollowTipFrame, QT_TR_NOOP("Kestrel_Client.SpeakerFollow.msg")}};
    for (const auto& balloon : balloons) {
        // A balloon is made only where none exists, and starts hidden until its tip button asks
        // for it.
        if (!*balloon.first) {
            *balloon.first = std::make_unique<TipInfoFrame>();
            (*balloon.first)->setTipText(tr(balloon.second));
            (*balloon.first)->hide();
        }
    }

    // A page made while its window already previews shows that camera; otherwise it starts empty.
    UsbDev* dev = parampage::currentCamera();
    if (dev && dev->isPreviewing()) {
        updatePage(dev);
    } else {
        onClearUIAllParam();
    }
}

void AIParamFrame::connectSignals()
{
    connect(ui->m_pFaceTipBtn, &TipInfoBtn::showTipInfoFrame, this, &AIParamFrame::onShowFaceAETipFrame);
    connect(ui->m_pBestViewTipBtn, &TipInfoBtn::showTipInfoFrame, this,
            &AIParamFrame::onShowBestViewTipFrame);
    connect(ui->m_pSpeakerFollowTipBtn, &TipInfoBtn::showTipInfoFrame, this,
            &AIParamFrame::onShowSpeakerFollowTipFrame);
    connect(ui->m_pFaceTipBtn, &TipInfoBtn::hideTipInfoFrame, this, &AIParamFrame::onHideFaceAETipFrame);
    connect(ui->m_pBestViewTipBtn, &TipInfoBtn::hideTipInfoFrame, this,
            &AIParamFrame::onHideBestViewTipFrame);
    connect(ui->m_pSpeakerFollowTipBtn, &TipInfoBtn::hideTipInfoFrame, this,
            &AIParamFrame::onHideSpeakerFollowTipFrame);

    // stateChanged passes Qt::CheckState as an int; the three switch slots compare it with
    // Qt::Checked and Qt::Unchecked.
    connect(ui->m_pBestViewCheckBox, &QCheckBox::stateChanged, this, &AIParamFrame::onBestViewChanged);
    connect(ui->m_pFaceAECheckBox, &QCheckBox::stateChanged, this, &AIParamFrame::onFaceAEChanged);
    connect(ui->m_pSpeakerFollowCheckBox, &QCheckBox::stateChanged, this,
            &AIParamFrame::onSpeakerFollowChanged);

    connect(ui->m_pSaveBtn, &QPushButton::clicked, this, &AIParamFrame::onSaveBtnClicked);
    connect(ui->m_pReSetBtn, &QPushButton::clicked, this, &AIParamFrame::onResetBtnClicked);

    connect(ui->m_pFaceAESlider, &QSlider::valueChanged, this, &AIParamFrame::onZoomSliderChanged);
    connect(ui->m_pBestViewSlider, &QSlider::valueChanged, this, &AIParamFrame::onBestViewSliderChanged);
    connect(ui->m_pSpeakerFollowSlider, &QSlider::valueChanged, this,
            &AIParamFrame::onSpeakerFollowSliderChanged);

    // Fields drive their sliders and sliders write their fields under a QSignalBlocker, so an edit
    // travels field to slider to camera once without bouncing back.
    connect(ui->m_pFaceAELineEdit, &QLineEdit::textChanged, this, &AIParamFrame::onZoomLineEditChange);
    connect(ui->m_pBestViewLineEdit, &QLineEdit::textChanged, this, &AIParamFrame::onBestViewLineEditChange);
    connect(ui->m_pSpeakerFollowLineEdit, &QLineEdit::textChanged, this,
            &AIParamFrame::onSpeakerFollowLineEditChange);

    connect(ui->m_pSignleBtn, &QPushButton::clicked, this, &AIParamFrame::onSingleBtnClicked);

    connect(this, &AIParamFrame::signalStartPreview, this, &AIParamFrame::onStartPreview);
    connect(this, &AIParamFrame::signalClearUIAllParam, this, &AIParamFrame::onClearUIAllParam);
}

void AIParamFrame::notify(PreviewEvent& event)
{
    // Which of the two signals an event raises is decided by parampage::relayPreviewEvent; this
    // page only names them, and its slots do the refresh or the clearing.
    parampage::relayPreviewEvent(this, event, &AIParamFrame::signalStartPreview,
                                 &AIParamFrame::signalClearUIAllParam);
}

void AIParamFrame::retranslate()
{
    // The page fills no list; the balloons take their text again at each show.
    ui->retranslateUi(this);
}

void AIParamFrame::onSourceBtnChanged(int window)
{
    // A null device leaves the page cleared, as updatePage shows.
    updatePage(manager()->getUsbDev(window));
}

void AIParamFrame::onStartPreview()
{
    updatePage(parampage::currentCamera());
}

void AIParamFrame::blockParamSignals(bool block)
{
    // Every input whose signal reaches a writing slot; with all of them blocked, a refresh can set
    // checks, positions and texts without writing anything to the camera.
    const std::initializer_list<QObject*> inputs = {
        ui->m_pFaceAECheckBox,        ui->m_pBestViewCheckBox,
        ui->m_pSpeakerFollowCheckBox, ui->m_pSignleBtn,
        ui->m_pFaceAESlider,          ui->m_pBestViewSlider,
        ui->m_pSpeakerFollowSlider,   ui->m_pFaceAELineEdit,
        ui->m_pBestViewLineEdit,      ui->m_pSpeakerFollowLineEdit};
    for (QObject* input : inputs) {
        // Not counted: false unblocks whatever earlier calls did, so callers keep each block and
        // unblock pair apart rather than nested.
        input->blockSignals(block);
    }
}

void AIParamFrame::setZoomControlsEnabled(bool enabled)
{
    // The zoom label, slider and field always change together, as do the level trios in the two
    // helpers below.
    ui->m_pZoomLabel->setEnabled(enabled);
    ui->m_pFaceAESlider->setEnabled(enabled);
    ui->m_pFaceAELineEdit->setEnabled(enabled);
}

void AIParamFrame::setBestViewLevelEnabled(bool enabled)
{
    ui->m_pBestViewSensLabel->setEnabled(enabled);
    ui->m_pBestViewSlider->setEnabled(enabled);
    ui->m_pBestViewLineEdit->setEnabled(enabled);
}

void AIParamFrame::setSpeakerFollowLevelEnabled(bool enabled)
{
    ui->m_pSpeakerFollowSensLabel->setEnabled(enabled);
    ui->m_pSpeakerFollowSlider->setEnabled(enabled);
    ui->m_pSpeakerFollowLineEdit->setEnabled(enabled);
}

void AIParamFrame::onClearUIAllParam()
{
    // The sliders keep their positions and the fields their texts.
    blockParamSignals(true);
    // Unchecked while blocked, so clearing switches nothing off on the camera.
    for (QCheckBox* box : {ui->m_pFaceAECheckBox, ui->m_pBestViewCheckBox, ui->m_pSpeakerFollowCheckBox}) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->m_pFaceAELabel), static_cast<QWidget*>(ui->m_pBestViewLabel),
          static_cast<QWidget*>(ui->m_pSpeakerFollowLabel), static_cast<QWidget*>(ui->m_pSignleBtn),
          static_cast<QWidget*>(ui->m_pSaveBtn), static_cast<QWidget*>(ui->m_pReSetBtn)}) {
        // Save and Reset stay disabled until updatePage has a device to offer them for.
        widget->setEnabled(false);
    }
    setZoomControlsEnabled(false);
    setBestViewLevelEnabled(false);
    setSpeakerFollowLevelEnabled(false);
    blockParamSignals(false);
}

void AIParamFrame::updatePage(UsbDev* dev)
{
    // Clearing first means any control the camera does not report stays disabled and unchecked
    // after the fill.
    onClearUIAllParam();
    if (!dev) {
        return;
    }
    // The exposure record is read only to decide whether face exposure can be offered.
    showDevParam(dev->propertyValue(USB_GET_EXPOSURE), dev->privateCap());
    // Save and Reset come on for any device, even one whose capability record was not parsed.
    ui->m_pSaveBtn->setEnabled(true);
    ui->m_pReSetBtn->setEnabled(true);
}

void AIParamFrame::showLevel(QSlider* slider, QLineEdit* field, int value)
{
    // A value outside the slider's range shows as the nearest bound, on the slider and in its field.
    slider->setValue(value);
    // Example: a reported 7 on a 1 to 5 slider sets 5, and the field shows 5, not 7.
    field->setText(QString::number(slider->value()));
}

void AIParamFrame::showDevParam(const tagUSB_VIDEO_PROPERTY& exposure, const DevPrivateCap& cap)
{
    // An unparsed record leaves the page as updatePage cleared it, apart from Save and Reset.
    if (!cap.bParsed) {
        return;
    }
    blockParamSignals(true);
    if (cap.isSupported(PrivateType::FaceExposure)) {
        ui->m_pFaceAELabel->setEnabled(true);
        ui->m_pFaceAECheckBox->setEnabled(true);
        // Values other than 0 and 1 leave the switch unchecked, as clearing left it.
        const int32_t value = cap.value(PrivateType::FaceExposure);
        showSwitch(ui->m_pFaceAECheckBox, value);
        if (value == 0 || value == 1) {
            // showLevelControls sets the zoom label again when the camera reports a zoom level, so
            // this line decides only for cameras without one.
            ui->m_pZoomLabel->setEnabled(value == 1);
        }
        // Face exposure only works on top of automatic exposure.
        if (exposure.byMode == kExposureManual) {
            // Manual exposure unchecks and disables the switch under blocked signals, so nothing
            // is written to the camera; any mode byte other than 1 or 2 keeps the switch enabled
            // from above.
            ui->m_pFaceAELabel->setEnabled(false);
            ui->m_pFaceAECheckBox->setChecked(false);
            ui->m_pFaceAECheckBox->setEnabled(false);
        } else if (exposure.byMode == kExposureAuto) {
            ui->m_pFaceAECheckBox->setEnabled(true);
        }
    }
    if (cap.isSupported(PrivateType::BestView)) {
        ui->m_pBestViewLabel->setEnabled(true);
        ui->m_pBestViewCheckBox->setEnabled(true);
        showSwitch(ui->m_pBestViewCheckBox, cap.value(PrivateType::BestView));
    }
    if (cap.isSupported(PrivateType::SpeakerFollow)) {
        ui->m_pSpeakerFollowLabel->setEnabled(true);
        ui->m_pSpeakerFollowCheckBox->setEnabled(true);
        showSwitch(ui->m_pSpeakerFollowCheckBox, cap.value(PrivateType::SpeakerFollow));
    }
    // Runs after the switches because it enables each level trio from its switch's check state.
    showLevelControls(cap);
    // Values are shown only for levels the camera reports; the flags were just set by
    // showLevelControls.
    if (m_bBestViewSensSupported) {
        showLevel(ui->m_pBestViewSlider, ui->m_pBestViewLineEdit, cap.value(PrivateType::BestViewLevel));
    }
    if (m_bSpeakerFollowSensSupported) {
        showLevel(ui->m_pSpeakerFollowSlider, ui->m_pSpeakerFollowLineEdit,
                  cap.value(PrivateType::SpeakerFollowLevel));
    }
    if (m_bZoomSupported) {
        showLevel(ui->m_pFaceAESlider, ui->m_pFaceAELineEdit, cap.value(PrivateType::FaceExposureZoom));
    }
    blockParamSignals(false);
}

void AIParamFrame::showLevelControls(const DevPrivateCap& cap)
{
    // A supported level is enabled only while its switch is checked; an unsupported one stays as
    // cleared, disabled.
    m_bSpeakerFollowSensSupported = cap.isSupported(PrivateType::SpeakerFollowLevel);
    if (m_bSpeakerFollowSensSupported) {
        setSpeakerFollowLevelEnabled(ui->m_pSpeakerFollowCheckBox->isChecked());
    }
    m_bBestViewSensSupported = cap.isSupported(PrivateType::BestViewLevel);
    if (m_bBestViewSensSupported) {
        const bool bestView = ui->m_pBestViewCheckBox->isChecked();
        setBestViewLevelEnabled(bestView);
        // Single is offered only while best view is off, and only on cameras with a best view
        // level; otherwise it stays disabled from clearing.
        ui->m_pSignleBtn->setEnabled(!bestView);
    }
    m_bZoomSupported = cap.isSupported(PrivateType::FaceExposureZoom);
    if (m_bZoomSupported) {
        setZoomControlsEnabled(ui->m_pFaceAECheckBox->isChecked());
    }
}

// ---- Switches

void AIParamFrame::onFaceAEChanged(int state)
{
    // A partially checked state changes no controls, yet still writes as on.
    if (state == Qt::Checked) {
        // Checking face exposure enables zoom only on cameras that report a zoom level.
        setZoomControlsEnabled(m_bZoomSupported);
    } else if (state == Qt::Unchecked) {
        setZoomControlsEnabled(false);
    }
    // The bool becomes the written value: Checked writes 1, Unchecked 0.
    parampage::runTask(this, &AIParamFrame::FaceAEChanged, state != Qt::Unchecked, tr("Waiting"));
}

void AIParamFrame::onBestViewChanged(int state)
{
    if (state == Qt::Checked) {
        // With its signals: speaker follow is written off (under its own dialog) before best view on.
        ui->m_pSpeakerFollowCheckBox->setChecked(false);
        setBestViewLevelEnabled(m_bBestViewSensSupported);
        // Single stays off while best view frames on its own; unchecking below offers it again.
        ui->m_pSignleBtn->setEnabled(false);
    } else {
        setBestViewLevelEnabled(false);
        ui->m_pSignleBtn->setEnabled(true);
    }
    parampage::runTask(this, &AIParamFrame::BestViewChanged, state != Qt::Unchecked, tr("Waiting"));
}

void AIParamFrame::onSpeakerFollowChanged(int state)
{
    if (state == Qt::Checked) {
        // Mirror of best view: its slot writes best view 0 first, and on the way re-enables Single
        // and disables the best view level.
        ui->m_pBestViewCheckBox->setChecked(false);
        setSpeakerFollowLevelEnabled(m_bSpeakerFollowSensSupported);
    } else {
        setSpeakerFollowLevelEnabled(false);
    }
    parampage::runTask(this, &AIParamFrame::SpeakerFollowChanged, state != Qt::Unchecked, tr("Waiting"));
}

bool AIParamFrame::FaceAEChanged(int value)
{
    UsbDev* dev = parampage::currentCamera();
    // No current camera means false and no write; true keeps the device layer's pause, which the
    // zoom write skips.
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::FaceExposure, value, true);
}

bool AIParamFrame::BestViewChanged(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::BestView, value, true);
}

bool AIParamFrame::SpeakerFollowChanged(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::SpeakerFollow, value, true);
}

// ---- Levels, zoom and Single

void AIParamFrame::onZoomSliderChanged(int value)
{
    {
        const QSignalBlocker block(ui->m_pFaceAELineEdit);
        // Blocked so the field's handler does not send the same value back into the slider.
        ui->m_pFaceAELineEdit->setText(QString::number(value));
    }
    // The result is dropped: a failed write leaves the slider and field showing the new value.
    ZoomSliderChanged(value);
}

bool AIParamFrame::ZoomSliderChanged(int value)
{
    // Every step of a drag writes, so the write skips the device layer's pause.
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::FaceExposureZoom, value, false);
}

void AIParamFrame::onBestViewSliderChanged(int value)
{
    {
        const QSignalBlocker block(ui->m_pBestViewLineEdit);
        ui->m_pBestViewLineEdit->setText(QString::number(value));
    }
    // Each change of value starts a task behind its own waiting dialog.
    parampage::runTask(this, &AIParamFrame::BestViewSliderChanged, value, tr("Waiting"));
}

bool AIParamFrame::BestViewSliderChanged(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::BestViewLevel, value, true);
}

void AIParamFrame::onSpeakerFollowSliderChanged(int value)
{
    {
        const QSignalBlocker block(ui->m_pSpeakerFollowLineEdit);
        ui->m_pSpeakerFollowLineEdit->setText(QString::number(value));
    }
    parampage::runTask(this, &AIParamFrame::SpeakerFollowSliderChanged, value, tr("Waiting"));
}

bool AIParamFrame::SpeakerFollowSliderChanged(int value)
{
    UsbDev* dev = parampage::currentCamera();
    return dev && manager()->setPrivateParamInfo(dev, PrivateType::SpeakerFollowLevel, value, true);
}

void AIParamFrame::onZoomLineEditChange(const QString& text)
{
    // An empty or non-numeric text counts as 0; the slider clamps it and writes only on a change.
    ui->m_pFaceAESlider->setValue(text.toInt());
}

void AIParamFrame::onBestViewLineEditChange(const QString& text)
{
    // Example: clearing the field gives 0, which the slider clamps to 1; if it was at 3, it moves
    // to 1, writes level 1 and its slot rewrites the field as 1.
    ui->m_pBestViewSlider->setValue(text.toInt());
}

void AIParamFrame::onSpeakerFollowLineEditChange(const QString& text)
{
    ui->m_pSpeakerFollowSlider->setValue(text.toInt());
}

void AIParamFrame::onSingleBtnClicked()
{
    // Level 0 asks the camera for one framing; the device layer keeps the last real level, so the
    // slider goes on showing it.
    if (UsbDev* dev = parampage::currentCamera()) {
        // No refresh follows; a failure is only logged.
        if (!manager()->setPrivateParamInfo(dev, PrivateType::BestViewLevel, 0, true)) {
            KLOG_ERROR("single framing error");
        }
    }
}

// ---- Save and Reset

void AIParamFrame::onSaveBtnClicked()
{
    emit signalAIParamFrameSave();
}

void AIParamFrame::resetBtnClicked()
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    // A failed reset is logged and the re-read still follows.
    if (!manager()->setPrivateParamInfo(dev, PrivateType::AiReset, 0, true)) {
        KLOG_ERROR("reset four error");
    }
    // The pause holds the pool thread, so the waiting dialog stays up through it.
    TimeUtil::SleepMs(kResetSettleMs);
    // The page shows what the re-read leaves in the record; the reset's own result is logged above.
    std::ignore = manager()->getPrivateParamInfo(dev, true);
}

void AIParamFrame::onResetBtnClicked()
{
    UsbDev* dev = parampage::currentCamera();
    // Reset is only tried on a camera whose capability record was parsed; otherwise the click does
    // nothing.
    if (!dev || !dev->privateCap().bParsed) {
        return;
    }
    CWaitWatcher::Instance()->runWithWaitDialog(this, &AIParamFrame::resetBtnClicked,
                                                parampage::previewArea(), QString(parampage::kWaitingGif),
                                                tr("Waiting"));
    // The dialog ran an event loop: the preview may have stopped, or the camera gone, meanwhile. Only
    // what previews in the current window now is shown.
    dev = parampage::currentCamera();
    // updatePage clears, then applies the exposure rule; the loop below then overrides that rule
    // for face exposure.
    updatePage(dev);
    TimeUtil::SleepMs(kResetAfterRefreshMs);
    if (!dev || !dev->privateCap().bParsed) {
        return;
    }

    // The switches follow the re-read values; face exposure is offered whatever the exposure mode.
    const DevPrivateCap cap = dev->privateCap();
    blockParamSignals(true);
    const std::pair<PrivateType, std::pair<QWidget*, QCheckBox*>> switches[] = {
        {PrivateType::FaceExposure, {ui->m_pFaceAELabel, ui->m_pFaceAECheckBox}},
        {PrivateType::BestView, {ui->m_pBestViewLabel, ui->m_pBestViewCheckBox}},
        {PrivateType::SpeakerFollow, {ui->m_pSpeakerFollowLabel, ui->m_pSpeakerFollowCheckBox}}};
    for (const auto& row : switches) {
        if (cap.isSupported(row.first)) {
            row.second.first->setEnabled(true);
            row.second.second->setEnabled(true);
            // Any positive value checks a switch, unlike a refresh where values other than 0 and 1
            // leave it alone; example: a reported 2 shows checked here.
            row.second.second->setChecked(cap.value(row.first) > 0);
        }
    }
    // Follows the switches so each level trio and Single match the re-read check states.
    showLevelControls(cap);
    blockParamSignals(false);
}

// ---- Balloons

void AIParamFrame::onShowFaceAETipFrame()
{
    parampage::showBalloon(m_pFaceAETipFrame.get(), ui->m_pFaceTipBtn, tr("Kestrel_Client.FaceAE.msg"));
}

void AIParamFrame::onHideFaceAETipFrame()
{
    // The balloons exist from construction, so hide needs no null check.
    m_pFaceAETipFrame->hide();
}

void AIParamFrame::onShowBestViewTipFrame()
{
    parampage::showBalloon(m_pBestViewTipFrame.get(), ui->m_pBestViewTipBtn,
                           tr("Kestrel_Client.BestView.msg"));
}

void AIParamFrame::onHideBestViewTipFrame()
{
    m_pBestViewTipFrame->hide();
}

void AIParamFrame::onShowSpeakerFollowTipFrame()
{
    parampage::showBalloon(m_pSpeakerFollowTipFrame.get(), ui->m_pSpeakerFollowTipBtn,
                           tr("Kestrel_Client.SpeakerFollow.msg"));
}

void AIParamFrame::onHideSpeakerFollowTipFrame()
{
    m_pSpeakerFollowTipFrame->hide();
}

} // namespace camwise
