/*
 * Builds the system menu with a language submenu it parents, the file-path and client-version
 * items, and a licences item created only in the brand edition. Each item relays its trigger as a
 * signal, so the receiver does the actual work.
 */
#include "SystemMenu.h"

#include "LanguageMenu.h"
#include "basalt/AppConfig.h"

namespace commontoolsfw {

SystemMenu::SystemMenu(QWidget* parent) : quillet::CMenu(parent)
{
    setShadowIsShow(true);
    m_pLanguageMenu = new LanguageMenu(this);
    m_pLanguageAction = addMenu(m_pLanguageMenu);
    m_pFilePathAction = addAction(QString());
    connect(m_pFilePathAction, &QAction::triggered, this, &SystemMenu::signalShowFilePath);
    m_pClientVersionAction = addAction(QString());
    connect(m_pClientVersionAction, &QAction::triggered, this, &SystemMenu::signalShowClientVersion);
    if (basalt::AppConfig::Instance()->getAppType() == basalt::AppTypeBrand) {
        m_pLicensesAction = addAction(QString());
        connect(m_pLicensesAction, &QAction::triggered, this, &SystemMenu::signalOpenSoftwareLicenses);
    }
    retranslate();
}

SystemMenu::~SystemMenu() = default;

void SystemMenu::retranslate()
{
    // The null check is needed because the licences action exists only in the brand edition;
    // tooltips repeat the item text.
    const auto set = [](QAction* action, const QString& text) {
        if (action) {
            action->setText(text);
            action->setToolTip(text);
        }
    };
    set(m_pLanguageAction, tr("Language"));
    set(m_pFilePathAction, tr("FileStoragePath"));
    set(m_pClientVersionAction, tr("ClientVersion"));
    set(m_pLicensesAction, tr("SoftWareLicenses"));
}

} // namespace commontoolsfw
