// QorSSO: asks the desktop user to sign on and exits with 1 when they do, 0 otherwise. The host
// passes its interface language (0, 1 or 2) as the only argument, and the window speaks it.
#include <QApplication>
#include <QDir>

#include "SignOnLanguage.h"
#include "SignOnWindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The program lives in <program folder>/QorSSO; the translations beside the host.
    qorsso::InstallLanguage(
        app, qorsso::LanguageFromArgument(QCoreApplication::arguments()),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../translations")));
    qorsso::SignOnWindow window(qorsso::SignOnWindow::sessionAccount());
    return window.exec() == qorsso::SignOnWindow::SignedOn ? 1 : 0;
}
