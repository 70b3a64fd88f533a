// The picture page: construction, events, clearing and filling, and the white-balance group.
#include "PicParamFrame.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalBlocker>

#include "CComboBox.h"
#include "CLabel.h"
#include "CSlider.h"
#include "CountDownWidget.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "TipInfoBtn.h"
#include "TipInfoFrame.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "settings/CurrentWindow.h"
#include "ui_PicParamFrame.h"

namespace camwise {

namespace {

// Valid and invalid looks of the white-balance field: grey when the typed number lies in the
// camera's range, red otherwise.
const char* const kFieldValidStyle = "QLineEdit{border:1px solid gray}";
const char* const kFieldInvalidStyle = "QLineEdit{border:1px solid red}";

// A null camera or an unparsed private capability block counts as unsupported, so callers can pass
// currentCamera() unchecked.
bool supports(const UsbDev* dev, PrivateType type)
{
    return dev && dev->privateCap().bParsed && dev->privateCap().isSupported(type);
}

// Found through the set command, in the same way as the property sliders find their entries.
int whiteCapIndex()
{
    return parampage::propertyCapIndex(USB_SET_WHITE_BALANCE);
}

} // namespace

PicParamFrame::PicParamFrame(QWidget* parent) : QWidget(parent), ui(new Ui::PicParamFrame)
{
    // Runtime registration under this name, so PicMode can travel through queued connections and
    // name lookups.
    qRegisterMetaType<PicMode>("PicMode");
    ui->setupUi(this);
    // The page is taller than the parameter column of a 1280 x 800 window: it scrolls inside the column
    // instead of making the window grow, over the page's own background in either skin.
    ui->scrollArea->viewport()->setAutoFillBackground(false);
    ui->scrollArea->setStyleSheet(QStringLiteral(
        "QScrollArea#scrollArea, QWidget#qt_scrollarea_viewport, QWidget#scrollAreaWidgetContents "
        "{ background: transparent; }"));
    ui->scrollArea->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{background:transparent;width:6px;}"
        "QScrollBar::handle:vertical{background-color:rgb(204,204,204);border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line,QScrollBar::sub-line,QScrollBar::add-page,QScrollBar::sub-page{border:none;"
        "background:none;height:0px;}"));
    // Each PropertySlider is a QObject child of the page, so the page deletes them. All four must
    // exist before onClearUIAllParam below, which clears each of them.
    m_pBrightness = new parampage::PropertySlider(ui->m_pLightLabel, ui->m_pLightSlider, ui->m_pLightLineEdit,
                                                  USB_SET_BRIGHTNESS, this);
    m_pContrast = new parampage::PropertySlider(ui->m_pContrastLabel, ui->m_pContrastSlider,
                                                ui->m_pContrastLineEdit, USB_SET_CONTRAST, this);
    m_pSharpness = new parampage::PropertySlider(ui->m_pDefinitionLabel, ui->m_pDefitiorSlider,
                                                 ui->m_pDefitiorLineEdit, USB_SET_SHARPNESS, this);
    m_pSaturation = new parampage::PropertySlider(ui->m_pSaturationLabel, ui->m_pSaturationSlider,
                                                  ui->m_pLineEditSaturation, USB_SET_SATURATION, this);
    initPicModeList();
    // The page starts fully disabled; only a camera refresh enables anything.
    onClearUIAllParam();
    m_pCalibrationWatcher = new QFutureWatcher<bool>(this);

    connect(ui->m_pWhiteBalanceBtn, &QPushButton::clicked, this, &PicParamFrame::onCheckWhiteBalanceclicked);
    // notify emits these two signals, possibly on device-refresh threads; the auto connections
    // then run the slots queued on the GUI thread.
    connect(this, &PicParamFrame::signalClearUIAllParam, this, &PicParamFrame::onClearUIAllParam);
    connect(this, &PicParamFrame::signalStartPreview, this, &PicParamFrame::onStartPreview);
    connect(ui->m_pWDRSwitch, &QCheckBox::stateChanged, this, &PicParamFrame::onWideDynamicChanged);
    connect(ui->m_pAutoSwitch, &QCheckBox::stateChanged, this, &PicParamFrame::onWhiteBalanceChanged);
    connect(ui->m_pWhiteCheckBox, &QCheckBox::stateChanged, this, &PicParamFrame::onWhiteBalanceEnabled);
    connect(ui->m_pColorGamutSlider, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PicParamFrame::onColorGamutSliderChanged);
    connect(ui->m_pWhiteSlider, &QSlider::valueChanged, this, &PicParamFrame::onWhiteSliderChanged);
    connect(ui->m_pWhiteBalanceLineEdit, &QLineEdit::textChanged, this,
            &PicParamFrame::onWhiteBalanceLineEditChange);
    connect(ui->m_pSaveBtn, &QPushButton::clicked, this, &PicParamFrame::onSaveBtnClicked);
    connect(ui->m_pReSetBtn, &QPushButton::clicked, this, &PicParamFrame::onResetBtnClicked);
}

