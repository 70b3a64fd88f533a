#pragma once
// The boundary between the host (Vistro) and a business plug-in (Camwise). Both sides are built with
// the same compiler and Qt, so the classes cross the library boundary as plain objects with virtual
// tables. The host recognises a plug-in by dynamic_cast alone: no Q_DECLARE_INTERFACE, no IID check.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

class QWidget;

// Requests a plug-in raises to the host. Values outside the table are accepted and answered with -1.
// Not a registered meta-type: the host's request signal is found by the type name "RequestType".
enum RequestType : int
{
    RequestShowTip = 0,        // payload CommonTipInfo
    RequestPrintLog = 1,       // payload CommonLogInfo
    RequestNavigationType = 2, // payload NavigationType
    RequestTopTabs = 3,        // payload QVector<TabsInfo>
    RequestTreeItems = 4,      // payload QVector<TabsInfoTree>
};

// How the host shows the plug-in's entries; any other value hides both.
enum NavigationType : int
{
    NavigationTopTabs = 1,
    NavigationLeftTree = 2,
};

// Payload of RequestPrintLog.
struct CommonLogInfo
{
    // 1 operation, 2 information, 3 debug, 4 warning, 5 error; anything else writes nothing.
    qint32 iLevel = 0;
    // Logged literally: no format directives are interpreted.
    QString strText;
};

// Payload of RequestShowTip.
struct CommonTipInfo
{
    // 2 message bar, 3 notification, 4 modal tip, 5 modal question, 6 popover; others show nothing.
    qint32 iTipType = 0;
    qint32 iState = 0;
    bool bCloseEnable = true;
    bool bAutoDisappear = true;
    qint32 iCode = 0;
    qint32 iSubCode = 0;
    qint32 iDirection = 0;
    QString strTitle;
    QString strText;
    // Neither widget is owned by the record.
    QWidget* pWidget = nullptr;
    QWidget* pContentWidget = nullptr;
};

// One top tab or one navigation entry.
struct TabsInfo
{
    qint32 iId = -1;
    qint32 iParam1 = -1;
    qint32 iParam2 = 20;
    QString strIcon;
    QString strText;
    // Load name of the plug-in whose tabChanged is called when the entry is selected.
    QString strPluginName;
};

// One top-level node of the navigation tree: the fields of TabsInfo (same order and defaults), then
// the children.
struct TabsInfoTree : TabsInfo
{
    QVector<TabsInfo> vecChildren;
};

// The host's entry point for requests; userData is the context handed over with the callback.
using BasaltCallBack = int (*)(RequestType type, const QVariant& data, void* userData);

// Base of every plug-in. No data members; the virtual order below is part of the boundary.
class Interface
{
public:
    virtual ~Interface() = default;
    virtual QString displayName() const = 0;
    virtual QString pluginName() const = 0;
    virtual QString pluginType() const = 0;
    virtual QString pluginVersion() const = 0;
    virtual bool firstFlag() = 0;
    virtual bool secondFlag() = 0;
};

// A plug-in that shows a widget in the host. A concrete plug-in derives from QObject first and this
// class second, so the host reaches it from the loader's root object by a cross-cast.
class AbstractBusinessPluginInterface : public Interface
{
public:
    // The plug-in owns the widget until the host re-parents it into its main page.
    virtual QWidget* getWidget() = 0;
    // A tab or tree entry naming this plug-in was selected.
    virtual void tabChanged(const TabsInfo& info) = 0;
    // Kept for later requests; a second call replaces both values.
    virtual void SetBasaltCallBack(BasaltCallBack callback, void* userData) = 0;
    // Raises a request to the host: callback(type, data, userData).
    virtual int onCommonRequest(RequestType type, const QVariant& data) = 0;
};

// Registered on first use under these names; QVector<TabsInfo> and QVector<TabsInfoTree> come with
// Qt's container declarations (names "QVector<TabsInfo>", "QVector<TabsInfoTree>", sequential-iterable
// conversion included).
Q_DECLARE_METATYPE(CommonLogInfo)
Q_DECLARE_METATYPE(CommonTipInfo)
Q_DECLARE_METATYPE(TabsInfo)
Q_DECLARE_METATYPE(TabsInfoTree)
Q_DECLARE_METATYPE(NavigationType)
