/*
 * Builds three actions whose texts come only from retranslate, so the constructor calls it once
 * after creating them. The About item only relays signalShowAbout. The manual and licence items
 * look under ProgramFolder(). When the target is missing or nothing opens it, they emit
 * signalBasaltRequst with RequestShowTip and a failure tip.
 */
#include "HelpMenu.h"

#include <QDir>
#include <QFileInfo>

#include "DesktopServices.h"
#include "FailureTip.h"

namespace commontoolsfw {

HelpMenu::HelpMenu(QWidget* parent) : quillet::CMenu(parent)
{
    setShadowIsShow(false);
    m_pUserManualAction = addAction(QString());
    m_pAboutAction = addAction(QString());
    m_pLicenseAction = addAction(QString());
    connect(m_pUserManualAction, &QAction::triggered, this, &HelpMenu::onOpenUserManual);
    connect(m_pAboutAction, &QAction::triggered, this, &HelpMenu::signalShowAbout);
    connect(m_pLicenseAction, &QAction::triggered, this, &HelpMenu::onOpenLicense);
    retranslate();
}

HelpMenu::~HelpMenu() = default;

void HelpMenu::retranslate()
{
    m_pUserManualAction->setText(tr("UserManual"));
    m_pAboutAction->setText(tr("About"));
    m_pLicenseAction->setText(tr("OpenSourceSoftwareLicenses"));
}

void HelpMenu::raiseFailure(const QString& text)
{
    emit signalBasaltRequst(RequestShowTip, FailureTip(text));
}

void HelpMenu::onOpenUserManual()
{
    // The base file name goes through tr(), so the language in effect decides which PDF is looked
    // for.
    const QString path =
        ProgramFolder() + QLatin1Char('/') + tr("TheUserManualaCFCBnJq") + QStringLiteral(".pdf");
    const QFileInfo manual(path);
    // A directory with the manual's name is reported the same way as a missing file.
    if (!manual.exists() || !manual.isFile() || manual.suffix() != QLatin1String("pdf")) {
        raiseFailure(tr("TheUsersManualWasNothTAveGaC"));
        return;
    }
    // A local-file URL keeps '#', '%' and spaces of the path as they are.
    // Where no program opens it, the user can still open it by other means from where it is.
    if (!OpenDesktopUrl(QUrl::fromLocalFile(path))) {
        raiseFailure(tr("ManualCannotBeOpened:%1").arg(QDir::toNativeSeparators(path)));
    }
}

void HelpMenu::onOpenLicense()
{
    const QString folder = ProgramFolder() + QStringLiteral("/Open Source Software Licenses");
    if (!QFileInfo(folder).isDir()) {
        raiseFailure(tr("OpeningTheOpenSourceZtrbPwwO"));
    } else if (!OpenDesktopUrl(QUrl::fromLocalFile(folder))) {
        raiseFailure(tr("LicencesCannotBeOpened:%1").arg(QDir::toNativeSeparators(folder)));
    }
}

} // namespace commontoolsfw