PicParamFrame::~PicParamFrame()
{
    // A calibration task still running holds this page; it only talks to the device layer, so let it end.
    m_pCalibrationWatcher->waitForFinished();
    // Deleted only after waitForFinished, so no running task outlives its watcher.
    delete m_pCalibrationWatcher;
    m_pCountDown.reset();
    m_pTipFrame.reset();
}

void PicParamFrame::notify(PreviewEvent& event)
{
    // A preview start refreshes the page from the current camera; a stop clears it.
    parampage::relayPreviewEvent(this, event, &PicParamFrame::signalStartPreview,
                                 &PicParamFrame::signalClearUIAllParam);
}

void PicParamFrame::initPicModeList()
{
    // The guard creates the balloon only once, even if this runs again.
    if (!m_pTipFrame) {
        m_pTipFrame = std::make_unique<TipInfoFrame>();
        m_pTipFrame->setTipText(tr("WpAmEMZYTITEIxKzZO"));
        m_pTipFrame->hide();
    }
    ui->imageModeCombox->setView(new QListView(ui->imageModeCombox));
    ui->m_pColorGamutSlider->setView(new QListView(ui->m_pColorGamutSlider));
    fillPicModeList();
    fillColorGamutList();
    {
        // Blocked, and the change signal is only connected further down, so the initial empty
        // selection never reaches onPicModeBtnClicked.
        const QSignalBlocker block(ui->imageModeCombox);
        ui->imageModeCombox->setCurrentIndex(-1);
    }
    ui->imageModeCombox->setEnabled(false);
    ui->m_pWhiteCheckBox->setChecked(false);
    ui->m_pWhiteBalanceBtn->setEnabled(false);

    connect(ui->imageModeCombox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PicParamFrame::onPicModeBtnClicked);
    connect(ui->m_pTipBtn, &TipInfoBtn::showTipInfoFrame, this, &PicParamFrame::onShowTipFrame);
    connect(ui->m_pTipBtn, &TipInfoBtn::hideTipInfoFrame, this, &PicParamFrame::onHideTipFrame);
}

void PicParamFrame::fillPicModeList()
{
    QComboBox* list = ui->imageModeCombox;
    const QSignalBlocker block(list);
    // Remembered by item data, not by index, so a rebuild in another language keeps the same mode.
    // Example: Soft at index 2 has data 2, and after the rebuild selectPicMode(2) finds it again.
    const int selected = list->currentIndex() < 0 ? -1 : list->currentData().value<PicMode>();
    list->clear();
    list->addItem(tr("Standard"), QVariant::fromValue(PicModeStandard));
    list->addItem(tr("SYdGebNXTJbLOPtetN"), QVariant::fromValue(PicModeVivid));
    list->addItem(tr("Soft"), QVariant::fromValue(PicModeSoft));
    list->addItem(tr("BacklightFENRVOXR"), QVariant::fromValue(PicModeBacklight));
    list->setCurrentIndex(-1);
    if (selected >= 0) {
        selectPicMode(selected);
    }
}

void PicParamFrame::fillColorGamutList()
{
    QComboBox* list = ui->m_pColorGamutSlider;
    const QSignalBlocker block(list);
    const QVariant selected = list->currentIndex() < 0 ? QVariant() : list->currentData();
    list->clear();
    list->addItem(tr("WarmLight"), 0);
    list->addItem(tr("NaturalLight"), 1);
    list->addItem(tr("FluorescentLight"), 2);
    list->addItem(tr("NarrowColorTemperature"), 3);
    list->addItem(tr("WideColorTemperature"), 4);
    list->addItem(tr("IncandescentLight"), 5);
    // findData gives -1 for a value no longer listed, which leaves nothing selected.
    list->setCurrentIndex(selected.isValid() ? list->findData(selected) : -1);
}

