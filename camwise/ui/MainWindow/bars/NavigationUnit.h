#pragma once
// One item of the navigation column: an icon with a four-pixel marker beside it. A left click selects
// it and announces its type; the bar returns the other items to their normal look.
#include <memory>

#include <QWidget>

#include "NaviUnitType.h"
#include "basalt/ITranslationSupport.h"

namespace Ui {
class NavigationUnit;
}

namespace camwise {

class NavigationUnit : public QWidget, public basalt::ITranslationSupport
{
    Q_OBJECT
public:
    NavigationUnit(NaviUnitType type, QWidget* parent = nullptr);
    ~NavigationUnit() override;

    NaviUnitType getNaviType() const { return m_type; }
    void setNormalState();
    // Selects the item and announces it, as a click does.
    void setSelectedState();
    bool isSelected() const { return m_bSelected; }

    void retranslate() override;

signals:
    void signalBtnClicked(camwise::NaviUnitType naviType);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void initByType();
    void showLook(bool selected);

    std::unique_ptr<Ui::NavigationUnit> m_pUi;
    QString m_strNormalIcon;
    QString m_strSelectedIcon;
    QString m_strToolTip;
    NaviUnitType m_type;
    bool m_bSelected = false;
};

} // namespace camwise
