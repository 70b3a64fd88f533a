// Shows one page or dialog of the uninstaller as the program shows it, for screenshots:
//   shot_pages <confirm|notinstalled|running|cancel|progress|complete|failed> <en|zh> <edition 0|1> <program
//   folder>
// The program folder is the build's bin/ with translations/ and rcc/.
#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "config/UninstallConfig.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/QuilletTestControl.h"
#include "quillet/QuilletUtil.h"
#include "ui/Application.h"
#include "ui/InstallingPage.h"
#include "ui/MainWindow.h"
#include "ui/UnInstallCompletedPage.h"
#include "ui/UninstallerRun.h"

using namespace appinstaller;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Requires the program name plus exactly four arguments; any other count exits with status 2.
    if (args.size() != 5) {
        qWarning("usage: shot_pages page en|zh edition program-folder");
        return 2;
    }
    const QString page = args.at(1);
    const QString folder = args.at(4);
    // Any language argument other than "zh" gives English.
    QLocale::setDefault(args.at(2) == QLatin1String("zh") ? QLocale(QLocale::Chinese, QLocale::China)
                                                          : QLocale(QLocale::English));
    // The target path is set before the translators and dialog texts are loaded, so they are read
    // from the given folder.
    quillet::SetTargetPathForTest(folder);
    Application::installTranslators(app);
    TranslateDialogTexts();
    QString sheet;
    (void)InitResource(folder + QStringLiteral("/rcc/guiresource.rcc"), sheet,
                       false); // the sheet is filled either way
    app.setStyleSheet(sheet);

    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("AppConfig.xml")));
    config.open(QIODevice::WriteOnly);
    // A minimal config whose VersionType is the edition argument exactly as given.
    config.write(QStringLiteral(
                     "<Setup><VersionType>%1</VersionType><GUID>G</GUID><NeutralGUID>N</NeutralGUID></Setup>")
                     .arg(args.at(3))
                     .toUtf8());
    config.close();
    UninstallConfig::instance()->loadFile(config.fileName());

    // The dialog pages return their exec result as the exit code, and the main window is never
    // created for them.
    if (page == QLatin1String("confirm")) {
        CModalTipDialog confirm;
        confirm.setDialogModel(ModalTipDialogModel::ModalTipQuestion);
        confirm.setContentText(QObject::tr("DetermineTheUninstalfYANYiIa"));
        confirm.setDialogSize(ModalTipDialogSize::ModalTipSizeNormal);
        return confirm.exec();
    }
    if (page == QLatin1String("notinstalled") || page == QLatin1String("running")) {
        return CModalTipDialog::ShowMessageWarn(page == QLatin1String("running")
                                                    ? QObject::tr("TheClientIsRunningPrnptTrdtT")
                                                    : QObject::tr("ThisSoftwareIsNotCurmXqDCfI"),
                                                0);
    }
    MainWindow window;
    window.show();
    // The widgets are found by object name and type, and the results are not checked.
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("m_pInstallStackedWidget"));
    auto* progress = window.findChild<InstallingPage*>();
    auto* completed = window.findChild<UnInstallCompletedPage*>();
    if (page == QLatin1String("progress") || page == QLatin1String("cancel")) {
        const bool branded = args.at(3) == QLatin1String("0");
        // A zero timer runs after the event loop starts, so the progress page is already shown
        // when these updates reach it. Edition "0" counts as branded.
        QTimer::singleShot(0, progress, [progress, page, branded] {
            progress->onProcessInfo(60, QString(), true);
            if (branded) { // the neutral edition's header does not move
                progress->onPixChanged();
                progress->onPixChanged();
            }
            if (page == QLatin1String("cancel")) {
                progress->onCancelInstall();
            }
        });
    } else if (page == QLatin1String("failed")) {
        completed->showFailure(QObject::tr("UninstallIncompleteRunAgain"));
        stack->setCurrentWidget(completed);
    } else {
        stack->setCurrentWidget(completed);
    }
    return app.exec();
}
