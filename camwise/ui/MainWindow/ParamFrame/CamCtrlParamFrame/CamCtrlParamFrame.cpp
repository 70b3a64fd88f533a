// The camera-control page: construction, clearing, the refresh from a camera and the lists.
#include "CamCtrlParamFrame.h"

#include <QIntValidator>
#include <QListView>
#include <QScrollBar>

#include "CComboBox.h"
#include "CLabel.h"
#include "CSlider.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "sdk/TrellisCall.h"
#include "ui_CamCtrlParamFrame.h"

namespace camwise {

namespace {

// Mirror list: translation key and the value of private type 4.
struct MirrorItem
{
    // Translation key, marked with QT_TRANSLATE_NOOP so it can be collected for translation and
    // translated by tr only when fillMirrorList runs; retranslate can then refill the list in the
    // new language.
    const char* key;
    // Stored as the item's data; selectMirror and retranslate find items by this value, not by
    // their position in the list.
    int mode;
};
// The order here is the order in the combo box, so "Off" (0) comes last even though its value is
// the lowest.
const MirrorItem kMirrorItems[] = {{QT_TRANSLATE_NOOP("camwise::CamCtrlParamFrame", "TheLevelOf"), 1},
                                   {QT_TRANSLATE_NOOP("camwise::CamCtrlParamFrame", "Vertical91HTVVPQ"), 2},
                                   {QT_TRANSLATE_NOOP("camwise::CamCtrlParamFrame", "Center"), 3},
                                   {QT_TRANSLATE_NOOP("camwise::CamCtrlParamFrame", "Off"), 0}};

// Shutter list: exposure code written with 3046 and its text under anti-flicker 0 (50 Hz) and 1 (60 Hz).
struct ShutterItem
{
    // Stored as the item's data; selectShutter finds the item by this code.
    int exposure;
    // Indexed by the anti-flicker mode, so the only valid indexes are 0 and 1; updateShutterCombox
    // rejects any other mode before fillShutterList reads this.
    const char* text[2];
};
// Ten consecutive codes from -2 down to -11; the range test in updateExposureCombox depends on
// exactly these bounds.
const ShutterItem kShutterItems[] = {{-2, {"1/25", "1/30"}},      {-3, {"1/50", "1/60"}},
                                     {-4, {"1/100", "1/120"}},    {-5, {"1/200", "1/200"}},
                                     {-6, {"1/500", "1/500"}},    {-7, {"1/1000", "1/1000"}},
                                     {-8, {"1/2000", "1/2000"}},  {-9, {"1/3000", "1/3000"}},
                                     {-10, {"1/5000", "1/5000"}}, {-11, {"1/10000", "1/10000"}}};

// Capability entries of the page's properties (entry k belongs to get command 3015 + 2k).
int capIndex(uint32_t getCommand)
{
    // Commands step by 2 from brightness, so tilt 3037 gives (3037 - 3015) / 2 = 11 and pan 3039
    // gives 12; integer division maps an odd offset onto the entry below it.
    return static_cast<int>(getCommand - USB_GET_BRIGHTNESS) / 2;
}

} // namespace

CamCtrlParamFrame::CamCtrlParamFrame(QWidget* parent) : QWidget(parent), ui(new Ui::CamCtrlParamFrame)
{
    // The form's widgets must exist before anything below touches them.
    ui->setupUi(this);
    // Starts with every control at its minimum and disabled, as if no camera were selected.
    onClearUIAllParam();
    initWidget();
    // Connected last, so no value set during setup reaches a handler.
    connectSignals();
    // Filled by the central frame's first onSourceBtnChanged.
}

// Defined here, where Ui::CamCtrlParamFrame is a complete type, because the unique_ptr in the
// header needs that to destroy the form.
CamCtrlParamFrame::~CamCtrlParamFrame() = default;

void CamCtrlParamFrame::initWidget()
{
    ui->m_pMirrorComBox->setView(new QListView(ui->m_pMirrorComBox));
    // Filled once here; retranslate refills it later with translated texts.
    fillMirrorList();
    {
        const QSignalBlocker block(ui->m_pMirrorComBox);
        // No selection until a camera reports its mirror mode.
        ui->m_pMirrorComBox->setCurrentIndex(-1);
    }
    // Stays disabled until showDevParam finds the mirror private type supported.
    ui->m_pMirrorLabel->setEnabled(false);
    ui->m_pMirrorComBox->setEnabled(false);

    {
        const QSignalBlocker block(ui->m_pShutterComboBox);
        // Uses mode 0 texts until a camera's anti-flicker setting picks the texts.
        fillShutterList(0);
        ui->m_pShutterComboBox->setCurrentIndex(-1);
    }
    ui->m_pShutterComboBox->setEnabled(false);

    // A fixed range of 0 to 4, not taken from the camera's capabilities, unlike zoom, focus, pan
    // and tilt.
    ui->m_pFocusSenSlider->setRange(0, 4);
    setFieldRange(ui->m_pFocusSenLineEdit, 0, 4);

    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    bar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    bar->hide();
}

void CamCtrlParamFrame::connectSignals()
{
    // notify may emit these relay signals off the GUI thread; connecting them to this object's own
    // slots means the slots run queued on the GUI thread.
    connect(this, &CamCtrlParamFrame::signalStartPreview, this, &CamCtrlParamFrame::onStartPreview);
    connect(this, &CamCtrlParamFrame::signalClearUIAllParam, this, &CamCtrlParamFrame::onClearUIAllParam);

    // Each slider and its field have separate handlers; blockParamSignals silences both during a
    // refresh, so filling one never triggers the other or a write.
    connect(ui->m_pZoomSlider, &QSlider::valueChanged, this, &CamCtrlParamFrame::onZoomSliderChanged);
    connect(ui->m_pFocusSlider, &QSlider::valueChanged, this, &CamCtrlParamFrame::onFocusSliderChanged);
    connect(ui->m_pFocusSenSlider, &QSlider::valueChanged, this, &CamCtrlParamFrame::onFocusSenSliderChanged);
    connect(ui->m_pZoomLineEdit, &QLineEdit::textChanged, this, &CamCtrlParamFrame::onZoomLineEditChange);
    connect(ui->m_pFocusLineEdit, &QLineEdit::textChanged, this, &CamCtrlParamFrame::onFocusLineEditChange);
    connect(ui->m_pFocusSenLineEdit, &QLineEdit::textChanged, this,
            &CamCtrlParamFrame::onFocusSenLineEditChange);

    connect(ui->m_pAutoSwitch, &QCheckBox::stateChanged, this, &CamCtrlParamFrame::onAutoSwitchChanged);
    connect(ui->m_pAeSwitch, &QCheckBox::stateChanged, this, &CamCtrlParamFrame::onAeSwitchChanged);
    // qOverload selects the int overload of currentIndexChanged, which the slot expects.
    connect(ui->m_pMirrorComBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CamCtrlParamFrame::onMirrorComboxChanged);
    // The shutter list's index goes to the manual-exposure handler; the exposure code is in the
    // item's data.
    connect(ui->m_pShutterComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CamCtrlParamFrame::onManualExposureSliderChanged);

    connect(ui->m_pSaveBtn, &QPushButton::clicked, this, &CamCtrlParamFrame::onSaveBtnClicked);
    connect(ui->m_pReSetBtn, &QPushButton::clicked, this, &CamCtrlParamFrame::onResetBtnClicked);

    connect(ui->m_pUpDownSlider, &QSlider::valueChanged, this, &CamCtrlParamFrame::onUpDownSliderChanged);
    connect(ui->m_pRightLeftSlider, &QSlider::valueChanged, this,
            &CamCtrlParamFrame::onRightLeftSliderChanged);
    connect(ui->m_pUpDownLineEdit, &QLineEdit::textChanged, this,
            &CamCtrlParamFrame::onnUpDownLineEditChange);
    connect(ui->m_pRightLeftLineEdit, &QLineEdit::textChanged, this,
            &CamCtrlParamFrame::onRightLeftLineEditChange);

    // Reports the vertical scroll position, even though initWidget hides this bar.
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CamCtrlParamFrame::onScrollPos);
}

