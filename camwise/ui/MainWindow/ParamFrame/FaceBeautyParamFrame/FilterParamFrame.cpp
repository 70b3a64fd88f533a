#include "FilterParamFrame.h"

#include "BeautyLevelRows.h"
#include "BeautySelectBtn.h"
#include "FaceBeautyCall.h"
#include "devices/UsbDev.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "settings/TextSettingDb.h"
#include "ui_FilterParamFrame.h"

namespace camwise {

namespace {

struct Filter
{
    BeautySelectBtn* Ui::FilterParamFrame::*tile;
    const char* caption; // translation key
    const char* picture; // file under the beauty picture folder
    const char* name;    // the engine's filter name, as FilterTable stores it
};

// Index = tile number = the engine binding's filter index.
const Filter kFilters[FilterParamFrame::kFilterCount] = {
    {&Ui::FilterParamFrame::m_pOriginalBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Original"),
     "FilterOrigin.png", "origin"},
    {&Ui::FilterParamFrame::m_pBrightWhiteBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "BrightWhite"),
     "FilterBrightWhite.png", "bailiang4"},
    {&Ui::FilterParamFrame::m_pPinkBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Pink"),
     "FilterPink.png", "fennen5"},
    {&Ui::FilterParamFrame::m_pPersonalBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Personal"),
     "FilterPersonal.png", "gexing6"},
    {&Ui::FilterParamFrame::m_pFairSkinBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Fairskin"),
     "FilterFairSkin.png", "lengsediao1"},
    {&Ui::FilterParamFrame::m_pCoolBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Cool"),
     "FilterCool.png", "lengsediao6"},
    {&Ui::FilterParamFrame::m_pPeachBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Peach"),
     "FilterPeach.png", "mitao4"},
    {&Ui::FilterParamFrame::m_pWarmBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Warm"),
     "FilterWarm.png", "nuansediao2"},
    {&Ui::FilterParamFrame::m_pFreshBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Fresh"),
     "FilterFresh.png", "xiaoqingxin4"},
    {&Ui::FilterParamFrame::m_pGrayBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Gray"),
     "FilterGray.png", "zhiganhui5"},
    {&Ui::FilterParamFrame::m_pNaturalBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Natural"),
     "FilterNatural.png", "ziran4"},
    {&Ui::FilterParamFrame::m_pSunBtn, QT_TRANSLATE_NOOP("camwise::FilterParamFrame", "Sun"), "FilterSun.png",
     "ziran6"},
};

// Written when FilterTable holds no row at all.
const char* const kFirstStartName = "origin";
const double kFirstStartLevel = 50;
// What the cleared page shows.
const int kClearedLevel = 50;

Ui::FilterParamFrame* builtForm(QWidget* page)
{
    auto* form = new Ui::FilterParamFrame;
    form->setupUi(page);
    return form;
}

} // namespace

FilterParamFrame::FilterParamFrame(QWidget* parent) : QWidget(parent), ui(builtForm(this))
{
    initWidget();
    connectSignals();
    readStored();
}

FilterParamFrame::~FilterParamFrame()
{
    delete ui;
}

BeautySelectBtn* FilterParamFrame::tile(int index) const
{
    return index >= 0 && index < kFilterCount ? ui->*kFilters[index].tile : nullptr;
}

void FilterParamFrame::initWidget()
{
    m_mapFilterIndex.clear();
    for (int i = 0; i < kFilterCount; ++i) {
        m_mapFilterIndex[kFilters[i].name] = i;
    }
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev || !dev->isPreviewing()) {
        onClearUIAllParam();
    }
    for (int i = 0; i < kFilterCount; ++i) {
        BeautySelectBtn* btn = tile(i);
        btn->setCaption(tr(kFilters[i].caption));
        btn->setImage(QLatin1String(beautypage::kIconFolder) + QLatin1String(kFilters[i].picture));
        btn->setSelected(i == 0);
        btn->setBtnNum(i);
    }
}

void FilterParamFrame::connectSignals()
{
    for (int i = 0; i < kFilterCount; ++i) {
        connect(tile(i), &BeautySelectBtn::signalSelectedBtnClicked, this,
                &FilterParamFrame::onFilterBtnClicked);
    }
    connect(ui->m_pFilterLevelSlider, &QSlider::valueChanged, this, &FilterParamFrame::onFilterSliderChanged);
    connect(ui->m_pFilterLevelLineEdit, &QLineEdit::textChanged, this,
            &FilterParamFrame::onFilterLineEditChanged);
}

