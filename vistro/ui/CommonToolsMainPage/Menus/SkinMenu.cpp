/*
 * Builds two checkable skin actions and keeps their check marks in step with the skin AppConfig
 * reports. Choosing an item asks AppConfig for that skin and then rereads it, so only the item
 * matching the skin in effect stays checked, or none if it matches neither.
 */
#include "SkinMenu.h"

#include "basalt/AppConfig.h"

namespace commontoolsfw {

SkinMenu::SkinMenu(QWidget* parent) : quillet::CMenu(parent)
{
    setShadowIsShow(false);
    m_pBlackRedAction = addAction(QString());
    m_pBlackRedAction->setCheckable(true);
    m_pWhiteRedAction = addAction(QString());
    m_pWhiteRedAction->setCheckable(true);
    connect(m_pBlackRedAction, &QAction::triggered, this, [this] { choose(basalt::SkinBlackRed); });
    connect(m_pWhiteRedAction, &QAction::triggered, this, [this] { choose(basalt::SkinWhiteRed); });
    checkCurrent();
    retranslate();
}

SkinMenu::~SkinMenu() = default;

void SkinMenu::choose(int skin)
{
    (void)basalt::AppConfig::Instance()->changeSkin(skin); // a refusal shows in the marks below
    // A checkable QAction toggles its own mark when triggered; rereading here undoes that when the
    // change was refused.
    checkCurrent();
}

void SkinMenu::checkCurrent()
{
    const int skin = basalt::AppConfig::Instance()->getAppBaseInfo().iSkin;
    m_pBlackRedAction->setChecked(skin == basalt::SkinBlackRed);
    m_pWhiteRedAction->setChecked(skin == basalt::SkinWhiteRed);
}

void SkinMenu::retranslate()
{
    m_pBlackRedAction->setText(tr("BlackredSkin"));
    m_pWhiteRedAction->setText(tr("WhiteRedSkin"));
}

} // namespace commontoolsfw