std::vector<QSignalBlocker> CamCtrlParamFrame::blockParamSignals()
{
    // Any new input widget must be added here; otherwise a refresh filling it would reach its
    // handler.
    const std::initializer_list<QObject*> inputs = {
        ui->m_pZoomSlider,      ui->m_pZoomLineEdit,      ui->m_pFocusSlider,  ui->m_pFocusLineEdit,
        ui->m_pFocusSenSlider,  ui->m_pFocusSenLineEdit,  ui->m_pUpDownSlider, ui->m_pUpDownLineEdit,
        ui->m_pRightLeftSlider, ui->m_pRightLeftLineEdit, ui->m_pAutoSwitch,   ui->m_pAeSwitch,
        ui->m_pShutterComboBox, ui->m_pMirrorComBox};
    std::vector<QSignalBlocker> blockers;
    // Reserving the space up front means every blocker is constructed in place and none is moved
    // later.
    blockers.reserve(inputs.size());
    for (QObject* input : inputs) {
        // Each blocker blocks its widget now and restores that widget's earlier state when the
        // returned vector is destroyed at the end of the caller's scope.
        blockers.emplace_back(input);
    }
    return blockers;
}

void CamCtrlParamFrame::notify(PreviewEvent& event)
{
    parampage::relayPreviewEvent(this, event, &CamCtrlParamFrame::signalStartPreview,
                                 &CamCtrlParamFrame::signalClearUIAllParam);
}

