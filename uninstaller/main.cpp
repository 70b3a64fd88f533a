// The uninstaller: takes no options; see UninstallerRun.h for what it does and returns.
#include "ui/Application.h"
#include "ui/UninstallerRun.h"

int main(int argc, char* argv[])
{
    int code = 0;
    {
        appinstaller::Application app(argc, argv);
        code = appinstaller::RunUninstaller(app);
    } // the window went inside RunUninstaller, before the application
    return code;
}
