/*
 * Builds the beauty container, swaps its four sub-pages through one layout slot, and keeps the
 * master switch in step with the window-1 camera, the stored BeautyEnable value and the engine.
 * notify raises signalStartPreview or signalClearUIAllParam, which the constructor wires to
 * onStartPreview and onClearUIAllParam. Those two set the box with its signals blocked, so they
 * never write the database. A user's toggle instead runs onFaceBeautyChanged, which tells the
 * engine and stores the switch. All engine calls go to the one FaceBeautyCall singleton that the
 * sub-pages also use.
 */
#include "FaceBeautyParamFrame.h"

#include <QSignalBlocker>

#include "BeautifulTypeParamFrame.h"
#include "BeautyLevelRows.h"
#include "BeautyMakeUpParamFrame.h"
#include "BeautyParamFrame.h"
#include "FaceBeautyBtnFrame.h"
#include "FaceBeautyCall.h"
#include "FilterParamFrame.h"
#include "PageShared.h"
#include "ParamPageKit.h"
#include "TipInfoFrame.h"
#include "devices/UsbDev.h"
#include "keelson/Singleton.h"
#include "settings/CurrentWindow.h"
#include "settings/TextSettingDb.h"
#include "ui_FaceBeautyParamFrame.h"

namespace camwise {

namespace {

FaceBeautyCall* engine()
{
    return CSingleton<FaceBeautyCall>::Instance();
}

} // namespace

FaceBeautyParamFrame::FaceBeautyParamFrame(QWidget* parent)
    : QWidget(parent), ui(new Ui::FaceBeautyParamFrame)
{
    ui->setupUi(this);

    m_pBeautyParamFrame = std::make_unique<BeautyParamFrame>();
    m_pBeautifulTypeParamFrame = std::make_unique<BeautifulTypeParamFrame>();
    m_pFilterParamFrame = std::make_unique<FilterParamFrame>();
    m_pMakeUpParamFrame = std::make_unique<BeautyMakeUpParamFrame>();
    ui->paramLayout->addWidget(m_pBeautyParamFrame.get());
    m_iCurrentIndex = 0;
    m_pCurrentPage = m_pBeautyParamFrame.get();

    // This runs before the stateChanged connection and blocks the box's signals anyway, so a
    // camera that is not previewing only greys out the switch and the sub-pages.
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev || !dev->isPreviewing()) {
        onClearUIAllParam();
    }

    // No parent: the balloon is a tool window of its own over whatever lies below the button.
    m_pTipFrame = std::make_unique<TipInfoFrame>();
    m_pTipFrame->setTipText(tr("Kestrel_Client.EnableFaceBeauty.msg"));
    m_pTipFrame->hide();

    connect(this, &FaceBeautyParamFrame::signalStartPreview, this, &FaceBeautyParamFrame::onStartPreview);
    connect(this, &FaceBeautyParamFrame::signalClearUIAllParam, this,
            &FaceBeautyParamFrame::onClearUIAllParam);
    connect(ui->m_pFaceBeautyTipBtn, &TipInfoBtn::showTipInfoFrame, this,
            &FaceBeautyParamFrame::onShowFaceBeautyTipFrame);
    connect(ui->m_pFaceBeautyTipBtn, &TipInfoBtn::hideTipInfoFrame, this,
            &FaceBeautyParamFrame::onHideFaceBeautyTipFrame);
    connect(ui->faceBeautyBtnFrame, &FaceBeautyBtnFrame::signialSourceBtnClicked, this,
            &FaceBeautyParamFrame::onPageChanged);
    connect(ui->m_pFaceBeautyCheckBox, &QCheckBox::stateChanged, this,
            &FaceBeautyParamFrame::onFaceBeautyChanged);

    // Read last; the stored switch reaches the box only with the next onStartPreview.
    readStored();
}

FaceBeautyParamFrame::~FaceBeautyParamFrame() = default;

void FaceBeautyParamFrame::readStored()
{
    QVector<BeautySettingInfo> list;
    (void)database()->selectBeautySetting(
        list, BeautyTableCodeEnable); // a failed read leaves the list empty: defaults
    // An empty list, from no row or from a failed read, inserts a default row, and the page then
    // takes beautypage::clearedRecord() rather than that row.
    if (list.isEmpty()) {
        (void)database()->insertBeautySetting(
            BeautySettingInfo(), BeautyTableCodeEnable,
            beautypage::kTemplate); // logged by the database; the page keeps its values
        m_stBeautyInfo = beautypage::clearedRecord();
    } else {
        m_stBeautyInfo = list.first();
    }
}

void FaceBeautyParamFrame::retranslate()
{
    ui->retranslateUi(this);
}

void FaceBeautyParamFrame::notify(PreviewEvent& event)
{
    parampage::relayPreviewEvent(this, event, &FaceBeautyParamFrame::signalStartPreview,
                                 &FaceBeautyParamFrame::signalClearUIAllParam);
}

QWidget* FaceBeautyParamFrame::pageAt(int index) const
{
    // Index order of the page buttons: 0 skin, 1 face shape, 2 filter, 3 make-up.
    switch (index) {
    case 0:
        return m_pBeautyParamFrame.get();
    case 1:
        return m_pBeautifulTypeParamFrame.get();
    case 2:
        return m_pFilterParamFrame.get();
    case 3:
        return m_pMakeUpParamFrame.get();
    default:
        return nullptr;
    }
}

