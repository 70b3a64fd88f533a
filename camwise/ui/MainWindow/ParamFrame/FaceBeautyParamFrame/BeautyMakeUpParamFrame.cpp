#include "BeautyMakeUpParamFrame.h"

#include "BeautyLevelRows.h"
#include "BeautySelectBtn.h"
#include "FaceBeautyCall.h"
#include "devices/UsbDev.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "settings/TextSettingDb.h"
#include "ui_BeautyMakeUpParamFrame.h"

namespace camwise {

namespace {

struct Style
{
    BeautySelectBtn* Ui::BeautyMakeUpParamFrame::*button;
    const char* name;    // stored name and caption key
    const char* picture; // file under the beauty picture folder, null for none
};

// Index = button number = the engine binding's make-up index.
const Style kStyles[BeautyMakeUpParamFrame::kMakeupCount] = {
    {&Ui::BeautyMakeUpParamFrame::m_pRemoverBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Remover"), nullptr},
    {&Ui::BeautyMakeUpParamFrame::m_pPeachFlowerBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "PeachFlower"), "makeup_peachblossom.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pFreckleBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "NextDoor"), "makeup_world_weariness.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pPunkBtn, QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Punk"),
     "makeup_punk.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pMapleLeafBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "MapleLeaf"), "makeup_maple_leaves.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pRetroBtn, QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Retro"),
     "makeup_classical.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pKoiFishBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "KoiFish"), "makeup_brocade_carp.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pPlumBtn, QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Plum"),
     "makeup_plum.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pSweetBtn, QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Sweet"),
     "makeup_tipsy.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pRedTeaBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "RedTea"), "makeup_red_tea.png"},
    // The picture's file name has a blank after the underscore.
    {&Ui::BeautyMakeUpParamFrame::m_pWinterBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Winter"), "makeup_ winter.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pPersonalBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "MakeUpPersonal"), "makeup_boyfriend.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pCreamBtn, QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Cream"),
     "makeup_cream.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pCleanBtn, QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "Clean"),
     "makeup_clear.png"},
    {&Ui::BeautyMakeUpParamFrame::m_pGrapeFruitBtn,
     QT_TRANSLATE_NOOP("camwise::BeautyMakeUpParamFrame", "GrapeFruit"), "makeup_grapefruit.png"},
};

// Written when MakeupTable holds no row at all; "mitao" is none of the styles, so loading it keeps the
// current style.
const char* const kFirstStartName = "mitao";
const double kFirstStartLevel = 50;
// What the cleared page shows.
const int kClearedLevel = 50;

Ui::BeautyMakeUpParamFrame* builtForm(QWidget* page)
{
    auto* form = new Ui::BeautyMakeUpParamFrame;
    form->setupUi(page);
    return form;
}

} // namespace

BeautyMakeUpParamFrame::BeautyMakeUpParamFrame(QWidget* parent) : QWidget(parent), ui(builtForm(this))
{
    initWidget();
    connectSignals();
    readStored();
}

BeautyMakeUpParamFrame::~BeautyMakeUpParamFrame()
{
    delete ui;
}

BeautySelectBtn* BeautyMakeUpParamFrame::styleBtn(int index) const
{
    return index >= 0 && index < kMakeupCount ? ui->*kStyles[index].button : nullptr;
}

void BeautyMakeUpParamFrame::initWidget()
{
    m_mapMakeupIndex.clear();
    for (int i = 0; i < kMakeupCount; ++i) {
        m_mapMakeupIndex[kStyles[i].name] = i;
    }
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev || !dev->isPreviewing()) {
        onClearUIAllParam();
    }
    for (int i = 0; i < kMakeupCount; ++i) {
        BeautySelectBtn* btn = styleBtn(i);
        btn->setCaption(tr(kStyles[i].name));
        btn->setImage(kStyles[i].picture
                          ? QLatin1String(beautypage::kIconFolder) + QLatin1String(kStyles[i].picture)
                          : QString());
        btn->setSelected(i == 0);
        btn->setBtnNum(i);
    }
}

void BeautyMakeUpParamFrame::connectSignals()
{
    for (int i = 0; i < kMakeupCount; ++i) {
        connect(styleBtn(i), SIGNAL(signalSelectedBtnClicked(int)), this,
                SLOT(onBeautyMakeupBtnClicked(int)));
    }
    connect(ui->m_pFilterLevelSlider, &QSlider::valueChanged, this,
            &BeautyMakeUpParamFrame::onBeautyMakeupSliderChanged);
    connect(ui->m_pFilterLevelLineEdit, &QLineEdit::textChanged, this,
            &BeautyMakeUpParamFrame::onBeautyMakeupLineEditChanged);
}

