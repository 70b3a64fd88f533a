/*
 * Builds the face-shape page from one table of eleven rows and hands it to
 * BeautyLevelPage::setUpRows, which sets the ranges, connects the slots listed here and reads the
 * stored record. Each slider or field slot only passes its Row position to the shared LevelRows.
 * LevelRows sends the level to the beauty engine on the window-1 camera's player port and stores
 * it. The row table, the Row enum, the caption list and both slot lists are matched by index. An
 * entry added or moved in one must move in all of them, or a slider drives another row's effect.
 */
#include "BeautifulTypeParamFrame.h"

#include "ui_BeautifulTypeParamFrame.h"

namespace camwise {

using beautypage::LevelRow;

namespace {

// Style sheet for the page's vertical scroll bar; BeautyLevelPage applies it and also fixes the
// bar's height.
const char* const kShapeScrollBarStyle =
    "QScrollBar{background-color:white;width:8px;}QScrollBar::handle{background-color:rgb(204,204,204);width:"
    "4px;border-radius:4px;max-height:20px;}QScrollBar::handle:hover{background:rgb(204,204,204);}QScrollBar:"
    ":"
    "add-line,QScrollBar::sub-line{border:none;}";
// The level every shape field gets in the row inserted on first start.
const int kFirstStartShapeLevel = 50;

// Written when BeautifulTypeTable holds no row at all.
BeautySettingInfo firstStartShapeRow()
{
    BeautySettingInfo r;
    for (double* v : {&r.EyeLarge, &r.CheekThin, &r.CheekV, &r.CheekNarrow, &r.EyeCircle, &r.CheekBones,
                      &r.LowerJaw, &r.Nose, &r.Mouth, &r.LongNose, &r.Smile}) {
        *v = kFirstStartShapeLevel;
    }
    // readStoredRow inserts this row but sets the page's own record to the cleared record, so on
    // that run loading shows 0 for every row, not 50.
    return r;
}

// In effect-code order, 8 to 18.
QVector<LevelRow> shapeRows(Ui::BeautifulTypeParamFrame* ui)
{
    // Each entry gives the picture-and-caption widget, slider, number field, icon file, engine
    // effect code, record field and reset value (50 for big eye, mouth and long nose, 0 for the
    // rest); the order must match the Row enum.
    return {
        {ui->BigEyeWidget, ui->m_pBigEyeSlider, ui->m_pBigEyeLineEdit, "iconBigEye.png", BeautyBigEye,
         &BeautySettingInfo::EyeLarge, 50},
        {ui->CheekThinWidget, ui->m_pCheekThinSlider, ui->m_pCheekThinLineEdit, "iconFaceThin.png",
         BeautyCheekThin, &BeautySettingInfo::CheekThin, 0},
        {ui->CheekVWidget, ui->m_pCheekVSlider, ui->m_pCheekVLineEdit, "iconCheekV.png", BeautyCheekV,
         &BeautySettingInfo::CheekV, 0},
        {ui->CheekNarrowWidget, ui->m_pCheekNarrowSlider, ui->m_pCheekNarrowLineEdit, "iconCheekNarrow.png",
         BeautyCheekNarrow, &BeautySettingInfo::CheekNarrow, 0},
        {ui->EyeCircleWidget, ui->m_pEyeCircleSlider, ui->m_pEyeCircleLineEdit, "iconEyeCircle.png",
         BeautyEyeCircle, &BeautySettingInfo::EyeCircle, 0},
        {ui->CheekBonesWidget, ui->m_pCheekBonesSlider, ui->m_pCheekBonesLineEdit, "iconCheekbones.png",
         BeautyCheekBones, &BeautySettingInfo::CheekBones, 0},
        {ui->LowerJawWidget, ui->m_pLowerJawSlider, ui->m_pLowerJawLineEdit, "iconLowerJaw.png",
         BeautyLowerJaw, &BeautySettingInfo::LowerJaw, 0},
        {ui->NoseWidget, ui->m_pNoseSlider, ui->m_pNoseLineEdit, "iconThinNose.png", BeautyNose,
         &BeautySettingInfo::Nose, 0},
        {ui->MouseWidget, ui->m_pMouseSlider, ui->m_pMouseLineEdit, "mouth.png", BeautyMouth,
         &BeautySettingInfo::Mouth, 50},
        {ui->LongNoseWidget, ui->m_pLongNoseSlider, ui->m_pLongNoseLineEdit, "iconRemoveNasolabial.png",
         BeautyLongNose, &BeautySettingInfo::LongNose, 50},
        {ui->SmileWidget, ui->m_pSmileSlider, ui->m_pSmileLineEdit, "iconSmallFace.png", BeautySmile,
         &BeautySettingInfo::Smile, 0},
    };
}

} // namespace

BeautifulTypeParamFrame::BeautifulTypeParamFrame(QWidget* parent)
    : BeautyLevelPage(parent), ui(std::make_unique<Ui::BeautifulTypeParamFrame>())
{
    // The form must exist before shapeRows reads its widget pointers.
    ui->setupUi(this);
    // setUpRows connects slot i to row i in both slot lists, so each list needs one entry per row.
    // The captions are translated only here.
    setUpRows(
        this,
        {shapeRows(ui.get()),
         ui->resetBtn,
         BeautyTableCodeFaceShape,
         {tr("BigEye"), tr("FaceThin"), tr("CheekV"), tr("CheekNarrow"), tr("EyeCircle"), tr("CheekBones"),
          tr("LowerJaw"), tr("ThinNose"), tr("mouth"), tr("LongNose"), tr("Smile")},
         ui->m_pScrollArea,
         kShapeScrollBarStyle},
        {&BeautifulTypeParamFrame::onBigEyeSliderChanged, &BeautifulTypeParamFrame::onCheekThinSliderChanged,
         &BeautifulTypeParamFrame::onCheekVSliderChanged,
         &BeautifulTypeParamFrame::onCheekNarrowSliderChanged,
         &BeautifulTypeParamFrame::onEyeCircleSliderChanged,
         &BeautifulTypeParamFrame::onCheekBonesSliderChanged,
         &BeautifulTypeParamFrame::onLowerJawSliderChanged, &BeautifulTypeParamFrame::onNoseSliderChanged,
         &BeautifulTypeParamFrame::onMouthSliderChanged, &BeautifulTypeParamFrame::onLongNoseSliderChanged,
         &BeautifulTypeParamFrame::onSmileSliderChanged},
        {&BeautifulTypeParamFrame::onBigEyeLineEditChange,
         &BeautifulTypeParamFrame::onCheekThinLineEditChange,
         &BeautifulTypeParamFrame::onCheekVLineEditChange,
         &BeautifulTypeParamFrame::onCheekNarrowLineEditChange,
         &BeautifulTypeParamFrame::onEyeCircleLineEditChange,
         &BeautifulTypeParamFrame::onCheekBonesEditChange, &BeautifulTypeParamFrame::onLowerJawLineEditChange,
         &BeautifulTypeParamFrame::onNoseLineEditChange, &BeautifulTypeParamFrame::onMouthLineEditChange,
         &BeautifulTypeParamFrame::onLongNoseLineEditChange, &BeautifulTypeParamFrame::onSmileLineEditChange},
        &BeautifulTypeParamFrame::onResetBtnClicked, firstStartShapeRow());
}

// Defaulted here, where Ui::BeautifulTypeParamFrame is a complete type, so the unique_ptr can
// delete it.
BeautifulTypeParamFrame::~BeautifulTypeParamFrame() = default;

void BeautifulTypeParamFrame::setBeautyEnabled(bool bEnable)
{
    // With no camera in window 1, switching on leaves the controls as they are and loads nothing.
    beautypage::followBeautySwitch(
        bEnable, [this](bool enable) { onEnableWidget(enable); }, [this] { loadParam(); });
}

void BeautifulTypeParamFrame::loadParam()
{
    // Shows the record with signals blocked, so nothing is sent to the engine or stored; a stored
    // 37.5 puts the slider at 37 and the field at 37.5.
    rows().load();
}

void BeautifulTypeParamFrame::retranslate()
{
    ui->retranslateUi(this);
}

// With no window-1 camera the change is dropped and the field is not updated. Otherwise the field
// follows the slider first, and the record and store change only if the engine accepts the level.
void BeautifulTypeParamFrame::onBigEyeSliderChanged(int iValue)
{
    rows().onSliderChanged(RowBigEye, iValue);
}

void BeautifulTypeParamFrame::onCheekThinSliderChanged(int iValue)
{
    rows().onSliderChanged(RowCheekThin, iValue);
}

void BeautifulTypeParamFrame::onCheekVSliderChanged(int iValue)
{
    rows().onSliderChanged(RowCheekV, iValue);
}

void BeautifulTypeParamFrame::onCheekNarrowSliderChanged(int iValue)
{
    rows().onSliderChanged(RowCheekNarrow, iValue);
}

void BeautifulTypeParamFrame::onEyeCircleSliderChanged(int iValue)
{
    rows().onSliderChanged(RowEyeCircle, iValue);
}

void BeautifulTypeParamFrame::onCheekBonesSliderChanged(int iValue)
{
    rows().onSliderChanged(RowCheekBones, iValue);
}

void BeautifulTypeParamFrame::onLowerJawSliderChanged(int iValue)
{
    rows().onSliderChanged(RowLowerJaw, iValue);
}

void BeautifulTypeParamFrame::onNoseSliderChanged(int iValue)
{
    rows().onSliderChanged(RowNose, iValue);
}

void BeautifulTypeParamFrame::onMouthSliderChanged(int iValue)
{
    rows().onSliderChanged(RowMouth, iValue);
}

void BeautifulTypeParamFrame::onLongNoseSliderChanged(int iValue)
{
    rows().onSliderChanged(RowLongNose, iValue);
}

void BeautifulTypeParamFrame::onSmileSliderChanged(int iValue)
{
    rows().onSliderChanged(RowSmile, iValue);
}

// toInt turns empty or non-numeric text into 0. The slider clamps to 0..100 and signals only on a
// real change, so the slider's own update of this field does not loop back.
void BeautifulTypeParamFrame::onBigEyeLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowBigEye, value);
}

