#include "CamMaintainFrame.h"

#include <QApplication>
#include <QLineEdit>

#include "CLabel.h"
#include "MaintainInfo.h"
#include "UpgradeShared.h"
#include "UpgradeWidget.h"
#include "devices/UsbDevManage.h"
#include "keelson/Singleton.h"
#include "quillet/CPathFrame.h"
#include "quillet/CToolTip.h"
#include "settings/CurrentWindow.h"
#include "ui_CamMaintainFrame.h"

namespace camwise {

namespace {

// Where the package picker starts: the Program Files (x86) folder of the system drive, as the
// installer lays it out.
const char kPackageStartFolder[] = "C:/Program Files (x86)/";

// A tool tip mapped under the pointer takes the pointer from the page, and the leave that follows
// closes it within 300 ms. Qt places a tip below its anchor, which for the path picker covers the
// Upgrade button just clicked. So the tip opens below that button first, where its size is learnt,
// and then moves to end just above the picker's top-left corner: it is never under the pointer.
void showTipAbove(QWidget* anchorWidget, QWidget* clicked, const QString& text)
{
    quillet::CToolTip::showText(clicked->mapToGlobal(QPoint(0, clicked->height())), text, clicked);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) {
            tip = w;
        }
    }
    if (!tip) {
        return;
    }
    // Qt shows a tip 16 pixels below the point it is given.
    const QPoint corner = anchorWidget->mapToGlobal(QPoint(0, 0));
    quillet::CToolTip::showText(corner - QPoint(0, tip->height() + 2 + 16), text, anchorWidget);
}

} // namespace

CamMaintainFrame::CamMaintainFrame(QWidget* parent) : QWidget(parent), m_pUi(new Ui::CamMaintainFrame)
{
    m_pUi->setupUi(this);
    m_pUi->m_pPathLineEdit->SetFileMode(1);
    m_pUi->m_pPathLineEdit->GetPathSelEdit()->setReadOnly(true);
    m_pUi->m_pPathLineEdit->SetDirectory(QString::fromLatin1(kPackageStartFolder));
    m_pUi->m_pPathLineEdit->setEnabled(false);
    m_pUi->m_pUpgradeBtn->setEnabled(false);
    m_pUi->m_pVIDTitle->hide();
    m_pUi->m_pVIDValue->hide();
    m_pUi->m_pPIDTitle->hide();
    m_pUi->m_pPIDValue->hide();
    onSourceBtnChanged(1);
    connect(m_pUi->m_pUpgradeBtn, &QPushButton::clicked, this, &CamMaintainFrame::onUpgradeDevice);
    connect(this, &CamMaintainFrame::signalStopPreview, this, &CamMaintainFrame::onStopPreview);
    connect(this, &CamMaintainFrame::signalStartPreview, this, &CamMaintainFrame::onStartPreview);
}

CamMaintainFrame::~CamMaintainFrame() = default;

void CamMaintainFrame::notify(PreviewEvent& event)
{
    if (event.code == PreviewEvent::PreviewStarted) {
        emit signalStartPreview();
    } else if (event.code == PreviewEvent::PreviewStopped) {
        emit signalStopPreview();
    }
}

void CamMaintainFrame::retranslate()
{
    const QString version = m_pUi->m_pVisionNumValue->strText();
    const QString serial = m_pUi->m_pOrderNumValue->strText();
    m_pUi->retranslateUi(this);
    m_pUi->m_pPIDTitle->setStrText(QStringLiteral("PID"));
    m_pUi->m_pVisionNumValue->setStrText(version);
    m_pUi->m_pOrderNumValue->setStrText(serial);
}

void CamMaintainFrame::showDeviceInfo(UsbDev* dev)
{
    if (!dev) {
        m_pUi->m_pVisionNumValue->setStrText(QString());
        m_pUi->m_pOrderNumValue->setStrText(QString());
        return;
    }
    m_iUserId = dev->loginId();
    const std::string source = dev->hasAltSerial() ? dev->altSerial() : dev->serialNumber();
    m_pUi->m_pVisionNumValue->setStrText(maintainVersionText(dev->devInfo().dwBCD));
    m_pUi->m_pOrderNumValue->setStrText(maintainSerialText(QString::fromStdString(source)));
}

void CamMaintainFrame::onSourceBtnChanged(int iSourceType)
{
    showDeviceInfo(manager()->getUsbDev(iSourceType));
    m_pUi->m_pPathLineEdit->setEnabled(true);
    m_pUi->m_pUpgradeBtn->setEnabled(true);
}

void CamMaintainFrame::onStartPreview()
{
    showDeviceInfo(manager()->getUsbDev(getCurrentSource()));
}

void CamMaintainFrame::onStopPreview()
{
    showDeviceInfo(nullptr);
}

void CamMaintainFrame::onUpgradeDevice()
{
    const QString path = m_pUi->m_pPathLineEdit->GetDirectory();
    if (path.isEmpty()) {
        m_pUi->m_pPathLineEdit->setFocus();
        showTipAbove(m_pUi->m_pPathLineEdit, m_pUi->m_pUpgradeBtn, tr("PleaseSelectTheFile"));
        return;
    }
    if (!m_pUpgradeWidget) {
        m_pUpgradeWidget = new UpgradeWidget(this);
        connect(m_pUpgradeWidget, &UpgradeWidget::signalStopPreview, this,
                &CamMaintainFrame::onUpgradeStopPreview);
    }
    m_pUpgradeWidget->setUpgradeInfo(m_iUserId, path);
    m_pUpgradeWidget->startUpgrade();
    m_pUpgradeWidget->show();
}

void CamMaintainFrame::onUpgradeStopPreview()
{
    emit signalClosePreview(getCurrentSource());
}

} // namespace camwise
