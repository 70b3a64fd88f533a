#pragma once
// The language submenu of the system menu: one checkable item per language, the current one
// checked. Choosing an item makes its language current through AppConfig.
#include "basalt/ITranslationSupport.h"
#include "quillet/CMenu.h"

namespace commontoolsfw {

class LanguageMenu : public quillet::CCheckMenu, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit LanguageMenu(QWidget* parent = nullptr);
    ~LanguageMenu() override;

    void retranslate() override;

    QAction* englishAction() const { return m_pEnglishAction; }
    QAction* chineseAction() const { return m_pChineseAction; }
    QAction* russianAction() const { return m_pRussianAction; }

private:
    void choose(int language);
    // Checks exactly the item of the current language.
    void checkCurrent();

    QAction* m_pEnglishAction = nullptr;
    QAction* m_pChineseAction = nullptr;
    QAction* m_pRussianAction = nullptr;
};

} // namespace commontoolsfw
