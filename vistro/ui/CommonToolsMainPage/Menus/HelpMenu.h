#pragma once
// Help menu: user manual, About, open-source licences. No window of the program shows it; what it
// cannot open it reports as a failure tip through signalBasaltRequst.
#include <QVariant>

#include "PluginInterface.h"
#include "basalt/ITranslationSupport.h"
#include "quillet/CMenu.h"

namespace commontoolsfw {

class HelpMenu : public quillet::CMenu, public basalt::ITranslationSupport
{
    Q_OBJECT
    Q_INTERFACES(basalt::ITranslationSupport)
public:
    explicit HelpMenu(QWidget* parent = nullptr);
    ~HelpMenu() override;

    void retranslate() override;

    QAction* userManualAction() const { return m_pUserManualAction; }
    QAction* aboutAction() const { return m_pAboutAction; }
    QAction* licenseAction() const { return m_pLicenseAction; }

signals:
    void signalShowAbout();
    void signalBasaltRequst(RequestType type, QVariant data);

public slots:
    // Opens "<manual name in the current language>.pdf" in the program folder.
    void onOpenUserManual();
    // Opens the "Open Source Software Licenses" folder of the program folder.
    void onOpenLicense();

private:
    void raiseFailure(const QString& text);

    QAction* m_pUserManualAction = nullptr;
    QAction* m_pAboutAction = nullptr;
    QAction* m_pLicenseAction = nullptr;
};

} // namespace commontoolsfw
