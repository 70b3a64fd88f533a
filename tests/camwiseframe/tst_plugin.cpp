// The built libCamwise.so loaded as the host loads it, through Qt's plug-in loader: its metadata, the
// cross-cast to the plug-in interface, the constant answers, the window it hands over, and requests
// through the host callback. The library carries its own copy of the plug-in's code, so the test looks
// at it only through Qt's meta-objects and the interface.
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <memory>

#include "BasaltTestSupport.h"
#include "PluginInterface.h"
#include "TestMain.h"

namespace {

struct Received
{
    int calls = 0;
    int type = -100;
    QVariant data;
    void* userData = nullptr;
};
Received g_first;
Received g_second;

int firstCallBack(RequestType type, const QVariant& data, void* userData)
{
    ++g_first.calls;
    g_first.type = type;
    g_first.data = data;
    g_first.userData = userData;
    return 11;
}

int secondCallBack(RequestType type, const QVariant& data, void* userData)
{
    ++g_second.calls;
    g_second.type = type;
    g_second.data = data;
    g_second.userData = userData;
    return 22;
}

QString pluginPath()
{
    return qEnvironmentVariable("VISTRO_BIN_DIR") + QStringLiteral("/libCamwise.so");
}

// Widgets of one class anywhere in the application (pages not yet shown have no parent).
int widgetsOfClass(const char* className)
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        count += qstrcmp(widget->metaObject()->className(), className) == 0 ? 1 : 0;
    }
    return count;
}

} // namespace