void CamCtrlParamFrame::onSourceBtnChanged(int window)
{
    // The window number picks the camera; a null camera leaves the page cleared (see updatePage).
    updatePage(CSingleton<UsbDevManage>::Instance()->getUsbDev(window));
}

void CamCtrlParamFrame::onStartPreview()
{
    updatePage(parampage::currentCamera());
}

void CamCtrlParamFrame::retranslate()
{
    // retranslateUi resets the form's texts but not the mirror items, which come from tr and must
    // be refilled.
    ui->retranslateUi(this);
    QComboBox* list = ui->m_pMirrorComBox;
    const QSignalBlocker block(list);
    // Remembers the mode rather than the index; with nothing selected it uses -1, which no item
    // holds, so findData returns -1 and the list stays unselected.
    const QVariant selected = list->currentIndex() < 0 ? QVariant(-1) : list->currentData();
    fillMirrorList();
    // Runs under the blocker, so reselecting the same mode sends nothing to the camera.
    list->setCurrentIndex(list->findData(selected));
}

void CamCtrlParamFrame::fillMirrorList()
{
    // Cleared first so a refill never doubles the items.
    ui->m_pMirrorComBox->clear();
    for (const MirrorItem& item : kMirrorItems) {
        ui->m_pMirrorComBox->addItem(tr(item.key), item.mode);
    }
}

void CamCtrlParamFrame::fillShutterList(int mode)
{
    QComboBox* list = ui->m_pShutterComboBox;
    list->clear();
    list->setView(new QListView(list));
    for (const ShutterItem& item : kShutterItems) {
        // mode must be 0 or 1; initWidget passes 0, and updateShutterCombox checks the value
        // before calling.
        list->addItem(QString::fromLatin1(item.text[mode]), item.exposure);
    }
}

