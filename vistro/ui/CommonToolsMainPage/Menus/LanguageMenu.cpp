#include "LanguageMenu.h"

#include "basalt/AppConfig.h"

namespace commontoolsfw {

LanguageMenu::LanguageMenu(QWidget* parent) : quillet::CCheckMenu(parent)
{
    setShadowIsShow(false);
    m_pEnglishAction = addCheckAction(QString());
    m_pChineseAction = addCheckAction(QString());
    m_pRussianAction = addCheckAction(QString());
    connect(m_pEnglishAction, &QAction::triggered, this, [this] { choose(basalt::LanguageEnglish); });
    connect(m_pChineseAction, &QAction::triggered, this,
            [this] { choose(basalt::LanguageSimplifiedChinese); });
    connect(m_pRussianAction, &QAction::triggered, this, [this] { choose(basalt::LanguageRussian); });
    checkCurrent();
    retranslate();
}

LanguageMenu::~LanguageMenu() = default;

void LanguageMenu::choose(int language)
{
    // Also for the language that is current already: the stored value is written again.
    (void)basalt::AppConfig::Instance()->changeLanguage(language); // a refusal shows in the marks below
    // The marks follow the language in effect, so a refused change leaves them on the old one.
    checkCurrent();
}

void LanguageMenu::checkCurrent()
{
    const int language = basalt::AppConfig::Instance()->getAppBaseInfo().iLanguage;
    m_pEnglishAction->setChecked(language == basalt::LanguageEnglish);
    m_pChineseAction->setChecked(language == basalt::LanguageSimplifiedChinese);
    m_pRussianAction->setChecked(language == basalt::LanguageRussian);
}

void LanguageMenu::retranslate()
{
    m_pEnglishAction->setText(tr("English"));
    m_pChineseAction->setText(tr("SimplifiedChinese"));
    m_pRussianAction->setText(tr("Russian"));
}

} // namespace commontoolsfw
