// The end of a process that loaded the plug-in: the application object goes first, then the plug-in
// object is destroyed with no application left. Built twice: once with the window destroyed before
// the application (as the host's main page does), once with the window never embedded and so still
// alive when the application goes. Neither may crash, now or at the process's exit. Two windows show
// the simulated world's cameras when it ends, so the pages and tiles hold device records: the camera
// manager frees them when it goes at exit, after the window (the sanitizers check both orders: no
// record leaks, none is read after it was freed).
#include <QApplication>
#include <QComboBox>
#include <QPluginLoader>
#include <QPushButton>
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
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Each of two windows shows one of the cameras, picked in the preview page's list.
        auto* cameras = window->findChild<QComboBox*>(QStringLiteral("camCombox"));
        QVERIFY(cameras);
        QTRY_VERIFY(cameras->count() >= 3); // two cameras and "close"
        for (int tile = 1; tile <= 2; ++tile) {
            auto* source = window->findChild<QPushButton*>(QStringLiteral("source%1Btn").arg(tile));
            QVERIFY(source);
            QTest::mouseClick(source, Qt::LeftButton);
            cameras->setCurrentIndex(tile - 1);
        }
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
