#pragma once
// Skin menu: black-red and white-red, the current one checked. No window of the program shows it.
#include "basalt/ITranslationSupport.h"
#include "quillet/CMenu.h"

namespace commontoolsfw {

class SkinMenu : public quillet::CMenu, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit SkinMenu(QWidget* parent = nullptr);
    ~SkinMenu() override;

    void retranslate() override;

    QAction* blackRedAction() const { return m_pBlackRedAction; }
    QAction* whiteRedAction() const { return m_pWhiteRedAction; }

private:
    void choose(int skin);
    void checkCurrent();

    QAction* m_pBlackRedAction = nullptr;
    QAction* m_pWhiteRedAction = nullptr;
};

} // namespace commontoolsfw