class tst_Plugin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<basalttest::TemporaryStore> m_store;
    QObject* m_root = nullptr;
    AbstractBusinessPluginInterface* m_plugin = nullptr;

    // Raises a request the way the plug-in's window would.
    int raise(RequestType type, const QVariant& data)
    {
        int answer = -100;
        if (!QMetaObject::invokeMethod(m_plugin->getWidget(), "signalCommonRequest", Qt::DirectConnection,
                                       Q_RETURN_ARG(int, answer), Q_ARG(RequestType, type),
                                       Q_ARG(QVariant, data))) {
            return -200;
        }
        return answer;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_store = std::make_unique<basalttest::TemporaryStore>();
    }

    void metadata()
    {
        QPluginLoader loader(pluginPath());
        const QJsonObject meta = loader.metaData();
        QCOMPARE(meta.value("IID").toString(), QStringLiteral("CommonTool.Camwise"));
        QCOMPARE(meta.value("className").toString(), QStringLiteral("Camwise"));
        // Qt marks the build type: false in the release build that ships, true in a debug build.
#ifdef QT_NO_DEBUG
        QCOMPARE(meta.value("debug").toBool(true), false);
#else
        QCOMPARE(meta.value("debug").toBool(false), true);
#endif
        QVERIFY(meta.value("MetaData").toObject().isEmpty());
    }

    void crossCast()
    {
        QPluginLoader loader(pluginPath());
        m_root = loader.instance();
        QVERIFY2(m_root, qPrintable(loader.errorString()));
        QCOMPARE(m_root->metaObject()->className(), "Camwise");
        auto* base = dynamic_cast<Interface*>(m_root);
        m_plugin = dynamic_cast<AbstractBusinessPluginInterface*>(m_root);
        QVERIFY(base);
        QVERIFY(m_plugin);
        QCOMPARE(dynamic_cast<Interface*>(m_plugin), base);
        QCOMPARE(m_root->qt_metacast("AbstractBusinessPluginInterface"), static_cast<void*>(m_plugin));
        QCOMPARE(m_root->qt_metacast("Camwise"), static_cast<void*>(m_root));
        QVERIFY(m_root->inherits("QObject"));
        // Another loader of the same library gets the same object; nothing new is built.
        const int frames = widgetsOfClass("camwise::WebCamMainFrame");
        QPluginLoader again(pluginPath());
        QCOMPARE(again.instance(), m_root);
        QCOMPARE(widgetsOfClass("camwise::WebCamMainFrame"), frames);
    }

    void answers_data()
    {
        if (!m_plugin) {
            QSKIP("the plug-in did not load");
        }
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name") << m_plugin->displayName() << QString();
        QTest::newRow("load name") << m_plugin->pluginName() << "camwise";
        QTest::newRow("type") << m_plugin->pluginType() << "USB";
        QTest::newRow("version") << m_plugin->pluginVersion() << "1.0.0.3";
        QTest::newRow("first flag") << QString::number(m_plugin->firstFlag()) << "1";
        QTest::newRow("second flag") << QString::number(m_plugin->secondFlag()) << "1";
    }

    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(answer, expected);
    }

    // The window: four preview tiles and the seven pages, the same widget on every call.
    void widget()
    {
        if (!m_plugin) {
            QSKIP("the plug-in did not load");
        }
        QWidget* widget = m_plugin->getWidget();
        QVERIFY(widget);
        QCOMPARE(m_plugin->getWidget(), widget);
        QCOMPARE(widget->metaObject()->className(), "camwise::WebCamMainFrame");
        QVERIFY(!widget->parentWidget());
        QVERIFY(widget->hasMouseTracking());
        int tiles = 0;
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            tiles += qstrcmp(child->metaObject()->className(), "camwise::CPreviewFrame") == 0 ? 1 : 0;
        }
        QCOMPARE(tiles, 4);
        for (const char* page :
             {"camwise::PreviewParamFrame", "camwise::AudioParamFrame", "camwise::PicParamFrame",
              "camwise::CamCtrlParamFrame", "camwise::CamMaintainFrame", "camwise::TextSettingParamFrame",
              "camwise::AIParamFrame"}) {
            QVERIFY2(widgetsOfClass(page) == 1, page);
        }
        // The plug-in does not build the beauty container.
        QCOMPARE(widgetsOfClass("camwise::FaceBeautyParamFrame"), 0);
    }

    void requests()
    {
        if (!m_plugin) {
            QSKIP("the plug-in did not load");
        }
        // Before the host hands over its callback.
        QCOMPARE(m_plugin->onCommonRequest(RequestShowTip, QVariant()), -1);
        QCOMPARE(raise(RequestShowTip, QVariant()), -1);

        int firstContext = 0;
        m_plugin->SetBasaltCallBack(&firstCallBack, &firstContext);
        CommonLogInfo log;
        log.iLevel = 2;
        log.strText = QStringLiteral("from the window");
        QCOMPARE(raise(RequestPrintLog, QVariant::fromValue(log)), 11);
        QCOMPARE(g_first.calls, 1);
        QCOMPARE(g_first.type, int(RequestPrintLog));
        QCOMPARE(g_first.data.value<CommonLogInfo>().strText, log.strText);
        QCOMPARE(g_first.userData, static_cast<void*>(&firstContext));

        // A second hand-over replaces callback and context.
        int secondContext = 0;
        m_plugin->SetBasaltCallBack(&secondCallBack, &secondContext);
        QCOMPARE(m_plugin->onCommonRequest(RequestTopTabs, QVariant(7)), 22);
        QCOMPARE(g_first.calls, 1);
        QCOMPARE(g_second.calls, 1);
        QCOMPARE(g_second.type, int(RequestTopTabs));
        QCOMPARE(g_second.data.toInt(), 7);
        QCOMPARE(g_second.userData, static_cast<void*>(&secondContext));
        m_plugin->SetBasaltCallBack(nullptr, nullptr);
    }

    void cleanupTestCase()
    {
        if (!m_plugin) {
            return;
        }
        // As the host's main page does when it closes; the plug-in object stays.
        delete m_plugin->getWidget();
        QVERIFY(!m_plugin->getWidget());
    }
};

VISTRO_TEST_MAIN(tst_Plugin)
#include "tst_plugin.moc"
