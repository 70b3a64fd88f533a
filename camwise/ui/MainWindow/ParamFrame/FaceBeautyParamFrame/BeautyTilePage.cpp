/*
 * Holds the tile pages' common state: the tile list with its name-to-index map, the level slider
 * and box, the record, and whether storing is still allowed. setUpTiles must run before any other
 * call, since tile lookups, enabling and clearing all walk the tiles and the level controls it
 * sets.
 */
#include "BeautyTilePage.h"

#include "BeautyLevelRows.h"
#include "devices/UsbDev.h"

namespace camwise {

namespace {
// What the cleared page shows.
const int kClearedLevel = 50;
} // namespace

BeautyTilePage::BeautyTilePage(QWidget* parent, int table, bool blockWhileEnabling)
    : QWidget(parent), m_iTable(table), m_bBlockWhileEnabling(blockWhileEnabling)
{
}

BeautySelectBtn* BeautyTilePage::tile(int index) const
{
    // Numbers outside the list, negative ones included, give null instead of indexing past the
    // vector.
    return index >= 0 && index < tileCount() ? m_tiles[static_cast<size_t>(index)].button : nullptr;
}

void BeautyTilePage::setUpTiles(std::vector<Tile> tiles, QSlider* levelSlider, QLineEdit* levelField)
{
    m_tiles = std::move(tiles);
    m_pLevelSlider = levelSlider;
    m_pLevelField = levelField;
    m_nameIndex.clear();
    for (int i = 0; i < tileCount(); ++i) {
        // If two tiles shared a name, the later index would win.
        m_nameIndex[nameOf(i)] = i;
    }
    UsbDev* dev = beautypage::windowOneCamera();
    // Cleared before the tiles are dressed, so a page built without a preview starts disabled,
    // with the level at 50.
    if (!dev || !dev->isPreviewing()) {
        onClearUIAllParam();
    }
    for (int i = 0; i < tileCount(); ++i) {
        const Tile& t = m_tiles[static_cast<size_t>(i)];
        t.button->setCaption(t.caption);
        t.button->setImage(t.picture ? QLatin1String(beautypage::kIconFolder) + QLatin1String(t.picture)
                                     : QString());
        // Tile 0 starts highlighted, matching m_iSelected's starting value of 0.
        t.button->setSelected(i == 0);
        t.button->setBtnNum(i);
    }
}

void BeautyTilePage::readStored(const BeautySettingInfo& firstStart)
{
    // A failed read turns storing off for the rest of the page's life; store() then writes
    // nothing.
    m_bStoring = beautypage::readStoredRow(m_iTable, firstStart, m_stBeautyInfo);
}

void BeautyTilePage::store()
{
    beautypage::storeRow(m_bStoring, m_iTable, m_stBeautyInfo);
}

int BeautyTilePage::indexOf(const std::string& name) const
{
    const auto found = m_nameIndex.find(name);
    return found == m_nameIndex.end() ? -1 : found->second;
}

void BeautyTilePage::setBeautyEnabled(bool bEnable)
{
    beautypage::followBeautySwitch(
        bEnable, [this](bool enable) { onEnableWidget(enable); }, [this] { loadParam(); });
}

void BeautyTilePage::onLevelFieldChanged(const QString& strValue)
{
    // toInt gives 0 for text that is not a whole number, e.g. "abc" or "12.5".
    m_pLevelSlider->setValue(strValue.toInt());
}

void BeautyTilePage::onEnableWidget(bool bEnable)
{
    // Only pages built with blockWhileEnabling silence their tiles and level controls while the
    // enabled state changes.
    if (m_bBlockWhileEnabling) {
        blockAllSignals(true);
    }
    for (int i = 0; i < tileCount(); ++i) {
        tile(i)->setEnabled(bEnable);
    }
    m_pLevelSlider->setEnabled(bEnable);
    m_pLevelField->setEnabled(bEnable);
    if (m_bBlockWhileEnabling) {
        blockAllSignals(false);
    }
}

void BeautyTilePage::onClearUIAllParam()
{
    // Blocked so the cleared level never reaches the page's level slot; the record is not changed.
    blockAllSignals(true);
    for (int i = 0; i < tileCount(); ++i) {
        tile(i)->setEnabled(false);
    }
    m_pLevelSlider->setValue(kClearedLevel);
    m_pLevelField->setText(QString::number(kClearedLevel));
    m_pLevelSlider->setEnabled(false);
    m_pLevelField->setEnabled(false);
    blockAllSignals(false);
}

void BeautyTilePage::unselectAllBtns()
{
    for (int i = 0; i < tileCount(); ++i) {
        // Only the highlight style changes; m_iSelected is left as it is.
        tile(i)->setSelected(false);
    }
}

void BeautyTilePage::blockAllSignals(bool block)
{
    for (int i = 0; i < tileCount(); ++i) {
        tile(i)->blockSignals(block);
    }
    m_pLevelSlider->blockSignals(block);
    m_pLevelField->blockSignals(block);
}

} // namespace camwise