// Looks the mode up by item data. A mode with no item leaves no selection, but m_iCurPicMode still
// takes that mode.
void PicParamFrame::selectPicMode(int mode)
{
    QComboBox* list = ui->imageModeCombox;
    const QSignalBlocker block(list);
    int index = -1;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i).value<PicMode>() == mode) {
            index = i;
            break;
        }
    }
    list->setCurrentIndex(index);
    m_iCurPicMode = mode;
}

void PicParamFrame::selectColorGamut(int value)
{
    const QSignalBlocker block(ui->m_pColorGamutSlider);
    ui->m_pColorGamutSlider->setCurrentIndex(ui->m_pColorGamutSlider->findData(value));
}

// Blocks every value widget at once, so that clearing or filling several of them fires no handler
// that writes to the camera. Calls must come in plain pairs, not nested: the false call unblocks
// regardless of any earlier state.
void PicParamFrame::blockValueSignals(bool block)
{
    for (QObject* widget : std::initializer_list<QObject*>{
             ui->m_pWhiteCheckBox, ui->m_pAutoSwitch, ui->m_pWhiteSlider, ui->m_pWhiteBalanceLineEdit,
             ui->m_pColorGamutSlider, ui->imageModeCombox, ui->m_pWDRSwitch, ui->m_pLightSlider,
             ui->m_pLightLineEdit, ui->m_pContrastSlider, ui->m_pContrastLineEdit, ui->m_pDefitiorSlider,
             ui->m_pDefitiorLineEdit, ui->m_pSaturationSlider, ui->m_pLineEditSaturation}) {
        widget->blockSignals(block);
    }
}

// Also the handler for a preview stop. Every control ends disabled, the switches off, the gamut at
// its first item, no picture mode, and the white slider at the minimum of the range it last had.
void PicParamFrame::onClearUIAllParam()
{
    blockValueSignals(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui->m_pWhiteBalanceLabel, ui->m_pWhiteCheckBox, ui->m_pWhiteBalanceBtn, ui->m_pAutolabel,
             ui->m_pAutoSwitch, ui->m_pWhiteSlider, ui->m_pWhiteBalanceLineEdit, ui->m_pColorGamutLabel,
             ui->m_pColorGamutSlider, ui->m_pImageSchemaLabel, ui->imageModeCombox, ui->m_pWDRLabel,
             ui->m_pWDRSwitch, ui->m_pSaveBtn, ui->m_pReSetBtn}) {
        widget->setEnabled(false);
    }
    for (QCheckBox* box : {ui->m_pWhiteCheckBox, ui->m_pAutoSwitch, ui->m_pWDRSwitch}) {
        box->setChecked(false);
    }
    ui->m_pColorGamutSlider->setCurrentIndex(0);
    ui->imageModeCombox->setCurrentIndex(-1);
    ui->m_pWhiteSlider->setValue(ui->m_pWhiteSlider->minimum());
    ui->m_pWhiteBalanceLineEdit->setText(QString::number(ui->m_pWhiteSlider->minimum()));
    ui->m_pWhiteBalanceLineEdit->setStyleSheet(QString::fromLatin1(kFieldValidStyle));
    for (parampage::PropertySlider* slider : {m_pBrightness, m_pContrast, m_pSharpness, m_pSaturation}) {
        slider->clear();
    }
    blockValueSignals(false);
}

void PicParamFrame::onSourceBtnChanged(int window)
{
    // Stored for onWhiteBalanceEnabled, which looks its camera up by this window rather than by
    // the current one.
    m_iWindow = window;
    refreshFromCamera(manager()->getUsbDev(window));
}

void PicParamFrame::onStartPreview()
{
    refreshFromCamera(parampage::currentCamera());
}

// Clearing first means a control the new camera does not support stays disabled. A null camera
// leaves the page cleared, with Save and Reset still off.
void PicParamFrame::refreshFromCamera(UsbDev* dev)
{
    onClearUIAllParam();
    if (!dev) {
        return;
    }
    fillFromCamera(dev);
    ui->m_pSaveBtn->setEnabled(true);
    ui->m_pReSetBtn->setEnabled(true);
    // The group takes the camera's state; the flag keeps the switch from being written back.
    m_bRefreshing = true;
    onWhiteBalanceEnabled(dev->privateCap().value(PrivateType::WhiteBalance));
    m_bRefreshing = false;
}

