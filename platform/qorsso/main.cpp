// QorSSO: asks the desktop user to sign on and exits with 1 when they do, 0 otherwise. The host
// passes its interface language (0, 1 or 2) as the only argument; the stand-in speaks English
// whatever it is.
#include <QApplication>

#include "SignOnWindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qorsso::SignOnWindow window(qorsso::SignOnWindow::sessionAccount());
    return window.exec() == qorsso::SignOnWindow::SignedOn ? 1 : 0;
}