void BeautifulTypeParamFrame::onCheekThinLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowCheekThin, value);
}

void BeautifulTypeParamFrame::onCheekVLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowCheekV, value);
}

void BeautifulTypeParamFrame::onCheekNarrowLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowCheekNarrow, value);
}

void BeautifulTypeParamFrame::onEyeCircleLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowEyeCircle, value);
}

void BeautifulTypeParamFrame::onCheekBonesEditChange(const QString& value)
{
    rows().onFieldChanged(RowCheekBones, value);
}

void BeautifulTypeParamFrame::onLowerJawLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowLowerJaw, value);
}

void BeautifulTypeParamFrame::onNoseLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowNose, value);
}

void BeautifulTypeParamFrame::onMouthLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowMouth, value);
}

void BeautifulTypeParamFrame::onLongNoseLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowLongNose, value);
}

void BeautifulTypeParamFrame::onSmileLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowSmile, value);
}

void BeautifulTypeParamFrame::onResetBtnClicked()
{
    // The engine defaults' result is unused. Sliders then move with signals live, so each moved
    // row also sends and stores its reset level before the whole record is reset and stored again.
    rows().reset(&FaceBeautyCall::setFaceShapeEffectsDefault);
}

void BeautifulTypeParamFrame::onEnableWidget(bool bEnable)
{
    // Only the sliders, fields and reset button change; the picture-and-caption widgets keep their
    // state.
    for (int i = 0; i < RowCount; ++i) {
        rows().setRowEnabled(i, bEnable);
    }
    ui->resetBtn->setEnabled(bEnable);
}

} // namespace camwise