void PicParamFrame::fillFromCamera(UsbDev* dev)
{
    blockValueSignals(true);
    const DevPrivateCap cap = dev->privateCap();
    // Without a parsed private block, only the white-balance value and the four property sliders
    // are filled.
    if (cap.bParsed) {
        if (cap.isSupported(PrivateType::WhiteBalance)) {
            ui->m_pWhiteBalanceLabel->setEnabled(true);
            ui->m_pWhiteCheckBox->setEnabled(true);
            // Only 1 shows on here; the refresh then applies any nonzero value as on.
            ui->m_pWhiteCheckBox->setChecked(cap.value(PrivateType::WhiteBalance) == 1);
        }
        if (cap.isSupported(PrivateType::ColorGamut)) {
            setColorGamutEnabled(true);
            // The list is rebuilt before the selection, so the value is found among items in the
            // current language.
            fillColorGamutList();
            selectColorGamut(cap.value(PrivateType::ColorGamut));
        }
        if (cap.isSupported(PrivateType::PictureMode)) {
            ui->m_pImageSchemaLabel->setEnabled(true);
            ui->imageModeCombox->setEnabled(true);
            selectPicMode(cap.value(PrivateType::PictureMode));
        }
        if (cap.isSupported(PrivateType::Wdr)) {
            ui->m_pWDRLabel->setEnabled(true);
            ui->m_pWDRSwitch->setEnabled(true);
            // Any positive WDR value shows as on.
            ui->m_pWDRSwitch->setChecked(cap.value(PrivateType::Wdr) > 0);
        }
    }
    updateWhiteBalanceSlider(dev);
    // quiet is true, so filling from the camera writes nothing back.
    updatePropertySliders(dev, true);
    blockValueSignals(false);
}

void PicParamFrame::updatePropertySlider(parampage::PropertySlider* slider, UsbDev* dev, bool quiet)
{
    // Any slider other than the first three is taken to be saturation.
    QSlider* widget = nullptr;
    if (slider == m_pBrightness) {
        widget = ui->m_pLightSlider;
    } else if (slider == m_pContrast) {
        widget = ui->m_pContrastSlider;
    } else if (slider == m_pSharpness) {
        widget = ui->m_pDefitiorSlider;
    } else {
        widget = ui->m_pSaturationSlider;
    }
    const int before = widget->value();
    const bool enabled = slider->fill(dev);
    // fill() shows the value without a signal; a slider that moved writes its position as a user's
    // move would.
    if (!quiet && enabled && widget->value() != before) {
        // Example: with quiet false, a fill that moves brightness from 40 to 55 writes 55. The
        // write goes to the current camera, not necessarily to dev.
        parampage::writeProperty(parampage::currentCamera(), slider->setCommand(), widget->value());
    }
}

void PicParamFrame::updatePropertySliders(UsbDev* dev, bool quiet)
{
    for (parampage::PropertySlider* slider : {m_pBrightness, m_pContrast, m_pSharpness, m_pSaturation}) {
        updatePropertySlider(slider, dev, quiet);
    }
}

void PicParamFrame::setColorGamutEnabled(bool enabled)
{
    ui->m_pColorGamutLabel->setEnabled(enabled);
    ui->m_pColorGamutSlider->setEnabled(enabled);
}

void PicParamFrame::setWhiteValueEnabled(bool enabled)
{
    ui->m_pWhiteSlider->setEnabled(enabled);
    ui->m_pWhiteBalanceLineEdit->setEnabled(enabled);
}

