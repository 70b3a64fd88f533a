/*
 * Wires the skin page's eight effect rows into the shared row helper through BeautyLevelPage,
 * turning each Qt slot into a call with its row index. Slider moves, box edits and the reset go to
 * rows(), which sends them to window 1's camera and stores the accepted record in the skin table.
 * The first-start row given here is written only when that table is empty. The container's switch
 * runs onEnableWidget, which picks the usable rows by the camera's device kind, and then shows the
 * stored values.
 */
#include "BeautyParamFrame.h"

#include "PageShared.h"
#include "devices/UsbDev.h"
#include "ui_BeautyParamFrame.h"

namespace camwise {

using beautypage::LevelRow;

namespace {

// Written when BeautyTable holds no row at all.
BeautySettingInfo firstStartSkinRow()
{
    // First-start values differ from the rows' reset values: a first start stores 50 for
    // smoothing, while a reset moves it to 100.
    BeautySettingInfo r;
    r.Blur = 50;
    r.Color = 50;
    r.Red = 50;
    r.Sharpen = 50;
    r.BrightEye = 0;
    r.WhitenTooth = 50;
    r.RemovePouch = 50;
    r.RemoveNaso = 50;
    return r;
}

QVector<LevelRow> skinRows(Ui::BeautyParamFrame* ui)
{
    // The order must match the Row enum, since every slot passes its Row value as the index into
    // this list. Each entry ties the form's controls to an effect code and to the record field it
    // writes.
    return {
        {ui->BuffWidget, ui->m_pBuffSlider, ui->m_pBuffLineEdit, "iconBuff.png", BeautyBuff,
         &BeautySettingInfo::Blur, 100},
        {ui->WhiteWidget, ui->m_pWhiteSlider, ui->m_pWhiteLineEdit, "iconSkinWhite.png", BeautyWhiten,
         &BeautySettingInfo::Color, 20},
        {ui->RedWidget, ui->m_pRedSlider, ui->m_pRedLineEdit, "iconRed.png", BeautyRed,
         &BeautySettingInfo::Red, 50},
        {ui->SharpenWidget, ui->m_pSharpSlider, ui->m_pSharpLineEdit, "iconSharpen.png", BeautySharpen,
         &BeautySettingInfo::Sharpen, 20},
        {ui->EyeBrightWidget, ui->m_pEyebrightSlider, ui->m_pEyeBrightLineEdit, "iconEyeBrighten.png",
         BeautyEyeBrighten, &BeautySettingInfo::BrightEye, 100},
        {ui->ToothWhitenWidget, ui->m_pToothWhitenSlider, ui->m_pToothWhitenLineEdit, "iconToothWhiten.png",
         BeautyToothWhiten, &BeautySettingInfo::WhitenTooth, 100},
        {ui->RemovePouchWidget, ui->m_pRemovePouchSlider, ui->m_pRemovePouchLineEdit, "iconRemoveDark.png",
         BeautyRemovePouch, &BeautySettingInfo::RemovePouch, 0},
        {ui->RemoveNasolabialWidget, ui->m_pRemoveNasolabialSlider, ui->m_pRemoveNasolabialLineEdit,
         "iconRemoveNasolabial.png", BeautyRemoveNasolabial, &BeautySettingInfo::RemoveNaso, 0},
    };
}

} // namespace

BeautyParamFrame::BeautyParamFrame(QWidget* parent)
    : BeautyLevelPage(parent), ui(std::make_unique<Ui::BeautyParamFrame>())
{
    ui->setupUi(this);
    // Captions, slider slots and box slots are listed in the same order as skinRows, so position i
    // of each list belongs to row i.
    setUpRows(
        this,
        {skinRows(ui.get()),
         ui->resetBtn,
         BeautyTableCodeSkin,
         {tr("Buff"), tr("Whiten"), tr("Red"), tr("Sharpen"), tr("EyeBrighten"), tr("ToothWhiten"),
          tr("removePouch"), tr("removeNasolabial")},
         ui->m_pScrollArea,
         kScrollBarStyle},
        {&BeautyParamFrame::onBuffSliderChanged, &BeautyParamFrame::onFaceWhiteSliderChanged,
         &BeautyParamFrame::onRedSliderChanged, &BeautyParamFrame::onSharpSliderChanged,
         &BeautyParamFrame::onEyeBrightSliderChanged, &BeautyParamFrame::onToothWhitenSliderChanged,
         &BeautyParamFrame::onRemovePouchSliderChanged, &BeautyParamFrame::onRemoveNasolabialSliderChanged},
        {&BeautyParamFrame::onBuffLineEditChange, &BeautyParamFrame::onFaceWhiteLineEditChange,
         &BeautyParamFrame::onRedLineEditChange, &BeautyParamFrame::onSharpLineEditChange,
         &BeautyParamFrame::onEyeBrightLineEditChange, &BeautyParamFrame::onToothWhitenLineEditChange,
         &BeautyParamFrame::onRemovePouchEditChange, &BeautyParamFrame::onRemoveNasolabialLineEditChange},
        &BeautyParamFrame::onResetBtnClicked, firstStartSkinRow());
}

BeautyParamFrame::~BeautyParamFrame() = default;

void BeautyParamFrame::setBeautyEnabled(bool bEnable)
{
    // The controls are set first. The stored values are then shown whenever window 1 has a camera,
    // also when the switch goes off, so a disabled page still shows the record.
    onEnableWidget(bEnable);
    if (beautypage::windowOneCamera()) {
        loadParam();
    }
}

void BeautyParamFrame::loadParam()
{
    // Shows the record as held in memory; it does not check for a camera, while setBeautyEnabled
    // does.
    rows().load();
}

void BeautyParamFrame::retranslate()
{
    ui->retranslateUi(this);
}

void BeautyParamFrame::onBuffSliderChanged(int iValue)
{
    // Each slider slot only forwards its row; the engine call and the store happen in
    // LevelRows::onSliderChanged.
    rows().onSliderChanged(RowBuff, iValue);
}

void BeautyParamFrame::onFaceWhiteSliderChanged(int iValue)
{
    rows().onSliderChanged(RowWhite, iValue);
}

void BeautyParamFrame::onRedSliderChanged(int iValue)
{
    rows().onSliderChanged(RowRed, iValue);
}

void BeautyParamFrame::onSharpSliderChanged(int iValue)
{
    rows().onSliderChanged(RowSharp, iValue);
}

void BeautyParamFrame::onEyeBrightSliderChanged(int iValue)
{
    rows().onSliderChanged(RowEyeBright, iValue);
}

void BeautyParamFrame::onToothWhitenSliderChanged(int iValue)
{
    rows().onSliderChanged(RowToothWhiten, iValue);
}

void BeautyParamFrame::onRemovePouchSliderChanged(int iValue)
{
    rows().onSliderChanged(RowRemovePouch, iValue);
}

void BeautyParamFrame::onRemoveNasolabialSliderChanged(int iValue)
{
    rows().onSliderChanged(RowRemoveNasolabial, iValue);
}

void BeautyParamFrame::onBuffLineEditChange(const QString& value)
{
    // Each box slot moves its row's slider, which then runs the matching slider slot when the
    // value actually changes.
    rows().onFieldChanged(RowBuff, value);
}

void BeautyParamFrame::onFaceWhiteLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowWhite, value);
}

