/*
 * Menus with the suite's look. CMenu turns the platform drop shadow on by default through the
 * NoDropShadowWindowHint flag, and CCheckMenu adds checkable actions with an initial state.
 */
#include "quillet/CMenu.h"

namespace quillet {

CMenu::CMenu(QWidget* parent) : QMenu(parent)
{
    setShadowIsShow(true);
}

CMenu::~CMenu() = default;

void CMenu::setShadowIsShow(bool show)
{
    m_bShadow = show;
    setWindowFlag(Qt::NoDropShadowWindowHint, !show);
}

CCheckMenu::CCheckMenu(QWidget* parent) : CMenu(parent) {}

CCheckMenu::~CCheckMenu() = default;

QAction* CCheckMenu::addCheckAction(const QString& text, bool checked)
{
    QAction* action = addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

} // namespace quillet