void PicParamFrame::updateWhiteBalanceSlider(UsbDev* dev)
{
    // Only shows what the camera holds: none of these widgets may write while it runs.
    const QSignalBlocker autoBlock(ui->m_pAutoSwitch);
    const QSignalBlocker sliderBlock(ui->m_pWhiteSlider);
    const QSignalBlocker fieldBlock(ui->m_pWhiteBalanceLineEdit);
    const tagUSB_PROPERTY entry = dev->propertyCap(whiteCapIndex());
    const tagUSB_VIDEO_PROPERTY record = dev->propertyValue(USB_GET_WHITE_BALANCE);

    // The range and step are set before the value, so the record's value is not clamped to an old
    // range. The stored step, min and max feed lowerToStep and the field's range check.
    ui->m_pWhiteSlider->setRange(entry.lMin, entry.lMax);
    m_iWhiteStep = entry.lStep;
    m_iWhiteMin = entry.lMin;
    m_iWhiteMax = entry.lMax;
    // Keyboard steps land on the values the camera takes.
    if (entry.lStep > 0) {
        ui->m_pWhiteSlider->setSingleStep(entry.lStep);
    }
    ui->m_pWhiteSlider->setValue(record.lValue);
    showWhiteValue(record.lValue);

    // A capability mode of 0 disables the automatic switch and the manual value together.
    if (entry.byMode == 0) {
        ui->m_pAutoSwitch->setChecked(false);
        ui->m_pAutoSwitch->setEnabled(false);
        ui->m_pAutolabel->setEnabled(false);
        setWhiteValueEnabled(false);
        return;
    }
    // Only capability mode 3 offers the automatic switch. A record mode of 1 means automatic: the
    // manual value is off, and the gamut follows private support. A mode of 2 means manual: the
    // value is on and the gamut is off. Any other record mode leaves those widgets as they were.
    if (entry.byMode == 3) {
        ui->m_pAutoSwitch->setEnabled(true);
        ui->m_pAutolabel->setEnabled(true);
        if (record.byMode == 1) {
            setWhiteValueEnabled(false);
            ui->m_pAutoSwitch->setChecked(true);
            setColorGamutEnabled(supports(dev, PrivateType::ColorGamut));
        } else if (record.byMode == 2) {
            ui->m_pAutoSwitch->setChecked(false);
            setWhiteValueEnabled(true);
            setColorGamutEnabled(false);
        }
        return;
    }
    // For every other capability mode the value is manual-only, and the gamut stays off.
    ui->m_pAutoSwitch->setChecked(false);
    ui->m_pAutoSwitch->setEnabled(false);
    ui->m_pAutolabel->setEnabled(false);
    setWhiteValueEnabled(true);
    setColorGamutEnabled(false);
}

void PicParamFrame::showWhiteBalanceSwitch(bool on)
{
    ui->m_pWhiteBalanceLabel->setEnabled(true);
    ui->m_pWhiteCheckBox->setEnabled(true);
    ui->m_pWhiteCheckBox->setChecked(on);
}

// state is either a QCheckBox state or, during a refresh, the camera's private white-balance
// value; any nonzero value counts as on. A failed write is only logged, and the switch still shows
// the requested state.
void PicParamFrame::onWhiteBalanceEnabled(int state)
{
    UsbDev* dev = manager()->getUsbDev(m_iWindow);
    if (!dev) {
        return;
    }
    // Without this block, the setChecked inside showWhiteBalanceSwitch would re-enter this slot.
    const QSignalBlocker block(ui->m_pWhiteCheckBox);
    const bool supported = supports(dev, PrivateType::WhiteBalance);
    if (state != 0) {
        if (supported) {
            if (!m_bRefreshing && !manager()->setPrivateParamInfo(dev, PrivateType::WhiteBalance, 1, true)) {
                KLOG_ERROR("white balance switch on error");
            }
            showWhiteBalanceSwitch(true);
            // The calibration button is enabled only when the camera supports the private switch.
            ui->m_pWhiteBalanceBtn->setEnabled(true);
        }
        // The camera's own white balance rules: automatic, manual value and gamut stand aside.
        ui->m_pAutoSwitch->setEnabled(false);
        ui->m_pAutolabel->setEnabled(false);
        setColorGamutEnabled(false);
        setWhiteValueEnabled(false);
        return;
    }
    ui->m_pWhiteBalanceBtn->setEnabled(false);
    // Turning the switch off restores the automatic, manual and gamut enable states from the
    // camera's own records before it writes 0.
    updateWhiteBalanceSlider(dev);
    if (supported) {
        if (!m_bRefreshing && !manager()->setPrivateParamInfo(dev, PrivateType::WhiteBalance, 0, true)) {
            KLOG_ERROR("white balance switch off error");
        }
        showWhiteBalanceSwitch(false);
    }
}

