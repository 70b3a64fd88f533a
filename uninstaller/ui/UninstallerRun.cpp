#include "UninstallerRun.h"

#include <QApplication>

#include <memory>

#include "MainWindow.h"
#include "config/RegistryHelper.h"
#include "config/UninstallConfig.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/QuilletUtil.h"
#include "steps/InstallProcessMgr.h"
#include "steps/ProcessCheck.h"

namespace appinstaller {

void TranslateDialogTexts()
{
    // Quillet's order: confirm, cancel, close, then the titles of success, error, warning and
    // information.
    CModalTipDialog::setConstStrings({QObject::tr("ConfirmVRJ8P15E"), QObject::tr("UndoMerge"),
                                      QObject::tr("Close"), QObject::tr("Successful"),
                                      QObject::tr("ErrorAWHJRPNI"), QObject::tr("WarningI311LBFC"),
                                      QObject::tr("Information")});
}

int RunUninstaller(QApplication& app)
{
    TranslateDialogTexts();
    QString styleSheet;
    // The style sheet is filled in either way; without the resource file the window lacks its pictures.
    (void)InitResource(QCoreApplication::applicationDirPath() + QStringLiteral("/rcc/guiresource.rcc"),
                       styleSheet, false);
    app.setStyleSheet(styleSheet);

    auto window = std::make_unique<MainWindow>();

    if (IsProcessRunning(UninstallConfig::instance()->getProgramName())) {
        CModalTipDialog::ShowMessageWarn(QObject::tr("TheClientIsRunningPrnptTrdtT"),
                                         ModalTipDialogSize::ModalTipSizeSmall);
        return -1;
    }
    if (!RegistryHelper::instance()->isInstalled()) {
        CModalTipDialog::ShowMessageWarn(QObject::tr("ThisSoftwareIsNotCurmXqDCfI"),
                                         ModalTipDialogSize::ModalTipSizeSmall);
        return -1;
    }
    {
        CModalTipDialog confirm(nullptr);
        confirm.setDialogModel(ModalTipDialogModel::ModalTipQuestion);
        confirm.setContentText(QObject::tr("DetermineTheUninstalfYANYiIa"));
        confirm.setDialogSize(ModalTipDialogSize::ModalTipSizeNormal);
        if (!confirm.exec()) {
            return -1;
        }
    }
    window->show();
    window->onUninstall();
    const int result = app.exec();
    window.reset(); // waits for the worker: no step is left half-run
    return InstallProcessMgr::instance()->succeeded() ? result : kExitUninstallFailed;
}

} // namespace appinstaller