void CamCtrlParamFrame::onClearUIAllParam()
{
    // Signals are blocked so that resetting values to their minimums calls no handler and writes
    // nothing to the camera.
    const auto blocked = blockParamSignals();
    for (QSlider* slider :
         {static_cast<QSlider*>(ui->m_pZoomSlider), static_cast<QSlider*>(ui->m_pFocusSlider),
          static_cast<QSlider*>(ui->m_pFocusSenSlider)}) {
        // Only the sliders are reset here; the zoom, focus and sensitivity fields keep their text
        // but are disabled below.
        slider->setValue(slider->minimum());
        slider->setEnabled(false);
    }
    // Pan and tilt show their minimum in both the slider and the field.
    ui->m_pUpDownSlider->setValue(ui->m_pUpDownSlider->minimum());
    ui->m_pUpDownLineEdit->setText(QString::number(ui->m_pUpDownSlider->minimum()));
    ui->m_pRightLeftSlider->setValue(ui->m_pRightLeftSlider->minimum());
    ui->m_pRightLeftLineEdit->setText(QString::number(ui->m_pRightLeftSlider->minimum()));

    ui->m_pAutoSwitch->setChecked(false);
    ui->m_pAeSwitch->setChecked(false);
    // An index of -1 shows no selection, so no shutter or mirror mode from an earlier camera stays
    // visible.
    ui->m_pShutterComboBox->setCurrentIndex(-1);
    ui->m_pMirrorComBox->setCurrentIndex(-1);
    // Everything starts disabled; showDevParam enables only what the new camera's capabilities
    // allow.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui->m_pZoomLabel,       ui->m_pZoomLineEdit,     ui->m_pAutolabel,        ui->m_pAutoSwitch,
             ui->m_pFocusLineEdit,   ui->m_pFocusParamLabel,  ui->m_pFocusSenLineEdit, ui->m_pAeSwitch,
             ui->m_pAeLabel,         ui->m_pShutterComboBox,  ui->m_pShutterLabel,     ui->m_pMirrorComBox,
             ui->m_pMirrorLabel,     ui->m_pSaveBtn,          ui->m_pReSetBtn,         ui->m_pPtControlLabel,
             ui->m_pUpDownLabel,     ui->m_pRightLeftLabel,   ui->m_pUpDownSlider,     ui->m_pUpDownLineEdit,
             ui->m_pRightLeftSlider, ui->m_pRightLeftLineEdit}) {
        widget->setEnabled(false);
    }
}

void CamCtrlParamFrame::updatePage(UsbDev* dev)
{
    // Cleared first so that a property the new camera lacks does not keep the previous camera's
    // state.
    onClearUIAllParam();
    if (!dev) {
        // A null camera leaves the page cleared, with Save and Reset disabled.
        return;
    }
    // Must be set before showDevParam, because readProperty reads through this member.
    m_pUsbDev = dev;
    showDevParam(dev);
    // Save and Reset are enabled for any camera, whatever properties it supports.
    ui->m_pSaveBtn->setEnabled(true);
    ui->m_pReSetBtn->setEnabled(true);
}

void CamCtrlParamFrame::showDevParam(UsbDev* dev)
{
    // One block covers the whole fill; the inner blockers only nest inside it.
    const auto blocked = blockParamSignals();
    const DevPrivateCap privateCap = dev->privateCap();
    const UsbPropertyCap propertyCaps = dev->propertyCaps();
    const tagUSB_PROPERTY* caps = propertyCaps.struProperty;
    // A camera whose private capabilities are unknown has no sensitivity, whatever the last one had.
    m_bFocusSenSupported = false;
    // Private types are trusted only when the capabilities were parsed; otherwise mirror,
    // anti-flicker and sensitivity stay disabled.
    if (privateCap.bParsed) {
        if (privateCap.isSupported(PrivateType::FocusSensitivity)) {
            setFocusSenEnabled(true);
            m_bFocusSenSupported = true;
            // Later, updateFocusSlider may show this value again or disable it, depending on the
            // focus mode.
            showFocusSensitivity(privateCap.value(PrivateType::FocusSensitivity));
        }
        if (privateCap.isSupported(PrivateType::Mirror)) {
            ui->m_pMirrorLabel->setEnabled(true);
            ui->m_pMirrorComBox->setEnabled(true);
            selectMirror(privateCap.value(PrivateType::Mirror));
        }
        if (privateCap.isSupported(PrivateType::AntiFlicker)) {
            ui->m_pShutterLabel->setEnabled(true);
            ui->m_pShutterComboBox->setEnabled(true);
            // The refill clears the list, so the shutter must be selected afterwards;
            // updateExposureCombox below does that.
            updateShutterCombox(privateCap.value(PrivateType::AntiFlicker));
        }
    }
    // Zoom comes first because updatePanTiltSlider reads the zoom slider's value.
    updateZoomSlider(caps[capIndex(USB_GET_ZOOM)], privateCap);
    // Runs after the private block and overrides its sensitivity enabling according to the focus
    // mode.
    updateFocusSlider(dev->propertyValue(USB_GET_FOCUS), caps[capIndex(USB_GET_FOCUS)], privateCap);
    // Runs after the anti-flicker refill: it re-decides whether the list is enabled and selects
    // from the new items.
    updateExposureCombox(dev->propertyValue(USB_GET_EXPOSURE), caps[capIndex(USB_GET_EXPOSURE)]);
    // After the zoom: pan and tilt are usable only while it is above 0.
    updatePanTiltSlider(USB_GET_TILT, caps[capIndex(USB_GET_TILT)], m_bUpDownSupported, ui->m_pUpDownLabel,
                        ui->m_pUpDownSlider, ui->m_pUpDownLineEdit);
    updatePanTiltSlider(USB_GET_PAN, caps[capIndex(USB_GET_PAN)], m_bRightLeftSupported,
                        ui->m_pRightLeftLabel, ui->m_pRightLeftSlider, ui->m_pRightLeftLineEdit);
    // The block's caption follows its controls, as it does when the zoom moves.
    ui->m_pPtControlLabel->setEnabled(ui->m_pZoomSlider->value() > 0 &&
                                      (m_bUpDownSupported || m_bRightLeftSupported));
}

