#pragma once
// Menus with the suite's look. CCheckMenu is for menus of checkable items.
#include "quillet/QuilletExport.h"
#include <QMenu>

namespace quillet {

class QUILLET_API CMenu : public QMenu
{
    Q_OBJECT
public:
    explicit CMenu(QWidget* parent = nullptr);
    ~CMenu() override;

    // The window system's drop shadow under the menu (on by default).
    void setShadowIsShow(bool show);
    [[nodiscard]] bool shadowIsShow() const { return m_bShadow; }

private:
    bool m_bShadow = true;
};

class QUILLET_API CCheckMenu : public CMenu
{
    Q_OBJECT
public:
    explicit CCheckMenu(QWidget* parent = nullptr);
    ~CCheckMenu() override;

    // A checkable action; same as QMenu::addAction followed by setCheckable(true).
    QAction* addCheckAction(const QString& text, bool checked = false);
};

} // namespace quillet

using quillet::CCheckMenu;
using quillet::CMenu;
