/*
 * Holds the logic shared by every beauty row: ranges and validators, the stored record, and the
 * path from a moved slider to the engine and the database. LevelRows keeps the rows, the record
 * and whether storing is allowed, and readStored sets the last two. A slider change updates its
 * field and sends the level to the window-1 camera's player port. Only when the engine accepts it
 * is the level written into the record and the whole record stored. load, clear and reset rewrite
 * the controls, the first two with signals blocked.
 */
#include "BeautyLevelRows.h"

#include <QAbstractButton>
#include <QIntValidator>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>

#include "PageShared.h"
#include "PublicFaceWidget.h"
#include "devices/UsbDev.h"
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "settings/TextSettingDb.h"

namespace camwise {
namespace beautypage {

const char* const kIconFolder = ":/FaceBeauty/images/FaceBeauty/";

namespace {
const int kMaxLevel = 100;
} // namespace

UsbDev* windowOneCamera()
{
    return CSingleton<UsbDevManage>::Instance()->getUsbDev(Window1);
}

int deviceKind(const UsbDev* dev)
{
    // No camera counts as kind 0.
    return dev ? dev->privateCap().iType23 : 0;
}

void followBeautySwitch(bool on, const std::function<void(bool)>& enableControls,
                        const std::function<void()>& loadStored)
{
    if (!on) {
        enableControls(false);
        return;
    }
    UsbDev* dev = windowOneCamera();
    if (!dev) {
        return;
    }
    enableControls(deviceKind(dev) != 1);
    loadStored();
}

// Every level is zeroed and both names are emptied; this is the record left when nothing usable
// was read.
BeautySettingInfo clearedRecord()
{
    BeautySettingInfo r;
    r.BeautyEnable = 0;
    r.FilterName.clear();
    r.FilterLevel = 0;
    for (double* v : {&r.Color,      &r.Red,         &r.SkinExtra1,  &r.SkinExtra2,  &r.Blur,
                      &r.SkinExtra3, &r.Sharpen,     &r.BrightEye,   &r.WhitenTooth, &r.RemovePouch,
                      &r.RemoveNaso, &r.ShapeExtra1, &r.ShapeExtra2, &r.EyeLarge,    &r.CheekThin,
                      &r.CheekV,     &r.CheekNarrow, &r.Nose,        &r.Mouth,       &r.LongNose,
                      &r.Smile,      &r.CheekBones,  &r.LowerJaw,    &r.EyeCircle,   &r.MakeupLevel}) {
        *v = 0;
    }
    r.MakeupName.clear();
    return r;
}

LevelRows::LevelRows(QVector<LevelRow> rows, QAbstractButton* resetBtn, int table)
    : m_rows(std::move(rows)), m_pResetBtn(resetBtn), m_iTable(table)
{
}

void LevelRows::setUp(const QStringList& captions, QObject* validatorOwner)
{
    // A caption list shorter than the rows gives the extra rows an empty caption; each validator
    // is parented to validatorOwner, which deletes it.
    for (int i = 0; i < m_rows.size(); ++i) {
        const LevelRow& row = m_rows[i];
        row.face->setLabelText(captions.value(i));
        row.face->setPicture(QPixmap(QLatin1String(kIconFolder) + QLatin1String(row.icon)));
        row.slider->setRange(0, kMaxLevel);
        row.field->setValidator(new QIntValidator(0, kMaxLevel, validatorOwner));
    }
}

// Returns whether later changes may be written: false only when the selection fails.
bool readStoredRow(int table, const BeautySettingInfo& firstStart, BeautySettingInfo& record)
{
    QVector<BeautySettingInfo> list;
    if (!database()->selectBeautySetting(list, table)) {
        record = clearedRecord();
        return false;
    }
    // On an empty table the first-start row is inserted, the record still starts cleared, and
    // storing is on.
    if (list.isEmpty()) {
        (void)database()->insertBeautySetting(firstStart, table,
                                              kTemplate); // logged by the database; the page keeps its values
        record = clearedRecord();
        return true;
    }
    // Only the first row of the table is used.
    record = list.first();
    return true;
}

void storeRow(bool storing, int table, const BeautySettingInfo& record)
{
    if (storing) {
        (void)database()->updateBeautySetting(record, table,
                                              kTemplate); // logged by the database; the page keeps its values
    }
}

void LevelRows::readStored(const BeautySettingInfo& firstStart)
{
    m_bStoring = readStoredRow(m_iTable, firstStart, m_record);
}

void LevelRows::store()
{
    storeRow(m_bStoring, m_iTable, m_record);
}

void LevelRows::onSliderChanged(int i, int value)
{
    UsbDev* dev = windowOneCamera();
    if (!dev || i < 0 || i >= m_rows.size()) {
        return;
    }
    const LevelRow& row = m_rows[i];
    row.field->setText(QString::number(value));
    // The field already shows the new value even if the engine refuses it; the record then keeps
    // the old one.
    if (!CSingleton<FaceBeautyCall>::Instance()->setBeautyEffect(row.code, value, dev->playerPort())) {
        return;
    }
    // Member pointer into the record; the int becomes a double.
    m_record.*row.value = value;
    store();
}

void LevelRows::onFieldChanged(int i, const QString& text)
{
    if (i >= 0 && i < m_rows.size()) {
        m_rows[i].slider->setValue(text.toInt());
    }
}

void LevelRows::load()
{
    blockAllSignals(true);
    for (const LevelRow& row : m_rows) {
        const double value = m_record.*row.value;
        // The cast truncates toward zero: 12.9 puts 12 on the slider and 12.9 in the field.
        row.slider->setValue(static_cast<int>(value));
        row.field->setText(QString::number(value, 'g', 6));
    }
    blockAllSignals(false);
}

void LevelRows::clear()
{
    // Blocked, so clearing sends nothing to the engine and stores nothing; the record keeps its
    // values.
    blockAllSignals(true);
    for (const LevelRow& row : m_rows) {
        row.slider->setValue(row.resetValue);
        row.slider->setEnabled(false);
        row.field->setText(QString::number(row.resetValue));
        row.field->setEnabled(false);
    }
    m_pResetBtn->setEnabled(false);
    blockAllSignals(false);
}

void LevelRows::reset(bool (FaceBeautyCall::*engineDefaults)(int port))
{
    UsbDev* dev = windowOneCamera();
    if (!dev) {
        return;
    }
    (CSingleton<FaceBeautyCall>::Instance()->*engineDefaults)(dev->playerPort());
    for (const LevelRow& row : m_rows) {
        // Signals live: each slider that moves runs its page slot, so it sends and stores that
        // level before the final store.
        row.slider->setValue(row.resetValue);
        row.field->setText(QString::number(row.resetValue));
    }
    for (const LevelRow& row : m_rows) {
        m_record.*row.value = row.resetValue;
    }
    store();
}

void LevelRows::setRowEnabled(int i, bool enabled)
{
    m_rows[i].slider->setEnabled(enabled);
    m_rows[i].field->setEnabled(enabled);
}

void LevelRows::blockAllSignals(bool block)
{
    for (const LevelRow& row : m_rows) {
        row.slider->blockSignals(block);
        row.field->blockSignals(block);
    }
    m_pResetBtn->blockSignals(block);
}

} // namespace beautypage
} // namespace camwise