void FilterParamFrame::readStored()
{
    BeautySettingInfo first;
    first.FilterName = kFirstStartName;
    first.FilterLevel = kFirstStartLevel;
    m_bStoring = beautypage::readStoredRow(BeautyTableCodeFilter, first, m_stBeautyInfo);
}

void FilterParamFrame::store()
{
    beautypage::storeRow(m_bStoring, BeautyTableCodeFilter, m_stBeautyInfo);
}

void FilterParamFrame::setBeautyEnabled(bool bEnable)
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

void FilterParamFrame::loadParam()
{
    if (!beautypage::windowOneCamera()) {
        return;
    }
    // Signals on: a level that moves the slider is sent to the engine.
    ui->m_pFilterLevelSlider->setValue(static_cast<int>(m_stBeautyInfo.FilterLevel));
    ui->m_pFilterLevelLineEdit->setText(QString::number(m_stBeautyInfo.FilterLevel, 'g', 6));
    const auto found = m_mapFilterIndex.find(m_stBeautyInfo.FilterName);
    if (found != m_mapFilterIndex.end()) {
        m_iFilterType = found->second;
    }
    unselectAllBtns();
    blockAllSignals(true);
    if (BeautySelectBtn* btn = tile(m_iFilterType)) {
        btn->setSelected(true);
    }
    blockAllSignals(false);
}

void FilterParamFrame::retranslate()
{
    ui->retranslateUi(this);
}

void FilterParamFrame::onFilterBtnClicked(int iType)
{
    if (iType == m_iFilterType) {
        return;
    }
    unselectAllBtns();
    m_iFilterType = iType;
    std::string name;
    if (BeautySelectBtn* btn = tile(iType)) {
        name = kFilters[iType].name;
        btn->setSelected(true);
    }
    m_stBeautyInfo.FilterName = name;

    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev) {
        return;
    }
    FaceBeautyCall* call = CSingleton<FaceBeautyCall>::Instance();
    call->setFilterEffect(iType, dev->playerPort());
    const int level = ui->m_pFilterLevelSlider->value();
    m_stBeautyInfo.FilterLevel = level;
    if (call->setBeautyEffect(BeautyFilterLevel, level, dev->playerPort())) {
        store();
    } else {
        KLOG_ERROR("SetFilter failed");
    }
}

void FilterParamFrame::onFilterSliderChanged(int iValue)
{
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev) {
        return;
    }
    ui->m_pFilterLevelLineEdit->setText(QString::number(iValue));
    if (CSingleton<FaceBeautyCall>::Instance()->setBeautyEffect(BeautyFilterLevel, iValue,
                                                                dev->playerPort())) {
        m_stBeautyInfo.FilterLevel = iValue;
        store();
    }
}

void FilterParamFrame::onFilterLineEditChanged(const QString& strValue)
{
    // Not a number gives 0; the slider clamps to its range.
    ui->m_pFilterLevelSlider->setValue(strValue.toInt());
}

void FilterParamFrame::onEnableWidget(bool bEnable)
{
    for (int i = 0; i < kFilterCount; ++i) {
        tile(i)->setEnabled(bEnable);
    }
    ui->m_pFilterLevelSlider->setEnabled(bEnable);
    ui->m_pFilterLevelLineEdit->setEnabled(bEnable);
}

void FilterParamFrame::onClearUIAllParam()
{
    blockAllSignals(true);
    for (int i = 0; i < kFilterCount; ++i) {
        tile(i)->setEnabled(false);
    }
    ui->m_pFilterLevelSlider->setValue(kClearedLevel);
    ui->m_pFilterLevelLineEdit->setText(QString::number(kClearedLevel));
    ui->m_pFilterLevelSlider->setEnabled(false);
    ui->m_pFilterLevelLineEdit->setEnabled(false);
    blockAllSignals(false);
}

void FilterParamFrame::unselectAllBtns()
{
    for (int i = 0; i < kFilterCount; ++i) {
        tile(i)->setSelected(false);
    }
}

void FilterParamFrame::blockAllSignals(bool block)
{
    for (int i = 0; i < kFilterCount; ++i) {
        tile(i)->blockSignals(block);
    }
    ui->m_pFilterLevelSlider->blockSignals(block);
    ui->m_pFilterLevelLineEdit->blockSignals(block);
}

} // namespace camwise
