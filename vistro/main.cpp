// Vistro's start-up and shut-down: crash reports and logging, the application object with its screen
// and database checks, the user type, the sign-in gate, the camera plug-in and the main page. Every
// refusal on the way ends the program with -1 after tearing down what exists, in the same order as a
// normal exit: main page, application object, logger.
#include <QString>
#include <cstdio>
#include <memory>

#include "Application.h"
#include "CommonToolsMainPage.h"
#include "PluginManager.h"
#include "Startup.h"
#include "basalt/UserManager.h"
#include "keelson/DumpUtil.h"
#include "keelson/Log.h"
#include "keelson/ProcessThreads.h"

namespace {
const char* const kLogProperties = "./LogPath/tool.log4cxx.properties";
const char* const kPluginName = "Camwise";

int runUntilExit(commontoolsfw::Application& app, std::unique_ptr<commontoolsfw::CommonToolsMainPage>& page)
{
    using namespace commontoolsfw;
    if (!app.init()) {
        return -1;
    }
    basalt::UserManager::Instance()->setSoftwareUserType(readUserType());
    if (!passSignInGate()) {
        return -1;
    }

    PluginManager* plugins = PluginManager::Instance();
    (void)plugins->loadPlugin(kPluginName); // a failure shows as no widget below, with its reason
    QWidget* widget = plugins->pluginWidget(kPluginName);
    if (!widget) {
        const QString reason = plugins->loadError(kPluginName);
        KLOG_ERROR("The plug-in %s gave no widget; Vistro ends", kPluginName);
        // Straight to the terminal: Qt's own output may be filtered or sent to the journal.
        std::fprintf(stderr, "Vistro ends: the camera plug-in %s could not be used. %s\n", kPluginName,
                     reason.toLocal8Bit().constData());
        return -1;
    }

    page = std::make_unique<CommonToolsMainPage>(nullptr);
    page->setPluginWidget(widget);
    applyInitialGeometry(page.get());
    ensureDefaultStoragePath();

    page->show();
    (void)CLog::Instance()->InitLog(kLogProperties); // a missing file is said on stderr
    return app.exec();
}
} // namespace

int main(int argc, char* argv[])
{
    DumpUtil::RunCrashHandler();
    DumpUtil::SetDumpParam(true);
    (void)CLog::Instance()->InitLog(kLogProperties); // a missing file is said on stderr
    KLOG_INFO("aaaaaaaaaabbbbbbbb");

    int code = -1;
    {
        auto app = std::make_unique<commontoolsfw::Application>(argc, argv, QString("{}"));
        std::unique_ptr<commontoolsfw::CommonToolsMainPage> page;
        code = runUntilExit(*app, page);
        // The page first: it stores its window state and takes the plug-in's widget with it.
        page.reset();
        app.reset();
    }
    // The plug-in object and its library stay loaded until the process ends, but no thread of theirs
    // outlives main: the exit's leak check and static destructors would race it.
    keelson::StopProcessThreads();
    // A thread left here (a stopper not run) fails a clean exit: the end-to-end tests see it.
    code = keelson::ExitCodeWithThreadsEnded("Vistro", code);
    CLog::Instance()->UninitLog();
    return code;
}