void CamCtrlParamFrame::updateShutterCombox(int iMode)
{
    // Any other value would index past the two texts in each item.
    if (iMode != 0 && iMode != 1) {
        return; // the list keeps the texts it has
    }
    // Restores the caller's block: a refill inside a refresh must stay silent to the end of it.
    const QSignalBlocker block(ui->m_pShutterComboBox);
    // Its previous selection is lost here; the later exposure step selects again.
    fillShutterList(iMode);
}

void CamCtrlParamFrame::updateZoomSlider(const tagUSB_PROPERTY& cap, const DevPrivateCap& privateCap)
{
    // Mode 0 leaves the zoom controls as the clear left them: disabled and at their minimum.
    if (cap.byMode == 0) {
        return;
    }
    // Best view and speaker follow drive the zoom themselves while either is on.
    const bool locked =
        privateCap.bParsed &&
        (privateCap.isSupported(PrivateType::BestView) ||
         privateCap.isSupported(PrivateType::SpeakerFollow)) &&
        (privateCap.value(PrivateType::BestView) == 1 || privateCap.value(PrivateType::SpeakerFollow) == 1);
    ui->m_pZoomLabel->setEnabled(!locked);
    ui->m_pZoomSlider->setEnabled(!locked);
    ui->m_pZoomLineEdit->setEnabled(!locked);
    // The range is set even when the zoom is locked, so the slider still shows the value in its
    // correct span.
    ui->m_pZoomSlider->setRange(cap.lMin, cap.lMax);
    setFieldRange(ui->m_pZoomLineEdit, cap.lMin, cap.lMax);

    int32_t zoom = 0;
    // Read live from the camera; if the read fails, the slider keeps the cleared value, which
    // setRange has already clamped into the new range.
    if (readProperty(USB_GET_ZOOM, zoom)) {
        KLOG_INFO("zoom value:%d", zoom);
        ui->m_pZoomSlider->setValue(zoom);
        ui->m_pZoomLineEdit->setText(QString::number(zoom));
    }
}

