#include "WebCamMainFrame.h"

#include "NavigationBar.h"
#include "WebCamCentralFrame.h"
#include "ui_WebCamMainFrame.h"

namespace camwise {

WebCamMainFrame::WebCamMainFrame(QWidget* parent) : QWidget(parent), ui(new Ui::WebCamMainFrame)
{
    ui->setupUi(this);
    // The central frame builds the whole plug-in: SDK start, pages, first enumeration, preview area.
    m_pCentralFrame = new WebCamCentralFrame(this);
    ui->rightVerticalLayout->addWidget(m_pCentralFrame);
    m_pCentralFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(ui->m_leftWidget, &NavigationBar::signalNaviBarClicked, this, &WebCamMainFrame::onNaviBarClicked);
}

WebCamMainFrame::~WebCamMainFrame() = default;

void WebCamMainFrame::onNaviBarClicked(camwise::NaviUnitType type)
{
    if (m_pCentralFrame) {
        m_pCentralFrame->switchPage(type);
    }
}

} // namespace camwise
