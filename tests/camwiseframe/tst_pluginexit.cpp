// The end of a process that loaded the plug-in: the application object goes first, then the plug-in
// object is destroyed with no application left. Built twice: once with the window destroyed before
// the application (as the host's main page does), once with the window never embedded and so still
// alive when the application goes. Neither may crash, now or at the process's exit.
#include <QApplication>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include "BasaltTestSupport.h"
#include "PluginInterface.h"
#include "TestMain.h"

class tst_PluginExit : public QObject
{
    Q_OBJECT

private slots:
    void destroyedWithoutApplication()
    {
        QStandardPaths::setTestModeEnabled(true);
        basalttest::TemporaryStore store;
        int argc = 1;
        char name[] = "tst_pluginexit";
        char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        QPluginLoader loader(qEnvironmentVariable("VISTRO_BIN_DIR") + QStringLiteral("/libCamwise.so"));
        QObject* root = loader.instance();
        QVERIFY2(root, qPrintable(loader.errorString()));
        auto* plugin = dynamic_cast<AbstractBusinessPluginInterface*>(root);
        QVERIFY(plugin);
        QWidget* window = plugin->getWidget();
        QVERIFY(window);
        window->show();
        QCoreApplication::processEvents();
#ifndef PLUGIN_WINDOW_NOT_EMBEDDED
        delete window;
#endif
        delete app;
        QVERIFY(!QCoreApplication::instance());

        delete root;
    }
};

VISTRO_TEST_APPLESS_MAIN(tst_PluginExit)
#include "tst_pluginexit.moc"
