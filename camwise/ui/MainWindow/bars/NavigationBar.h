#pragma once
// The plug-in's left navigation column: seven items, one per parameter page, shown as preview, audio,
// picture, camera control, AI, text, maintenance. Exactly one item looks selected; each click
// announces the item's type, even for the item already selected (the central frame ignores that).
#include <memory>

#include <QWidget>
#include <vector>

#include "NaviUnitType.h"
#include "basalt/ITranslationSupport.h"

class QVBoxLayout;

namespace Ui {
class NavigationBar;
}

namespace camwise {

class NavigationUnit;

class NavigationBar : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    static const int kItemHeight = 64;

    explicit NavigationBar(QWidget* parent = nullptr);
    ~NavigationBar() override;

    // Top to bottom.
    const std::vector<NavigationUnit*>& items() const { return m_vecNaviUnits; }
    // The item of a type, null for type 8 and unknown types.
    NavigationUnit* item(NaviUnitType type) const;

    void retranslate() override;

signals:
    void signalNaviBarClicked(camwise::NaviUnitType naviType);

public slots:
    void onNaviBarClicked(camwise::NaviUnitType type);

private:
    std::unique_ptr<Ui::NavigationBar> m_pUi;
    QVBoxLayout* m_pItemsLayout = nullptr;
    std::vector<NavigationUnit*> m_vecNaviUnits;
    NavigationUnit* m_pUnits[8] = {}; // types 1 to 8; type 8 stays null
};

} // namespace camwise