void CamCtrlParamFrame::updateFocusSlider(const tagUSB_VIDEO_PROPERTY& rec, const tagUSB_PROPERTY& cap,
                                          const DevPrivateCap& privateCap)
{
    // An unsupported focus disables its whole group, sensitivity included.
    if (cap.byMode == 0) {
        ui->m_pAutoSwitch->setChecked(false);
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 ui->m_pAutolabel, ui->m_pAutoSwitch, ui->m_pFocusSlider, ui->m_pFocusLineEdit,
                 ui->m_pFocusParamLabel, ui->m_pFocusSenSlider, ui->m_pFocusSenLineEdit}) {
            widget->setEnabled(false);
        }
        return;
    }
    // Read whether or not sensitivity is supported; it is shown in both the automatic and the
    // manual state below.
    const int sensitivity = privateCap.value(PrivateType::FocusSensitivity);
    // Mode 3 offers the switch: a current mode of 1 checks it and hands control to sensitivity,
    // and 2 unchecks it and enables the manual slider; any other mode leaves the slider and field
    // as the clear left them.
    if (cap.byMode == 3) {
        ui->m_pAutoSwitch->setEnabled(true);
        ui->m_pAutolabel->setEnabled(true);
        if (rec.byMode == 1) {
            ui->m_pAutoSwitch->setChecked(true);
            ui->m_pFocusSlider->setEnabled(false);
            ui->m_pFocusLineEdit->setEnabled(false);
            // Recomputed so that the flag matches the automatic state, replacing the value
            // showDevParam set.
            m_bFocusSenSupported =
                privateCap.bParsed && privateCap.isSupported(PrivateType::FocusSensitivity);
            setFocusSenEnabled(m_bFocusSenSupported);
            showFocusSensitivity(sensitivity);
        } else if (rec.byMode == 2) {
            ui->m_pAutoSwitch->setChecked(false);
            ui->m_pFocusSlider->setEnabled(true);
            ui->m_pFocusLineEdit->setEnabled(true);
            showFocusSensitivity(sensitivity);
            // In manual focus, sensitivity is shown but disabled; m_bFocusSenSupported keeps its
            // value from showDevParam.
            setFocusSenEnabled(false);
        }
    } else {
        // Manual only: no switch and no sensitivity.
        ui->m_pAutoSwitch->setChecked(false);
        ui->m_pAutoSwitch->setEnabled(false);
        ui->m_pAutolabel->setEnabled(false);
        ui->m_pFocusSlider->setEnabled(true);
        ui->m_pFocusLineEdit->setEnabled(true);
        ui->m_pFocusSenSlider->setValue(ui->m_pFocusSenSlider->minimum());
        ui->m_pFocusSenLineEdit->clear();
        setFocusSenEnabled(false);
    }
    ui->m_pFocusParamLabel->setEnabled(true);
    // The range is set before the value so the value is clamped to the new range, not the old one.
    ui->m_pFocusSlider->setRange(cap.lMin, cap.lMax);
    ui->m_pFocusSlider->setValue(rec.lValue);
    setFieldRange(ui->m_pFocusLineEdit, cap.lMin, cap.lMax);
    ui->m_pFocusLineEdit->setText(QString::number(rec.lValue));
}

void CamCtrlParamFrame::updateExposureCombox(const tagUSB_VIDEO_PROPERTY& rec, const tagUSB_PROPERTY& cap)
{
    // The list's codes are -11..-2; a camera whose range leaves them gets no list in manual exposure.
    const bool usable = cap.lMax < -1 && cap.lMin >= -11;
    if (cap.byMode == 0) {
        ui->m_pAeSwitch->setChecked(false);
        for (QWidget* widget : std::initializer_list<QWidget*>{ui->m_pAeSwitch, ui->m_pShutterLabel,
                                                               ui->m_pShutterComboBox, ui->m_pAeLabel}) {
            widget->setEnabled(false);
        }
        return;
    }
    if (cap.byMode == 3) {
        ui->m_pAeSwitch->setEnabled(true);
        ui->m_pAeLabel->setEnabled(true);
        // With automatic exposure on, the shutter limit cannot be chosen, so the list is disabled.
        if (rec.byMode == 1) {
            ui->m_pAeSwitch->setChecked(true);
            ui->m_pShutterLabel->setEnabled(false);
            ui->m_pShutterComboBox->setEnabled(false);
        } else if (rec.byMode == 2) {
            // Also over the anti-flicker step, which offers the list whatever the exposure range.
            ui->m_pAeSwitch->setChecked(false);
            ui->m_pShutterLabel->setEnabled(usable);
            ui->m_pShutterComboBox->setEnabled(usable);
        }
    } else {
        // Manual only: there is no switch, and the list depends on the range alone.
        ui->m_pAeSwitch->setChecked(false);
        ui->m_pAeSwitch->setEnabled(false);
        ui->m_pAeLabel->setEnabled(false);
        ui->m_pShutterLabel->setEnabled(usable);
        ui->m_pShutterComboBox->setEnabled(usable);
    }
    int32_t exposure = 0;
    // A code not in the list leaves it with no selection, because findData returns -1.
    if (readProperty(USB_GET_EXPOSURE, exposure)) {
        selectShutter(exposure);
    }
}