void BeautyParamFrame::onRedLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowRed, value);
}

void BeautyParamFrame::onSharpLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowSharp, value);
}

void BeautyParamFrame::onEyeBrightLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowEyeBright, value);
}

void BeautyParamFrame::onToothWhitenLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowToothWhiten, value);
}

void BeautyParamFrame::onRemovePouchEditChange(const QString& value)
{
    rows().onFieldChanged(RowRemovePouch, value);
}

void BeautyParamFrame::onRemoveNasolabialLineEditChange(const QString& value)
{
    rows().onFieldChanged(RowRemoveNasolabial, value);
}

void BeautyParamFrame::onResetBtnClicked()
{
    // The engine's skin defaults are requested first. Every row's reset value is then moved in
    // with signals on, so each is sent and stored like a user's move, e.g. smoothing to 100 and
    // whitening to 20.
    rows().reset(&FaceBeautyCall::setFaceBeautyEffectsDefault);
}

void BeautyParamFrame::onEnableWidget(bool bEnable)
{
    UsbDev* dev = beautypage::windowOneCamera();
    if (!dev) {
        // Without a camera the page is cleared whatever the flag says, and nothing below runs.
        onClearUIAllParam();
        return;
    }
    const int kind = beautypage::deviceKind(dev);
    // Once a camera is present, the reset button follows the flag for every device kind.
    ui->resetBtn->setEnabled(bEnable);
    if (kind == 1) {
        // This kind offers smoothing and whitening only.
        for (int i = 0; i < RowCount; ++i) {
            // Only rows 0 and 1, smoothing and whitening, can be enabled here; with the switch on,
            // RowRed (2) still gets false because 2 > RowWhite.
            rows().setRowEnabled(i, i <= RowWhite && bEnable);
        }
    } else if (kind == 2) {
        // Kind 2 gets every row. Any other kind leaves the rows as they were and changes only the
        // reset button.
        for (int i = 0; i < RowCount; ++i) {
            rows().setRowEnabled(i, bEnable);
        }
    }
}

} // namespace camwise
