/*
 * Builds the filter tiles from one table and sends tile choices and level moves for the window-1
 * camera through the FaceBeautyCall singleton. A tile's index is both its place in kFilters here
 * and the index setFilterEffect looks up in FaceBeautyCall::kFilters, so both tables must keep one
 * order. Name and level are stored only once the engine accepts the level. Each level sent through
 * setBeautyEffect also sends the beauty enable for the port first.
 */
#include "FilterParamFrame.h"

#include "BeautyLevelRows.h"
#include "devices/UsbDev.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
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
const char* const kFirstStartFilterName = "origin";
const double kFirstStartFilterLevel = 50;

} // namespace

FilterParamFrame::FilterParamFrame(QWidget* parent)
    : BeautyTilePage(parent, BeautyTableCodeFilter, false), ui(std::make_unique<Ui::FilterParamFrame>())
{
    ui->setupUi(this);
    std::vector<Tile> tiles;
    for (const Filter& f : kFilters) {
        // This reads the button pointers that setupUi has just filled, so the loop must follow
        // setupUi.
        tiles.push_back({ui.get()->*f.tile, tr(f.caption), f.picture, f.name});
    }
    setUpTiles(std::move(tiles), ui->m_pFilterLevelSlider, ui->m_pFilterLevelLineEdit);
    connectControls(this, &FilterParamFrame::onFilterBtnClicked, &FilterParamFrame::onFilterSliderChanged);
    BeautySettingInfo first;
    first.FilterName = kFirstStartFilterName;
    first.FilterLevel = kFirstStartFilterLevel;
    readStored(first);
}

FilterParamFrame::~FilterParamFrame() = default;

void FilterParamFrame::loadParam()
{
    // Without a window-1 camera the page keeps showing what it had.
    if (!beautypage::windowOneCamera()) {
        return;
    }
    // Signals on: a level that moves the slider is sent to the engine.
    m_pLevelSlider->setValue(static_cast<int>(m_stBeautyInfo.FilterLevel));
    m_pLevelField->setText(QString::number(m_stBeautyInfo.FilterLevel, 'g', 6));
    // A name that indexOf cannot find keeps the earlier tile, so the tile and the stored name can
    // differ.
    const int found = indexOf(m_stBeautyInfo.FilterName);
    if (found >= 0) {
        m_iSelected = found;
    }
    unselectAllBtns();
    // The slider moved before this, so only the tile selection happens with signals blocked.
    blockAllSignals(true);
    if (BeautySelectBtn* btn = tile(m_iSelected)) {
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
    // Re-clicking the selected tile sends nothing.
    if (iType == m_iSelected) {
        return;
    }
    unselectAllBtns();
    m_iSelected = iType;
    // An iType with no tile leaves the name empty, and that empty name goes into the record.
    std::string name;
    if (BeautySelectBtn* btn = tile(iType)) {
        name = nameOf(iType);
        btn->setSelected(true);
    }
    m_stBeautyInfo.FilterName = name;

    UsbDev* dev = beautypage::windowOneCamera();
    // Without a camera the choice stays in memory and on the tiles, neither sent nor stored.
    if (!dev) {
        return;
    }
    FaceBeautyCall* call = CSingleton<FaceBeautyCall>::Instance();
    // Its answer is not checked; only the level's answer decides the store. Tile 6, Peach, goes to
    // the engine as filter 10 with variant 4.
    call->setFilterEffect(iType, dev->playerPort());
    // The level is resent with every filter, taken from the slider rather than the record.
    const int level = m_pLevelSlider->value();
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
    // A refused level leaves the slider and the box moved while the record keeps its old level.
    m_pLevelField->setText(QString::number(iValue));
    if (CSingleton<FaceBeautyCall>::Instance()->setBeautyEffect(BeautyFilterLevel, iValue,
                                                                dev->playerPort())) {
        m_stBeautyInfo.FilterLevel = iValue;
        store();
    }
}

} // namespace camwise
