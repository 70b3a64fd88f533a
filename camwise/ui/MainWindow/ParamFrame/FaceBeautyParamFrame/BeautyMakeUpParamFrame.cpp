/*
 * Builds the make-up page from a fixed table of fifteen styles, whose positions serve as tile
 * numbers and as engine make-up indexes, then reads the stored make-up row once the tiles and
 * slots are in place. A tile click selects the style, sends it with the slider's level to the
 * camera of window 1, and stores the record when the engine's selectMakeup call accepts it. A
 * slider move resends the selected style at the new level and stores it on acceptance. loadParam
 * puts the stored name and level back on the tiles and slider with signals blocked, so showing
 * them sends nothing.
 */
#include "BeautyMakeUpParamFrame.h"

#include "BeautyLevelRows.h"
#include "devices/UsbDev.h"
#include "keelson/Log.h"
#include "keelson/Singleton.h"
#include "ui_BeautyMakeUpParamFrame.h"

namespace camwise {

namespace {

struct Style
{
    // Member pointer into the generated form; the constructor resolves it against the form object
    // to reach that style's tile.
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
const char* const kFirstStartMakeupName = "mitao";
const double kFirstStartMakeupLevel = 50;

} // namespace

// The switch blocks the controls' signals while it enables or disables them.
BeautyMakeUpParamFrame::BeautyMakeUpParamFrame(QWidget* parent)
    : BeautyTilePage(parent, BeautyTableCodeMakeup, true), ui(std::make_unique<Ui::BeautyMakeUpParamFrame>())
{
    ui->setupUi(this);
    std::vector<Tile> tiles;
    for (const Style& s : kStyles) {
        // The untranslated name goes in as the tile's stored name, which indexOf later matches
        // against the record's MakeupName.
        tiles.push_back({ui.get()->*s.button, tr(s.name), s.picture, s.name});
    }
    setUpTiles(std::move(tiles), ui->m_pFilterLevelSlider, ui->m_pFilterLevelLineEdit);
    connectControls(this, &BeautyMakeUpParamFrame::onBeautyMakeupBtnClicked,
                    &BeautyMakeUpParamFrame::onBeautyMakeupSliderChanged);
    // Only the make-up fields are set for a first start; every other field stays as a
    // default-constructed BeautySettingInfo has it.
    BeautySettingInfo first;
    first.MakeupName = kFirstStartMakeupName;
    first.MakeupLevel = kFirstStartMakeupLevel;
    readStored(first);
}

BeautyMakeUpParamFrame::~BeautyMakeUpParamFrame() = default;

void BeautyMakeUpParamFrame::loadParam()
{
    if (!beautypage::windowOneCamera()) {
        return;
    }
    // A stored name the table lacks, such as the first-start name, keeps the current selection
    // instead of falling back to tile 0.
    const int found = indexOf(m_stBeautyInfo.MakeupName);
    if (found >= 0) {
        m_iSelected = found;
    }
    unselectAllBtns();
    // Blocked so that moving the slider and writing the box do not reach
    // onBeautyMakeupSliderChanged, which would send to the engine and store.
    blockAllSignals(true);
    // Only the whole part is shown: a stored 37.8 appears as 37 in both the slider and the box.
    const int level = static_cast<int>(m_stBeautyInfo.MakeupLevel);
    m_pLevelSlider->setValue(level);
    m_pLevelField->setText(QString::number(level));
    if (BeautySelectBtn* btn = tile(m_iSelected)) {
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
    // m_iSelected starts at 0, so before anything is loaded a click on Remover is also dropped,
    // and nothing is resent or stored.
    if (iType == m_iSelected) {
        return;
    }
    unselectAllBtns();
    m_iSelected = iType;
    if (BeautySelectBtn* btn = tile(iType)) {
        m_stBeautyInfo.MakeupName = nameOf(iType);
        btn->setSelected(true);
    }
    const int level = m_pLevelSlider->value();
    UsbDev* dev = beautypage::windowOneCamera();
    // Without a camera, the new selection and record name stay on screen and in memory, but
    // nothing is sent or stored.
    if (!dev) {
        return;
    }
    FaceBeautyCall* call = CSingleton<FaceBeautyCall>::Instance();
    // Both calls are made, but only selectMakeup's answer decides whether the record is stored;
    // setMakeupEffect's answer is not checked.
    const bool ok = call->selectMakeup(iType, level, dev->playerPort());
    call->setMakeupEffect(dev->playerPort(), iType, level);
    // The level goes into the record even on a refusal, so a later accepted change stores it
    // together with the new name.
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
    // Writing the box fires onLevelFieldChanged, which sets the slider to the same value and so
    // emits nothing. A typed value the slider clamped is rewritten here as the clamped number.
    // Without a camera, the box is not updated.
    m_pLevelField->setText(QString::number(iValue));
    // The currently selected style is resent at the new level; the record and the store follow
    // only an accepted change.
    if (CSingleton<FaceBeautyCall>::Instance()->setMakeupEffect(dev->playerPort(), m_iSelected, iValue)) {
        m_stBeautyInfo.MakeupLevel = iValue;
        store();
    } else {
        KLOG_ERROR("SetMakeup failed");
    }
}

} // namespace camwise
