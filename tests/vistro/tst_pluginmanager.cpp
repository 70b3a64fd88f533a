/*
 * Tests the plug-in manager singleton against fixture libraries built beside the test program. On
 * each load, the library's root object is cross-cast to the plug-in interface and handed the host
 * callback, with the manager as its context. The shared records are checked for their defaults and
 * for round trips through QVariant meta types. Tab changes must reach only the plug-in named in
 * the record. A plug-in's request must travel through hostRequestCallBack to signalBasaltRequst
 * and bring back the slot's answer. The singleton keeps its state across test functions, so tests
 * reload the same names, and initTestCase must first point the loader at the fixture directory.
 */
#include <QTest>
#include <QThread>
#include <QWidget>

#include <thread>

#include "PluginManager.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "quillet/QuilletTestControl.h"

namespace {

// Shared by recordMessage and MessageRecorder. They are globals because a Qt message handler is a
// plain function with no context argument.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Tags each message "debug" or "other" before its text, then forwards it to the handler that was
// installed before, so normal output continues while recording.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << QStringLiteral("%1 %2").arg(type == QtDebugMsg ? "debug" : "other", text);
    g_previousHandler(type, context, text);
}

// Records every Qt message while it lives.
struct MessageRecorder
{
    // Clears the list at construction, so each recorder's scope sees only its own messages. The
    // destructor puts the previous handler back.
    MessageRecorder()
    {
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(recordMessage);
    }
    ~MessageRecorder() { qInstallMessageHandler(g_previousHandler); }
};

// Stands in for the main page: records every request and answers with a set value.
class RequestSink : public QObject
{
    Q_OBJECT
public:
    // Returned from every request; each test sets it before connecting the slot.
    int answer = 0;
    int calls = 0;
    // -100 stands for "no request seen yet", since real types start at 0.
    int lastType = -100;
    QVariant lastData;

public slots:
    // A slot with a return value: with only this slot connected, its result is what the manager's
    // signal yields, as requestReachesHost checks.
    int onCommonRequest(RequestType type, QVariant data)
    {
        ++calls;
        lastType = type;
        lastData = data;
        return answer;
    }
};

PluginManager* manager()
{
    return PluginManager::Instance();
}

// Cross-casts the stored interface to the business interface; null when the name is not loaded or
// the plug-in is not of that kind.
AbstractBusinessPluginInterface* business(const QString& name)
{
    return dynamic_cast<AbstractBusinessPluginInterface*>(manager()->plugin(name));
}

// Tests call this only after loading the same name, so it returns the instance the manager already
// holds and the error text is ignored.
QObject* rootObject(const QString& name)
{
    // The loader hands back the instance already created for the library.
    QString error;
    return loadPluginLibrary(error, name);
}

// Compares all six TabsInfo fields one by one, so a round trip that drops any field is caught.
bool sameTab(const TabsInfo& a, const TabsInfo& b)
{
    return a.iId == b.iId && a.iParam1 == b.iParam1 && a.iParam2 == b.iParam2 && a.strIcon == b.strIcon &&
           a.strText == b.strText && a.strPluginName == b.strPluginName;
}

// iParam1 7 and iParam2 8 differ from the defaults of -1 and 20, so a copy that fell back to
// defaults would not match.
TabsInfo tab(int id, const QString& pluginName)
{
    TabsInfo info;
    info.iId = id;
    info.iParam1 = 7;
    info.iParam2 = 8;
    info.strIcon = QStringLiteral(":/images/tab.svg");
    info.strText = QStringLiteral("Preview");
    info.strPluginName = pluginName;
    return info;
}

} // namespace

class TestPluginManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fixture plug-ins are built beside this program.
        quillet::SetTargetPathForTest(QCoreApplication::applicationDirPath());
        QVERIFY(manager());
        // The manager lives on the test thread; the otherThread case in unansweredRequest relies
        // on the request coming from a different one.
        QCOMPARE(manager()->thread(), QThread::currentThread());
    }

    // Drops the loader's path override after the last test.
    void cleanupTestCase() { quillet::SetTargetPathForTest(QString()); }

    // Pins the default field values and the enum numbering. Types travel as plain ints here (for
    // example int(RequestShowTip) in row data), so RequestTreeItems must stay 4 and both enums
    // must be int-sized.
    void recordDefaults()
    {
        const TabsInfo t;
        QCOMPARE(t.iId, -1);
        QCOMPARE(t.iParam1, -1);
        QCOMPARE(t.iParam2, 20);
        QVERIFY(t.strIcon.isEmpty() && t.strText.isEmpty() && t.strPluginName.isEmpty());

        const TabsInfoTree tree;
        QCOMPARE(tree.iId, -1);
        QCOMPARE(tree.iParam1, -1);
        QCOMPARE(tree.iParam2, 20);
        QVERIFY(tree.strIcon.isEmpty() && tree.strText.isEmpty() && tree.strPluginName.isEmpty());
        QVERIFY(tree.vecChildren.isEmpty());

        const CommonTipInfo tip;
        QCOMPARE(tip.iTipType, 0);
        QCOMPARE(tip.iState, 0);
        QCOMPARE(tip.bCloseEnable, true);
        QCOMPARE(tip.bAutoDisappear, true);
        QCOMPARE(tip.iCode, 0);
        QCOMPARE(tip.iSubCode, 0);
        QCOMPARE(tip.iDirection, 0);
        QVERIFY(tip.strTitle.isEmpty() && tip.strText.isEmpty());
        QVERIFY(!tip.pWidget && !tip.pContentWidget);

        const CommonLogInfo log;
        QCOMPARE(log.iLevel, 0);
        QVERIFY(log.strText.isEmpty());

        QCOMPARE(int(RequestShowTip), 0);
        QCOMPARE(int(RequestTreeItems), 4);
        QCOMPARE(int(NavigationTopTabs), 1);
        QCOMPARE(int(NavigationLeftTree), 2);
        QCOMPARE(sizeof(RequestType), sizeof(int));
        QCOMPARE(sizeof(NavigationType), sizeof(int));
    }

    // Each record and vector type must be registered under exactly its C++ spelling, checked both
    // ways: id to name and name to id.
    void metaTypeNames_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("log") << qMetaTypeId<CommonLogInfo>() << QByteArray("CommonLogInfo");
        QTest::newRow("tip") << qMetaTypeId<CommonTipInfo>() << QByteArray("CommonTipInfo");
        QTest::newRow("tab") << qMetaTypeId<TabsInfo>() << QByteArray("TabsInfo");
        QTest::newRow("tree node") << qMetaTypeId<TabsInfoTree>() << QByteArray("TabsInfoTree");
        QTest::newRow("tabs") << qMetaTypeId<QVector<TabsInfo>>() << QByteArray("QVector<TabsInfo>");
        QTest::newRow("tree") << qMetaTypeId<QVector<TabsInfoTree>>() << QByteArray("QVector<TabsInfoTree>");
        QTest::newRow("navigation") << qMetaTypeId<NavigationType>() << QByteArray("NavigationType");
    }

    void metaTypeNames()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, name);
        QCOMPARE(QByteArray(QMetaType::typeName(id)), name);
        QCOMPARE(QMetaType::type(name.constData()), id);
    }

    void payloadsTravelInVariants()
    {
        // NavigationType must be registered as an enumeration, not just as an opaque type.
        QVERIFY(QMetaType::typeFlags(qMetaTypeId<NavigationType>()) & QMetaType::IsEnumeration);

        TabsInfoTree node;
        node.iId = 3;
        node.strText = QStringLiteral("Devices");
        node.vecChildren << tab(31, QStringLiteral("TstGoodPlugin"))
                         << tab(32, QStringLiteral("TstGoodPlugin"));
        // A one-node tree with two children is wrapped in a QVariant, and every field of the
        // second child must survive the round trip.
        const QVariant tree = QVariant::fromValue(QVector<TabsInfoTree>{node});
        QVERIFY(tree.canConvert<QVector<TabsInfoTree>>());
        const auto back = tree.value<QVector<TabsInfoTree>>();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].iId, 3);
        QCOMPARE(back[0].vecChildren.size(), 2);
        QVERIFY(sameTab(back[0].vecChildren[1], node.vecChildren[1]));

        // Both vectors are readable through Qt's sequential view.
        const QVariant tabs = QVariant::fromValue(QVector<TabsInfo>{tab(1, "a"), tab(2, "b")});
        QVERIFY(tabs.canConvert<QVariantList>());
        // The sequential view works only if the vector types were registered as containers; row 1
        // of the view unpacks to the tab with id 2.
        const QSequentialIterable it = tabs.value<QSequentialIterable>();
        QCOMPARE(it.size(), 2);
        QCOMPARE(it.at(1).value<TabsInfo>().iId, 2);
        QVERIFY(tree.canConvert<QVariantList>());

        // A payload of the wrong kind does not pass for a record.
        const QVariant text(QStringLiteral("tabs"));
        QVERIFY(!text.canConvert<QVector<TabsInfo>>());
        QVERIFY(!text.canConvert<QVector<TabsInfoTree>>());
        QVERIFY(!text.canConvert<CommonTipInfo>());
        QVERIFY(!text.canConvert<CommonLogInfo>());
        // Records of different kinds do not convert into one another, so a handler cannot mistake
        // a log record for a tip.
        QVERIFY(!QVariant::fromValue(CommonLogInfo()).canConvert<CommonTipInfo>());
    }

    void loadsBusinessPlugin()
    {
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstGoodPlugin")));
        Interface* iface = manager()->plugin(QStringLiteral("TstGoodPlugin"));
        QVERIFY(iface);
        QCOMPARE(iface->pluginName(), QStringLiteral("TstGoodPlugin"));

        // The stored pointer is the cross-cast of the loader's root object, not the object itself.
        QObject* root = rootObject(QStringLiteral("TstGoodPlugin"));
        QVERIFY(root);
        QCOMPARE(dynamic_cast<Interface*>(root), iface);
        QCOMPARE(dynamic_cast<QObject*>(iface), root);
        // The addresses differ, so the interface is a base subobject at an offset. The manager
        // must store the cast pointer, not reinterpret the root object's address.
        QVERIFY(static_cast<void*>(iface) != static_cast<void*>(root));

        // The host callback and its context were handed over once.
        QCOMPARE(root->property("callBackCount").toInt(), 1);
        QCOMPARE(root->property("callBackAddress").value<quintptr>(),
                 reinterpret_cast<quintptr>(&hostRequestCallBack));
        QCOMPARE(root->property("userData").value<quintptr>(), reinterpret_cast<quintptr>(manager()));

        QWidget* widget = manager()->pluginWidget(QStringLiteral("TstGoodPlugin"));
        QVERIFY(widget);
        // A second request returns the same widget, yet getWidgetCount reaches 2, so the manager
        // asks the plug-in each time.
        QCOMPARE(manager()->pluginWidget(QStringLiteral("TstGoodPlugin")), widget);
        QCOMPARE(root->property("getWidgetCount").toInt(), 2);

        // Loading the name again replaces the entry and hands the callback over again.
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstGoodPlugin")));
        // The same pointer comes back because the loader returns the already created instance, and
        // callBackCount 2 shows the callback was handed over again.
        QCOMPARE(manager()->plugin(QStringLiteral("TstGoodPlugin")), iface);
        QCOMPARE(root->property("callBackCount").toInt(), 2);
    }

    void failedLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("errorPart");
        // Two failure paths: a library that is not found, and one without plug-in metadata. The
        // errorPart substring is matched case-insensitively.
        QTest::newRow("library missing") << QStringLiteral("Camwise") << QStringLiteral("not found");
        QTest::newRow("not a plug-in")
            << QStringLiteral("TstNotAPlugin") << QStringLiteral("plugin meta data");
    }

    void failedLoad()
    {
        QFETCH(QString, name);
        QFETCH(QString, errorPart);

        QString error;
        // The loader is called directly first, to learn the exact error text the manager must then
        // report and keep.
        QVERIFY(!loadPluginLibrary(error, name));
        QVERIFY2(error.contains(errorPart, Qt::CaseInsensitive), qPrintable(error));

        bool loaded = true;
        keelson::LogCapture log;
        {
            // The recorder is scoped around the load alone, so the captured messages come only
            // from it.
            MessageRecorder recorder;
            loaded = manager()->loadPlugin(name);
        }
        QVERIFY(!loaded);
        // Exactly one debug message, made of the fixed prefix, the name and the loader's error
        // text.
        QCOMPARE(g_messages, QStringList{QStringLiteral("debug pq11 load plugin %1: %2").arg(name, error)});
        // The reason also reaches the program's log, where debug rules cannot drop it.
        QVERIFY2(log.contains(keelson::LogLevel::Error, error.toStdString()), log.dump().c_str());
        // The manager keeps the last load error per name, and it must equal the loader's text.
        QCOMPARE(manager()->loadError(name), error);

        QVERIFY(!manager()->plugin(name));
        QVERIFY(!manager()->pluginWidget(name));
    }

    void pluginWithoutWidgetOrInterface()
    {
        QVERIFY(!manager()->pluginWidget(QStringLiteral("NeverLoaded")));
        QVERIFY(!manager()->plugin(QStringLiteral("NeverLoaded")));

        // Root object is not the interface: it loads, but is stored as null and gets nothing.
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstNotInterfacePlugin")));
        QVERIFY(!manager()->plugin(QStringLiteral("TstNotInterfacePlugin")));
        QVERIFY(!manager()->pluginWidget(QStringLiteral("TstNotInterfacePlugin")));
        QObject* plain = rootObject(QStringLiteral("TstNotInterfacePlugin"));
        QVERIFY(plain);
        QVERIFY(!dynamic_cast<Interface*>(plain));
        // A tab change naming a loaded plug-in that is not the interface must be ignored without
        // failing.
        manager()->notifyTabChanged(tab(1, QStringLiteral("TstNotInterfacePlugin")));

        // A business plug-in that yields no widget: registered and called back, but no widget.
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstNoWidgetPlugin")));
        QVERIFY(business(QStringLiteral("TstNoWidgetPlugin")));
        QVERIFY(!manager()->pluginWidget(QStringLiteral("TstNoWidgetPlugin")));
        QObject* root = rootObject(QStringLiteral("TstNoWidgetPlugin"));
        // The plug-in is asked for a widget once, during the load, and returns none; the callback
        // was still handed over once.
        QCOMPARE(root->property("getWidgetCount").toInt(), 1);
        QCOMPARE(root->property("callBackCount").toInt(), 1);
    }

    void tabsReachNamedPlugin_data()
    {
        QTest::addColumn<QString>("pluginName");
        QTest::addColumn<int>("firstCalls");
        QTest::addColumn<int>("secondCalls");
        QTest::newRow("first plug-in") << QStringLiteral("TstGoodPlugin") << 1 << 0;
        QTest::newRow("second plug-in") << QStringLiteral("TstSecondPlugin") << 0 << 1;
        QTest::newRow("empty name") << QString() << 0 << 0;
        QTest::newRow("name not loaded") << QStringLiteral("Camwise") << 0 << 0;
        QTest::newRow("name differs in case") << QStringLiteral("tstgoodplugin") << 0 << 0;
        QTest::newRow("not the interface") << QStringLiteral("TstNotInterfacePlugin") << 0 << 0;
    }

    void tabsReachNamedPlugin()
    {
        QFETCH(QString, pluginName);
        QFETCH(int, firstCalls);
        QFETCH(int, secondCalls);

        // Each row reloads all three plug-ins; reloading a name is allowed and keeps the same
        // instances.
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstGoodPlugin")));
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstSecondPlugin")));
        QVERIFY(manager()->loadPlugin(QStringLiteral("TstNotInterfacePlugin")));
        QObject* first = rootObject(QStringLiteral("TstGoodPlugin"));
        QObject* second = rootObject(QStringLiteral("TstSecondPlugin"));
        QVERIFY(first && second && first != second);
        // Counts are compared as differences, since earlier rows and tests have already raised
        // them.
        const int firstBefore = first->property("tabChangedCount").toInt();
        const int secondBefore = second->property("tabChangedCount").toInt();

        const TabsInfo info = tab(42, pluginName);
        manager()->notifyTabChanged(info);

        QCOMPARE(first->property("tabChangedCount").toInt() - firstBefore, firstCalls);
        QCOMPARE(second->property("tabChangedCount").toInt() - secondBefore, secondCalls);
        // The single plug-in reached must have kept a record equal to the sent one in all six
        // fields.
        QObject* reached = firstCalls ? first : (secondCalls ? second : nullptr);
        if (reached) {
            QVERIFY(sameTab(reached->property("lastTab").value<TabsInfo>(), info));
        }
    }

    void requestReachesHost_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<int>("answer");

        CommonTipInfo question;
        question.iTipType = 5;
        question.strText = QStringLiteral("Delete the recording?");
        CommonLogInfo log;
        log.iLevel = 2;
        // Percent markers are chosen so that any formatting on the way would change the text.
        log.strText = QStringLiteral("100%s done %d");
        TabsInfoTree node;
        node.vecChildren << tab(5, QStringLiteral("TstGoodPlugin"));

        QTest::newRow("question tip") << int(RequestShowTip) << QVariant::fromValue(question) << 1;
        QTest::newRow("log with %s") << int(RequestPrintLog) << QVariant::fromValue(log) << -1;
        QTest::newRow("navigation") << int(RequestNavigationType) << QVariant::fromValue(NavigationLeftTree)
                                    << -1;
        QTest::newRow("top tabs") << int(RequestTopTabs)
                                  << QVariant::fromValue(QVector<TabsInfo>{tab(1, "TstGoodPlugin")}) << -1;
        QTest::newRow("tree items") << int(RequestTreeItems)
                                    << QVariant::fromValue(QVector<TabsInfoTree>{node}) << -1;
        QTest::newRow("unknown type") << 9 << QVariant(QStringLiteral("x")) << -1;
        QTest::newRow("payload of wrong type")
            << int(RequestTopTabs) << QVariant(QStringLiteral("tabs")) << -1;
    }

    // The plug-in's request goes through the host callback to the request signal unchanged, and the
    // answer of the connected slot comes back to the plug-in.
    void requestReachesHost()
    {
        QFETCH(int, type);
        QFETCH(QVariant, data);
        QFETCH(int, answer);

        QVERIFY(manager()->loadPlugin(QStringLiteral("TstGoodPlugin")));
        AbstractBusinessPluginInterface* plugin = business(QStringLiteral("TstGoodPlugin"));
        QVERIFY(plugin);

        RequestSink sink;
        sink.answer = answer;
        // Only this one slot is connected, so the emit's return value is its answer.
        QVERIFY(connect(manager(), &PluginManager::signalBasaltRequst, &sink, &RequestSink::onCommonRequest));

        QCOMPARE(plugin->onCommonRequest(RequestType(type), data), answer);
        QCOMPARE(sink.calls, 1);
        QCOMPARE(sink.lastType, type);
        // Equal type ids show the payload arrived without any conversion.
        QCOMPARE(sink.lastData.userType(), data.userType());
        if (data.userType() == qMetaTypeId<CommonLogInfo>()) {
            // The text stays literal all the way to the host.
            QCOMPARE(sink.lastData.value<CommonLogInfo>().strText, QStringLiteral("100%s done %d"));
            QCOMPARE(sink.lastData.value<CommonLogInfo>().iLevel, 2);
        } else if (data.userType() == qMetaTypeId<CommonTipInfo>()) {
            QCOMPARE(sink.lastData.value<CommonTipInfo>().iTipType, 5);
        } else if (data.userType() == qMetaTypeId<QVector<TabsInfoTree>>()) {
            QCOMPARE(sink.lastData.value<QVector<TabsInfoTree>>().at(0).vecChildren.at(0).iId, 5);
        } else if (data.userType() == QMetaType::QString) {
            // Unknown-type and wrong-type rows carry a string that must arrive equal to what was
            // sent.
            QCOMPARE(sink.lastData, data);
        }
    }

    void unansweredRequest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no slot connected") << QStringLiteral("noSlot");
        QTest::newRow("null context") << QStringLiteral("nullContext");
        QTest::newRow("context is not the manager") << QStringLiteral("foreignContext");
        QTest::newRow("raised on another thread") << QStringLiteral("otherThread");
    }

    // Each of these answers -1, reaches no slot and says nothing; the slot answers 0, so a -1 is not its
    // answer.
    void unansweredRequest()
    {
        QFETCH(QString, how);

        QVERIFY(manager()->loadPlugin(QStringLiteral("TstGoodPlugin")));
        AbstractBusinessPluginInterface* plugin = business(QStringLiteral("TstGoodPlugin"));
        QVERIFY(plugin);
        RequestSink sink;
        sink.answer = 0;
        if (how != QLatin1String("noSlot")) {
            QVERIFY(
                connect(manager(), &PluginManager::signalBasaltRequst, &sink, &RequestSink::onCommonRequest));
        }
        CommonTipInfo tip;
        tip.iTipType = 5;
        const QVariant data = QVariant::fromValue(tip);

        // 12345 is a sentinel that makes sure each branch really assigned the result.
        int result = 12345;
        MessageRecorder recorder;
        if (how == QLatin1String("noSlot")) {
            result = plugin->onCommonRequest(RequestShowTip, data);
        } else if (how == QLatin1String("nullContext")) {
            // Calling the callback directly with a null context, or an object other than the
            // manager, must be refused without emitting anything.
            result = hostRequestCallBack(RequestShowTip, data, nullptr);
        } else if (how == QLatin1String("foreignContext")) {
            QObject other;
            result = hostRequestCallBack(RequestShowTip, data, &other);
        } else {
            // From another thread the request is refused: it neither blocks waiting for the test
            // thread nor reaches the slot.
            std::thread worker([&] { result = plugin->onCommonRequest(RequestShowTip, data); });
            worker.join();
            // Nothing was queued either.
            QCoreApplication::processEvents();
        }
        QCOMPARE(result, -1);
        QCOMPARE(sink.calls, 0);
        // No case may log a message while refusing.
        QCOMPARE(g_messages, QStringList());
    }
};

VISTRO_TEST_MAIN(TestPluginManager)
#include "tst_pluginmanager.moc"
