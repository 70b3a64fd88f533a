/*
 * Builds the plug-in window once, at construction, and forwards each request that window emits to
 * the callback the host hands over, together with the host's userData.
 */
#include "Camwise.h"

#include "WebCamMainFrame.h"

Camwise::Camwise(QObject* parent) : QObject(parent)
{
    m_pMainFrame = new camwise::WebCamMainFrame();
    // Mouse tracking lets the frame receive move events with no button held.
    m_pMainFrame->setMouseTracking(true);
    connect(m_pMainFrame.data(), &camwise::WebCamMainFrame::signalCommonRequest, this,
            &Camwise::onCommonRequest);
}

Camwise::~Camwise() = default;

QString Camwise::displayName() const
{
    return QString();
}

QString Camwise::pluginName() const
{
    return QStringLiteral("camwise");
}

QString Camwise::pluginType() const
{
    return QStringLiteral("USB");
}

QString Camwise::pluginVersion() const
{
    return QStringLiteral("1.0.0.3");
}

bool Camwise::firstFlag()
{
    return true;
}

bool Camwise::secondFlag()
{
    return true;
}

QWidget* Camwise::getWidget()
{
    return m_pMainFrame.data();
}

void Camwise::tabChanged(const TabsInfo&) {}

void Camwise::SetBasaltCallBack(BasaltCallBack callback, void* userData)
{
    // Replaces any earlier callback; both values are read on each request, so a later call takes
    // effect at the next one.
    m_callback = callback;
    m_userData = userData;
}

int Camwise::onCommonRequest(RequestType type, const QVariant& data)
{
    if (!m_callback) {
        return -1;
    }
    return m_callback(type, data, m_userData);
}