void CamCtrlParamFrame::updatePanTiltSlider(uint32_t getCommand, const tagUSB_PROPERTY& cap, bool& supported,
                                            QWidget* label, QSlider* slider, QLineEdit* field)
{
    // Written through the reference so showDevParam can enable the block's caption from it.
    supported = cap.byMode != 0;
    // For example, a supported tilt with the zoom at 0 stays disabled; the slider's value here is
    // what updateZoomSlider set.
    const bool enabled = supported && ui->m_pZoomSlider->value() > 0;
    label->setEnabled(enabled);
    slider->setEnabled(enabled);
    field->setEnabled(enabled);

    int32_t value = 0;
    // The range and value are applied only on a successful read; otherwise the cleared minimum
    // stays.
    if (readProperty(getCommand, value)) {
        slider->setRange(cap.lMin, cap.lMax);
        slider->setValue(value);
        setFieldRange(field, cap.lMin, cap.lMax);
        field->setText(QString::number(value));
    }
}

void CamCtrlParamFrame::setFocusSenEnabled(bool enabled)
{
    ui->m_pFocusSenLabel->setEnabled(enabled);
    ui->m_pFocusSenSlider->setEnabled(enabled);
    ui->m_pFocusSenLineEdit->setEnabled(enabled);
}

void CamCtrlParamFrame::showFocusSensitivity(int value)
{
    // Sets both the slider and the field without blocking; the caller's block keeps this from
    // reaching the handlers.
    ui->m_pFocusSenSlider->setValue(value);
    ui->m_pFocusSenLineEdit->setText(QString::number(value));
}

void CamCtrlParamFrame::selectShutter(int exposure)
{
    // findData gives -1 when no item has this code, which clears the selection.
    ui->m_pShutterComboBox->setCurrentIndex(ui->m_pShutterComboBox->findData(exposure));
}

void CamCtrlParamFrame::selectMirror(int mode)
{
    ui->m_pMirrorComBox->setCurrentIndex(ui->m_pMirrorComBox->findData(mode));
}

bool CamCtrlParamFrame::readProperty(uint32_t getCommand, int32_t& value) const
{
    // Without a camera, callers leave their controls as cleared.
    if (!m_pUsbDev) {
        return false;
    }
    tagUSB_VIDEO_PROPERTY property{};
    UsbConfigInputInfo input{};
    UsbConfigOutputInfo output{};
    // The device layer fills the local property through this buffer; only lValue is used.
    output.lpOutBuffer = &property;
    output.dwOutBufferSize = sizeof(property);
    TrellisCall* sdk = CSingleton<TrellisCall>::Instance();
    if (!sdk->usbGetDeviceConfig(m_pUsbDev->loginId(), static_cast<int>(getCommand), &input, &output)) {
        sdk->usbGetLastError(); // the device layer logs refusals of writes; a failed read shows nothing
        return false;
    }
    value = property.lValue;
    return true;
}

void CamCtrlParamFrame::setFieldRange(QLineEdit* field, int min, int max)
{
    const QValidator* old = field->validator();
    // The page becomes the parent of the new validator.
    field->setValidator(new QIntValidator(min, max, this));
    // Deleted only after the field points to the new validator, so the field never holds a deleted
    // one; deleting null on the first call does nothing.
    delete old;
}

} // namespace camwise
