#pragma once
// The system menu behind the title bar's menu button: language, file storage folder, client
// version and, in the brand edition only, the software licences. What an item opens is done by the
// title bar, which receives the signals.
#include <QVariant>

#include "PluginInterface.h"
#include "basalt/ITranslationSupport.h"
#include "quillet/CMenu.h"

namespace commontoolsfw {

class LanguageMenu;

class SystemMenu : public quillet::CMenu, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit SystemMenu(QWidget* parent = nullptr);
    ~SystemMenu() override;

    void retranslate() override;

    QAction* languageAction() const { return m_pLanguageAction; }
    QAction* filePathAction() const { return m_pFilePathAction; }
    QAction* clientVersionAction() const { return m_pClientVersionAction; }
    // Null in the neutral edition.
    QAction* licensesAction() const { return m_pLicensesAction; }
    LanguageMenu* languageMenu() const { return m_pLanguageMenu; }

signals:
    void signalShowAbout();
    void signalShowFilePath();
    void signalShowClientVersion();
    void signalOpenSoftwareLicenses();
    void signalBasaltRequst(RequestType type, QVariant data);

private:
    QAction* m_pLanguageAction = nullptr;
    QAction* m_pFilePathAction = nullptr;
    QAction* m_pClientVersionAction = nullptr;
    QAction* m_pLicensesAction = nullptr;
    LanguageMenu* m_pLanguageMenu = nullptr;
};

} // namespace commontoolsfw
