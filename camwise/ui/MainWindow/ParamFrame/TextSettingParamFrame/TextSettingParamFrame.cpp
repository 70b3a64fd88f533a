// The on-screen-text page: construction, the stored settings, the record sent to the camera, the
// switches and the text-line position.
#include "TextSettingParamFrame.h"

#include <QDebug>
#include <QFileDialog>
#include <QIntValidator>
#include <QRegExp>
#include <QSignalBlocker>
#include <QVector>

#include <cstring>

#include "CLabel.h"
#include "CSlider.h"
#include "OsdRecord.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "basalt/AppConfig.h"
#include "devices/UsbDevManage.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "quillet/CPathFrame.h"
#include "quillet/CValidator.h"
#include "sdk/TrellisCall.h"
#include "settings/CurrentWindow.h"
#include "settings/TextSettingDb.h"
#include "ui_TextSettingParamFrame.h"

namespace camwise {

const QPoint TextSettingParamFrame::kDefaultOsdPoint(0, 100);
// The Linux place of add-on programs, where the Windows build opened its program-files folder.
const char* const TextSettingParamFrame::kPictureStartFolder = "/opt/";

namespace {

const int kWindowCount = 4;
// Longest text the field takes; with at most two bytes per character in the local encoding it fits
// a line's field with its terminator.
const int kMaxTextLength = 33;
const char kTextPattern[] = "[a-zA-Z0-9\\x4e00-\\x9fa5]{%1}";

} // namespace

TextSettingParamFrame::TextSettingParamFrame(QWidget* parent)
    : QWidget(parent), ui(new Ui::TextSettingParamFrame)
{
    std::memset(&m_stOsdConfig, 0, sizeof(m_stOsdConfig));
    std::memset(&m_pendingSend.config, 0, sizeof(m_pendingSend.config));
    for (int window = 1; window <= kWindowCount; ++window) {
        m_mapWaterMark[window] = false;
        m_mapTextOverLay[window] = false;
        m_mapText[window] = QString();
        m_mapKeepText[window] = QString();
    }
    ui->setupUi(this);
    initWidget();
    connectSignals();
    loadSettings();
}

TextSettingParamFrame::~TextSettingParamFrame() = default;

void TextSettingParamFrame::initWidget()
{
    ui->m_pWaterMarkLabel->hide();
    ui->m_pWaterMarkSwitch->hide();
    setPictureBlockVisible(false);

    UsbDev* dev = parampage::currentCamera();
    if (!dev || !dev->isPreviewing()) {
        setInputsEnabled(false);
    }
    if (basalt::AppConfig::Instance()->getAppType() == basalt::AppTypeNeutral) {
        ui->m_pCameraCtrLabel->hide();
        ui->m_pWaterMarkSwitch->setChecked(false);
    }

    ui->m_pPathLineEdit->SetFileMode(QFileDialog::ExistingFile);
    ui->m_pPathLineEdit->GetPathSelEdit()->setReadOnly(true);
    ui->m_pPathLineEdit->SetDirectory(QString::fromLatin1(kPictureStartFolder));

    ui->m_pWaterMarkSwitch->setChecked(false);
    ui->m_pTextOverLaySwitch->setChecked(false);
    ui->m_pTextContentLineEdit->clear();
    ui->m_pTextContentLineEdit->setEnabled(false);
    ui->m_pTextContentLineEdit->setValidator(new quillet::CRegExpValidator(
        kMaxTextLength, QRegExp(QString::fromLatin1(kTextPattern).arg(kMaxTextLength)), this));
    ui->m_pTextContentLineEdit->setMaxLength(kMaxTextLength);
    ui->m_pTransSlider->setRange(0, 100);
    ui->m_pTransLineEdit->setValidator(new QIntValidator(0, 100, this));
}

void TextSettingParamFrame::connectSignals()
{
    connect(ui->m_pWaterMarkSwitch, &QCheckBox::stateChanged, this,
            &TextSettingParamFrame::onWaterMarkSwitchChange);
    connect(ui->m_pTextOverLaySwitch, &QCheckBox::stateChanged, this,
            &TextSettingParamFrame::onTextLaySwitchChange);
    connect(ui->m_pTextContentLineEdit, &QLineEdit::textChanged, this,
            &TextSettingParamFrame::onTextLayLineEditChange);
    connect(ui->m_pConfirmBtn, &QPushButton::clicked, this, &TextSettingParamFrame::onConfirmBtnClicked);
    connect(this, &TextSettingParamFrame::signalStartPreviewSuc, this,
            &TextSettingParamFrame::onStartPreviewSuc);
    connect(this, &TextSettingParamFrame::signalStopPreviewSuc, this,
            &TextSettingParamFrame::onStopPreviewSuc);
    connect(ui->m_pTransSlider, &QSlider::valueChanged, this, &TextSettingParamFrame::onTransSliderChange);
    connect(ui->m_pTransLineEdit, &QLineEdit::textChanged, this,
            &TextSettingParamFrame::onTransLineEditChange);
}

void TextSettingParamFrame::loadSettings()
{
    QVector<TextSettingInfo> rows;
    (void)database()->selectTextSetting(rows); // a failed read leaves the rows empty: defaults
    if (rows.size() < kWindowCount) {
        // A row that exists already is refused by the key; the maps hold the same defaults.
        for (int window = 1; window <= kWindowCount; ++window) {
            TextSettingInfo row;
            row.ID = window;
            (void)database()->insertTextSetting(row); // logged by the database; the page keeps its values
        }
    }
    for (const TextSettingInfo& row : rows) {
        m_mapWaterMark[row.ID] = row.WaterMask;
        m_mapTextOverLay[row.ID] = row.TextOverLay;
        m_mapText[row.ID] = row.Text;
    }
}

void TextSettingParamFrame::notify(PreviewEvent& event)
{
    switch (event.code) {
    case PreviewEvent::PreviewStarted:
        emit signalStartPreviewSuc();
        break;
    case PreviewEvent::PreviewStopped:
        emit signalStopPreviewSuc();
        break;
    default:
        break;
    }
}

void TextSettingParamFrame::retranslate()
{
    ui->retranslateUi(this);
}

bool TextSettingParamFrame::prepareOsdConfig(OsdSend& send) const
{
    send.window = getCurrentSource();
    send.dev = manager()->getUsbDev(send.window);
    if (!send.dev) {
        return false;
    }
    send.text = ui->m_pTextContentLineEdit->text().trimmed();
    send.mode = osd::overlayMode(ui->m_pWaterMarkSwitch->isChecked(), ui->m_pTextOverLaySwitch->isChecked());
    send.config = osd::buildOsdConfig(send.mode, send.text, m_ptOsd);
    return true;
}

bool TextSettingParamFrame::finishOsdConfig(const OsdSend& send, bool accepted)
{
    if (!accepted) {
        KLOG_ERROR("USB_SET_OSD Failed, ErrorCode:%d",
                   CSingleton<TrellisCall>::Instance()->usbGetLastError());
        return false;
    }
    m_stOsdConfig = send.config;
    m_mapText[send.window] = send.text;
    const UsbOsdLine& textLine = send.config.struLine[1];
    emit signalOSDPoint(send.window, QPoint(textLine.x, textLine.y), send.text.length());
    m_mapWaterMark[send.window] = osd::modeShowsWaterMark(send.mode);
    m_mapTextOverLay[send.window] = osd::modeShowsText(send.mode);
    send.dev->setOsdLineText(1, textLine.szText, sizeof(textLine.szText));

    TextSettingInfo row;
    row.ID = send.window;
    row.WaterMask = m_mapWaterMark[send.window];
    row.TextOverLay = m_mapTextOverLay[send.window];
    row.Text = osd::lineText(textLine);
    (void)database()->updateTextSetting(row); // logged by the database; the page keeps its values
    return true;
}

bool TextSettingParamFrame::setOSDConfig()
{
    OsdSend send;
    if (!prepareOsdConfig(send)) {
        return false;
    }
    return finishOsdConfig(send, manager()->setParamInfo(send.dev, &send.config, USB_SET_OSD));
}

bool TextSettingParamFrame::sendOsdTask(int /*unused*/)
{
    // Pool thread: only the device call. The record was taken on the GUI thread.
    return manager()->setParamInfo(m_pendingSend.dev, &m_pendingSend.config, USB_SET_OSD);
}

void TextSettingParamFrame::onWaterMarkSwitchChange(int state)
{
    setPictureBlockVisible(state == Qt::Checked);
    if (m_bSending) {
        // A change made while the waiting dialog of an earlier one is up (the dialog's loop delivers
        // events): the earlier task still reads m_pendingSend, so this one is sent from here.
        setOSDConfig();
        return;
    }
    if (!prepareOsdConfig(m_pendingSend)) {
        return; // no camera: nothing to send, no dialog
    }
    m_bSending = true;
    const bool accepted = parampage::runTask(this, &TextSettingParamFrame::sendOsdTask, 0, tr("Waiting"));
    m_bSending = false;
    finishOsdConfig(m_pendingSend, accepted);
}

void TextSettingParamFrame::onTextLaySwitchChange(int state)
{
    const int window = getCurrentSource();
    if (state == Qt::Checked) {
        ui->m_pTextContentLineEdit->setEnabled(true);
        ui->m_pTextContentLineEdit->setText(m_mapKeepText.value(window));
    } else if (state == Qt::Unchecked) {
        if (parampage::currentCamera()) {
            m_mapKeepText[window] = ui->m_pTextContentLineEdit->text().trimmed();
        }
        ui->m_pTextContentLineEdit->clear();
        ui->m_pTextContentLineEdit->setEnabled(false);
    }
    setOSDConfig();
}

void TextSettingParamFrame::onTextLayLineEditChange(const QString& /*text*/)
{
    // The text goes to the camera with Confirm, not while it is typed.
}

void TextSettingParamFrame::onConfirmBtnClicked()
{
    setOSDConfig();
}

void TextSettingParamFrame::onMoveOSD(QPoint point)
{
    UsbDev* dev = parampage::currentCamera();
    if (!dev) {
        return;
    }
    m_ptOsd = point;
    m_stOsdConfig.struLine[1].x = point.x();
    m_stOsdConfig.struLine[1].y = point.y();
    // The last accepted record goes again with only the position changed.
    UsbOsdConfig record = m_stOsdConfig;
    if (!manager()->setParamInfo(dev, &record, USB_SET_OSD)) {
        qDebug("KWB SET_OSD_FAILED");
        return;
    }
    emit signalOSDPoint(getCurrentSource(), point, ui->m_pTextContentLineEdit->text().trimmed().length());
}

void TextSettingParamFrame::updatePage(UsbDev* dev)
{
    if (!dev) {
        onClearUIAllParam();
        return;
    }
    if (!dev->isPreviewing()) {
        // The switch handlers run as on a user's change.
        ui->m_pWaterMarkSwitch->setChecked(false);
        ui->m_pTextOverLaySwitch->setChecked(false);
        setInputsEnabled(false);
    } else {
        setInputsEnabled(true);
    }
    showCameraState();
}

void TextSettingParamFrame::showCameraState()
{
    const int window = getCurrentSource();
    const QSignalBlocker waterMarkBlock(ui->m_pWaterMarkSwitch);
    const QSignalBlocker textSwitchBlock(ui->m_pTextOverLaySwitch);
    const QSignalBlocker textBlock(ui->m_pTextContentLineEdit);
    const bool waterMark = m_mapWaterMark.value(window);
    const bool textOverLay = m_mapTextOverLay.value(window);
    ui->m_pWaterMarkSwitch->setChecked(waterMark);
    setPictureBlockVisible(waterMark);
    ui->m_pTextOverLaySwitch->setChecked(textOverLay);
    ui->m_pTextContentLineEdit->setEnabled(textOverLay);
    ui->m_pTextContentLineEdit->setText(m_mapText.value(window));
}

void TextSettingParamFrame::onClearUIAllParam()
{
    ui->m_pWaterMarkSwitch->setChecked(false);
    ui->m_pTextOverLaySwitch->setEnabled(false);
    ui->m_pTextOverLaySwitch->setChecked(false);
    ui->m_pTextContentLineEdit->clear();
}

void TextSettingParamFrame::onSourceBtnChanged(int slot)
{
    UsbDev* dev = manager()->getUsbDev(slot);
    if (!dev || !dev->isPreviewing()) {
        setInputsEnabled(false);
    }
    updatePage(dev);
}

void TextSettingParamFrame::onStartPreviewSuc()
{
    updatePage(parampage::currentCamera());
    // Each preview start sends the current window's remembered setting to its camera.
    setOSDConfig();
}

void TextSettingParamFrame::onStopPreviewSuc()
{
    updatePage(parampage::currentCamera());
}

void TextSettingParamFrame::onTransLineEditChange(const QString& text)
{
    ui->m_pTransSlider->setValue(text.toInt());
}

void TextSettingParamFrame::onTransSliderChange(int value)
{
    if (!parampage::currentCamera()) {
        return;
    }
    ui->m_pTransLineEdit->setText(QString::number(value));
    // The player library's overlay needs the watermark picture itself, and the page holds none (the
    // path frame only names a file): no overlay is requested until there is a picture to hand over.
}

void TextSettingParamFrame::setPictureBlockVisible(bool visible)
{
    for (QWidget* w :
         {static_cast<QWidget*>(ui->m_pImagePathLabel), static_cast<QWidget*>(ui->m_pPathLineEdit),
          static_cast<QWidget*>(ui->m_pTransLabel), static_cast<QWidget*>(ui->m_pTransSlider),
          static_cast<QWidget*>(ui->m_pTransLineEdit)}) {
        w->setVisible(visible);
    }
}

void TextSettingParamFrame::setInputsEnabled(bool enabled)
{
    ui->m_pWaterMarkSwitch->setEnabled(enabled);
    ui->m_pTextOverLaySwitch->setEnabled(enabled);
    ui->m_pTextContentLineEdit->setEnabled(enabled);
}

} // namespace camwise