void FaceBeautyParamFrame::onPageChanged(int index)
{
    // After an index outside 0 to 3 there is no current page to take out.
    if (m_pCurrentPage) {
        // The old page leaves the layout and is hidden but stays alive; picking the shown page
        // again takes it out and puts it back.
        ui->paramLayout->removeWidget(m_pCurrentPage);
        m_pCurrentPage->hide();
    }
    QWidget* page = pageAt(index);
    if (page) {
        ui->paramLayout->addWidget(page);
        page->show();
    }
    // An index outside 0 to 3 is still recorded and passed to the button frame, leaving the page
    // area empty.
    m_iCurrentIndex = index;
    m_pCurrentPage = page;
    ui->faceBeautyBtnFrame->setBtnChecked(index);
}

void FaceBeautyParamFrame::onFaceBeautyChanged(int iValue)
{
    UsbDev* dev = beautypage::windowOneCamera();
    // Without a window-1 camera the toggle is dropped: nothing is sent, emitted or stored.
    if (!dev) {
        return;
    }
    const bool on = iValue == Qt::Checked;
    // A partially checked state leaves BeautyEnable and the engine alone, yet counts as off for
    // the signal and the sub-pages, and the unchanged record is stored again.
    if (iValue == Qt::Checked || iValue == Qt::Unchecked) {
        m_stBeautyInfo.BeautyEnable = on ? 1 : 0;
        // The engine's answers change nothing here: the switch is stored regardless.
        engine()->setFaceBeautyEnable(dev->playerPort(), on);
        engine()->setLightMakeupEnable(dev->playerPort(), on);
    }
    emit signalStartFaceBeauty(on);
    // Here every sub-page follows the switch, also on the camera kind that onStartPreview limits
    // to the skin page.
    m_pBeautyParamFrame->setBeautyEnabled(on);
    m_pBeautifulTypeParamFrame->setBeautyEnabled(on);
    m_pFilterParamFrame->setBeautyEnabled(on);
    m_pMakeUpParamFrame->setBeautyEnabled(on);
    (void)database()->updateBeautySetting(
        m_stBeautyInfo, BeautyTableCodeEnable,
        beautypage::kTemplate); // logged by the database; the page keeps its values
}

void FaceBeautyParamFrame::onStartPreview()
{
    if (getCurrentSource() != Window1) {
        return;
    }
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev || !dev->isPreviewing() || !dev->privateCap().isSupported(PrivateType::DeviceKind)) {
        // Signals on: a checked box runs onFaceBeautyChanged, which stores the switch as off.
        ui->m_pFaceBeautyCheckBox->setChecked(false);
        ui->m_pFaceBeautyCheckBox->setEnabled(false);
        return;
    }
    {
        // Blocked so that restoring the stored switch does not run onFaceBeautyChanged and store
        // it again; the engine is told below.
        const QSignalBlocker blockLabel(ui->m_pFaceBeautyLabel);
        const QSignalBlocker blockBox(ui->m_pFaceBeautyCheckBox);
        ui->m_pFaceBeautyLabel->setEnabled(true);
        ui->m_pFaceBeautyCheckBox->setEnabled(true);
        ui->m_pFaceBeautyCheckBox->setChecked(m_stBeautyInfo.BeautyEnable != 0);
    }
    const bool on = ui->m_pFaceBeautyCheckBox->isChecked();
    if (beautypage::deviceKind(dev) == 1) {
        // This kind offers skin smoothing and whitening only.
        m_pBeautifulTypeParamFrame->setBeautyEnabled(false);
        m_pFilterParamFrame->setBeautyEnabled(false);
        m_pMakeUpParamFrame->setBeautyEnabled(false);
    } else {
        m_pBeautifulTypeParamFrame->setBeautyEnabled(on);
        m_pFilterParamFrame->setBeautyEnabled(on);
        m_pMakeUpParamFrame->setBeautyEnabled(on);
    }
    m_pBeautyParamFrame->setBeautyEnabled(on);
    const Qt::CheckState state = ui->m_pFaceBeautyCheckBox->checkState();
    // setChecked leaves only Checked or Unchecked, so the restored switch always reaches the
    // engine for this port.
    if (state == Qt::Checked || state == Qt::Unchecked) {
        engine()->setFaceBeautyEnable(dev->playerPort(), on);
        engine()->setLightMakeupEnable(dev->playerPort(), on);
    }
    emit signalStartFaceBeauty(on);
}

void FaceBeautyParamFrame::onClearUIAllParam()
{
    UsbDev* dev = beautypage::windowOneCamera();
    if (dev && dev->isPreviewing()) {
        return;
    }
    {
        // With signals blocked the box goes off without onFaceBeautyChanged: the stored switch and
        // the engine are untouched, and the next onStartPreview restores the box.
        const QSignalBlocker blockLabel(ui->m_pFaceBeautyLabel);
        const QSignalBlocker blockBox(ui->m_pFaceBeautyCheckBox);
        ui->m_pFaceBeautyLabel->setEnabled(false);
        ui->m_pFaceBeautyCheckBox->setChecked(false);
        ui->m_pFaceBeautyCheckBox->setEnabled(false);
    }
    m_pBeautyParamFrame->setBeautyEnabled(false);
    m_pBeautifulTypeParamFrame->setBeautyEnabled(false);
    m_pFilterParamFrame->setBeautyEnabled(false);
    m_pMakeUpParamFrame->setBeautyEnabled(false);
}

void FaceBeautyParamFrame::onShowFaceBeautyTipFrame()
{
    // The text is translated again on each show.
    parampage::showBalloon(m_pTipFrame.get(), ui->m_pFaceBeautyTipBtn,
                           tr("Kestrel_Client.EnableFaceBeauty.msg"));
}

void FaceBeautyParamFrame::onHideFaceBeautyTipFrame()
{
    m_pTipFrame->hide();
}

} // namespace camwise
