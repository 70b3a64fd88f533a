/*
 * Builds the left navigation column. It creates one item for each page type from 1 to 7 and stores
 * it by type, then lays the items out in display order. When an item is clicked, the bar returns
 * every other item to its normal look and passes the click on. m_pUnits answers lookups by type,
 * and m_vecNaviUnits keeps the display order used for layout and iteration.
 */
#include "NavigationBar.h"

#include <QVBoxLayout>

#include "NavigationUnit.h"
#include "ui_NavigationBar.h"

namespace camwise {

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), m_pUi(new Ui::NavigationBar)
{
    m_pUi->setupUi(this);
    m_pItemsLayout = new QVBoxLayout(m_pUi->naviBar);
    m_pItemsLayout->setSpacing(0);
    m_pItemsLayout->setContentsMargins(0, 0, 0, 0);

    // Each item is stored at its type minus one, so for example NaviAI (7) lands at index 6. No
    // item is ever created for type 8.
    for (int type = NaviPreview; type <= NaviAI; ++type) {
        m_pUnits[type - 1] = new NavigationUnit(NaviUnitType(type), this);
    }
    // AI sits above the text and maintenance pages, which users open less often.
    const NaviUnitType order[] = {NaviPreview, NaviAudio,       NaviPicture, NaviCameraControl,
                                  NaviAI,      NaviTextOverlay, NaviMaintain};
    for (NaviUnitType type : order) {
        NavigationUnit* unit = m_pUnits[type - 1];
        m_vecNaviUnits.push_back(unit);
        unit->setFixedHeight(kItemHeight);
        m_pItemsLayout->addWidget(unit);
    }
    for (NavigationUnit* unit : m_vecNaviUnits) {
        connect(unit, &NavigationUnit::signalBtnClicked, this, &NavigationBar::onNaviBarClicked);
    }
}

NavigationBar::~NavigationBar() = default;

NavigationUnit* NavigationBar::item(NaviUnitType type) const
{
    // Type 8 passes the range check, but its slot was never filled, so it returns null just like
    // values outside the range.
    return type >= 1 && type <= 8 ? m_pUnits[type - 1] : nullptr;
}

void NavigationBar::onNaviBarClicked(NaviUnitType type)
{
    // The clicked item has already drawn itself as selected, so only the other items are reset,
    // which leaves exactly one selected. The signal is still emitted when the clicked type was
    // already selected.
    for (NavigationUnit* unit : m_vecNaviUnits) {
        if (unit->getNaviType() != type) {
            unit->setNormalState();
        }
    }
    emit signalNaviBarClicked(type);
}

void NavigationBar::retranslate()
{
    m_pUi->retranslateUi(this);
}

} // namespace camwise