void BeautyMakeUpParamFrame::readStored()
{
    BeautySettingInfo first;
    first.MakeupName = kFirstStartName;
    first.MakeupLevel = kFirstStartLevel;
    m_bStoring = beautypage::readStoredRow(BeautyTableCodeMakeup, first, m_stBeautyInfo);
}

void BeautyMakeUpParamFrame::store()
{
    beautypage::storeRow(m_bStoring, BeautyTableCodeMakeup, m_stBeautyInfo);
}

void BeautyMakeUpParamFrame::setBeautyEnabled(bool bEnable)
{
    if (!bEnable) {
        onEnableWidget(false);
        return;
    }
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev) {
        return;
    }
    // This kind offers skin smoothing and whitening only.
    onEnableWidget(beautypage::deviceKind(dev) != 1);
    loadParam();
}

void BeautyMakeUpParamFrame::loadParam()
{
    if (!beautypage::windowOneCamera()) {
        return;
    }
    const auto found = m_mapMakeupIndex.find(m_stBeautyInfo.MakeupName);
    if (found != m_mapMakeupIndex.end()) {
        m_iMakeupType = found->second;
    }
    unselectAllBtns();
    blockAllSignals(true);
    const int level = static_cast<int>(m_stBeautyInfo.MakeupLevel);
    ui->m_pFilterLevelSlider->setValue(level);
    ui->m_pFilterLevelLineEdit->setText(QString::number(level));
    if (BeautySelectBtn* btn = styleBtn(m_iMakeupType)) {
        btn->setSelected(true);
    }
    blockAllSignals(false);
}

void BeautyMakeUpParamFrame::retranslate()
{
    ui->retranslateUi(this);
}

void BeautyMakeUpParamFrame::onBeautyMakeupBtnClicked(int iType)
{
    if (iType == m_iMakeupType) {
        return;
    }
    unselectAllBtns();
    m_iMakeupType = iType;
    if (BeautySelectBtn* btn = styleBtn(iType)) {
        m_stBeautyInfo.MakeupName = kStyles[iType].name;
        btn->setSelected(true);
    }
    const int level = ui->m_pFilterLevelSlider->value();
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev) {
        return;
    }
    FaceBeautyCall* call = CSingleton<FaceBeautyCall>::Instance();
    const bool ok = call->selectMakeup(iType, level, dev->playerPort());
    call->setMakeupEffect(dev->playerPort(), iType, level);
    m_stBeautyInfo.MakeupLevel = level;
    if (ok) {
        store();
    } else {
        KLOG_ERROR("SetMakeup failed");
    }
}

void BeautyMakeUpParamFrame::onBeautyMakeupSliderChanged(int iValue)
{
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev) {
        return;
    }
    ui->m_pFilterLevelLineEdit->setText(QString::number(iValue));
    if (CSingleton<FaceBeautyCall>::Instance()->setMakeupEffect(dev->playerPort(), m_iMakeupType, iValue)) {
        m_stBeautyInfo.MakeupLevel = iValue;
        store();
    } else {
        KLOG_ERROR("SetMakeup failed");
    }
}

void BeautyMakeUpParamFrame::onBeautyMakeupLineEditChanged(const QString& strValue)
{
    // Not a number gives 0; the slider clamps to its range.
    ui->m_pFilterLevelSlider->setValue(strValue.toInt());
}

void BeautyMakeUpParamFrame::onEnableWidget(bool bEnable)
{
    blockAllSignals(true);
    for (int i = 0; i < kMakeupCount; ++i) {
        styleBtn(i)->setEnabled(bEnable);
    }
    ui->m_pFilterLevelSlider->setEnabled(bEnable);
    ui->m_pFilterLevelLineEdit->setEnabled(bEnable);
    blockAllSignals(false);
}

void BeautyMakeUpParamFrame::onClearUIAllParam()
{
    blockAllSignals(true);
    for (int i = 0; i < kMakeupCount; ++i) {
        styleBtn(i)->setEnabled(false);
    }
    ui->m_pFilterLevelSlider->setValue(kClearedLevel);
    ui->m_pFilterLevelSlider->setEnabled(false);
    ui->m_pFilterLevelLineEdit->setText(QString::number(kClearedLevel));
    ui->m_pFilterLevelLineEdit->setEnabled(false);
    blockAllSignals(false);
}

void BeautyMakeUpParamFrame::unselectAllBtns()
{
    for (int i = 0; i < kMakeupCount; ++i) {
        styleBtn(i)->setSelected(false);
    }
}

void BeautyMakeUpParamFrame::blockAllSignals(bool block)
{
    for (int i = 0; i < kMakeupCount; ++i) {
        styleBtn(i)->blockSignals(block);
    }
    ui->m_pFilterLevelSlider->blockSignals(block);
    ui->m_pFilterLevelLineEdit->blockSignals(block);
}

} // namespace camwise