// The automatic switch. Checked writes mode 1 with value 0; unchecked writes mode 2 with the
// slider's value; a partial state does nothing. A null camera writes nothing, but the widgets
// still change.
void PicParamFrame::onWhiteBalanceChanged(int state)
{
    UsbDev* dev = parampage::currentCamera();
    tagUSB_VIDEO_PROPERTY property{};
    if (state == Qt::Checked) {
        setWhiteValueEnabled(false);
        property.lValue = 0;
        property.byMode = 1;
    } else if (state == Qt::Unchecked) {
        setWhiteValueEnabled(true);
        property.lValue = ui->m_pWhiteSlider->value();
        property.byMode = 2;
    } else {
        return;
    }
    const bool written = dev && manager()->setParamInfo(dev, &property, USB_SET_WHITE_BALANCE);
    if (written) {
        // The value is cached only for manual mode, while the mode is always cached, so the next
        // updateWhiteBalanceSlider shows the right branch.
        if (property.byMode == 2) {
            manager()->storePropertyValue(dev, USB_GET_WHITE_BALANCE, property.lValue);
        }
        manager()->storePropertyMode(dev, USB_GET_WHITE_BALANCE, property.byMode);
    }
    // The gamut is usable only under automatic white balance with private support, whether or not
    // the write succeeded.
    setColorGamutEnabled(state == Qt::Checked && supports(dev, PrivateType::ColorGamut));
}

int PicParamFrame::lowerToStep(int value, int step, int minimum)
{
    if (step <= 0) {
        return value;
    }
    // Towards minus infinity, also for negative values (C++ division truncates towards zero).
    int lowered = value - value % step;
    // Example: a value of 4650 with step 100 gives 4600. A value of -7 with step 5 gives -7 - (-2)
    // = -5, which is above -7, so it becomes -10. The result is then raised to the minimum if it
    // falls below it.
    if (lowered > value) {
        lowered -= step;
    }
    return lowered < minimum ? minimum : lowered;
}

void PicParamFrame::onWhiteSliderChanged(int value)
{
    showWhiteValue(value);
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    // The field shows the raw position, but the camera gets the lowered one. Example: step 100,
    // minimum 2800, slider at 4650: the camera gets 4600, and 4600 is what is cached.
    if (parampage::writeProperty(dev, USB_SET_WHITE_BALANCE, lowerToStep(value, m_iWhiteStep, m_iWhiteMin))) {
        // Caches manual mode, because writeProperty writes with mode 2.
        manager()->storePropertyMode(dev, USB_GET_WHITE_BALANCE, 2);
    }
}

void PicParamFrame::showWhiteValue(int value)
{
    // A value the page puts in the field is always one the camera takes: a red border left from a
    // number the user typed before would claim otherwise.
    const QSignalBlocker block(ui->m_pWhiteBalanceLineEdit);
    ui->m_pWhiteBalanceLineEdit->setText(QString::number(value));
    ui->m_pWhiteBalanceLineEdit->setStyleSheet(QString::fromLatin1(kFieldValidStyle));
}

void PicParamFrame::onWhiteBalanceLineEditChange(QString value)
{
    const int number = value.toInt();
    // A non-numeric text reads as 0. Example: with a range of 2800 to 6500, typing 3000 shows red
    // at "3", "30" and "300", then at "3000" it moves the slider, which writes. Out-of-range text
    // writes nothing and keeps the focus in the field.
    if (number >= m_iWhiteMin && number <= m_iWhiteMax) {
        ui->m_pWhiteBalanceLineEdit->setStyleSheet(QString::fromLatin1(kFieldValidStyle));
        // If the slider really moves, onWhiteSliderChanged rewrites the field with the number, so
        // text such as "03000" becomes "3000".
        ui->m_pWhiteSlider->setValue(number);
        return;
    }
    ui->m_pWhiteBalanceLineEdit->setStyleSheet(QString::fromLatin1(kFieldInvalidStyle));
    ui->m_pWhiteBalanceLineEdit->setFocus();
}

void PicParamFrame::onShowTipFrame()
{
    parampage::showBalloon(m_pTipFrame.get(), ui->m_pTipBtn, tr("WpAmEMZYTITEIxKzZO"));
}

void PicParamFrame::onHideTipFrame()
{
    m_pTipFrame->hide();
}

void PicParamFrame::onSaveBtnClicked()
{
    // The page itself writes nothing on Save; it only emits this signal.
    emit signalPicParamFrameSave();
}

void PicParamFrame::retranslate()
{
    ui->retranslateUi(this);
    // The lists are rebuilt after retranslateUi so their items follow the language. The fill
    // functions keep the selection by item data, and selectPicMode sets m_iCurPicMode to the same
    // mode again.
    fillPicModeList();
    fillColorGamutList();
}

} // namespace camwise
