/*
 * Runs the progress page: startUnInstall starts one UnInstallThread, signalProcess reports from
 * InstallProcessMgr drive the label and bar through onProcessInfo, a report of 100 stops the
 * animation and emits signalInstallFinished, and the thread's finished signal is passed on as
 * signalunInstallFinished. Edition 0 cycles three header pictures once a second on a timer;
 * edition 1 shows fixed pictures. Cancel asks for confirmation, tells the manager to cancel and
 * stops listening to its reports.
 */
#include "InstallingPage.h"

#include <QRegularExpression>
#include <QTimer>

#include "config/UninstallConfig.h"
#include "quillet/CModalTipDialog.h"
#include "steps/InstallProcessMgr.h"
#include "steps/UnInstallThread.h"
#include "ui_InstallingPage.h"

namespace appinstaller {

namespace {

constexpr int kPixIntervalMs = 1000;
constexpr int kBarMargins = 6; // the bar layout's two margins of 3

const char* const kAnimation[] = {":/Uninstall/Images/img1_lg.png", ":/Uninstall/Images/img2_lg.png",
                                  ":/Uninstall/Images/img3_lg.png"};

// A translation may leave the placeholder out; arg would then only complain.
QString withNumber(const QString& text, int number)
{
    // Static, so the pattern is compiled once; it matches a placeholder such as "%1".
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    return text.contains(placeholder) ? text.arg(number) : text;
}

} // namespace

int InstallingPage::s_iPixCounter = 0;

InstallingPage::InstallingPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::InstallingUI>())
{
    m_ui->setupUi(this);
    // The filled part of the bar starts empty.
    m_ui->frame->setFixedWidth(0);

    connect(m_ui->m_pTitleWidget, &CustomTitleWidget::signalClose, this, &InstallingPage::signalClose);
    connect(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess, this,
            &InstallingPage::onProcessInfo);
    connect(m_ui->m_pCancleBtn, &QPushButton::clicked, this, &InstallingPage::onCancelInstall);

    // An edition other than 0 or 1 gets neither a timer nor a header picture.
    const int edition = UninstallConfig::instance()->getVersionType();
    if (edition == 0) {
        m_pPixTimer = new QTimer(this);
        m_pPixTimer->setInterval(kPixIntervalMs);
        connect(m_pPixTimer, &QTimer::timeout, this, &InstallingPage::onPixChanged);
        setHeader(QLatin1String(kAnimation[0]));
    } else if (edition == 1) {
        setHeader(QStringLiteral(":/Uninstall/Images/NeturalImage.png"));
    }
}

InstallingPage::~InstallingPage()
{
    // Disconnecting first means no further report reaches the page while it waits for the worker
    // below.
    disconnect(InstallProcessMgr::instance(), nullptr, this, nullptr);
    if (m_pThread) {
        m_pThread->quit();
        // Blocks until the uninstall steps have returned.
        m_pThread->wait();
        delete m_pThread;
    }
    delete m_pPixTimer;
}

void InstallingPage::setHeader(const QString& picture)
{
    m_ui->m_pTopTitleWidget->setStyleSheet(
        QStringLiteral("QWidget#m_pTitleWidget{background-image:url(%1);}").arg(picture));
}

void InstallingPage::startUnInstall()
{
    // m_pThread is never reset, so every later call returns here.
    if (m_pThread) {
        return; // the steps run once
    }
    const int edition = UninstallConfig::instance()->getVersionType();
    if (edition == 1) {
        setHeader(QStringLiteral(":/Uninstall/Images/NeturalUninstall.png"));
    } else if (m_pPixTimer) {
        m_pPixTimer->start();
    }
    m_pThread = new UnInstallThread(this);
    connect(m_pThread, &QThread::finished, this, &InstallingPage::signalunInstallFinished);
    m_pThread->start(QThread::InheritPriority);
}

void InstallingPage::onProcessInfo(int iProcess, QString strInstallInfo, bool bInstallSuccess)
{
    Q_UNUSED(strInstallInfo)
    Q_UNUSED(bInstallSuccess)
    m_ui->m_pInstallProgressLabel->setText(tr("UnloadedYObmaxvEbg") + QLatin1Char('(') +
                                           withNumber(tr("%%RuCBWwqgZlOPBLWi"), iProcess) + QLatin1Char(')'));
    // Example: a bar 406 pixels wide leaves 400 inside, and a report of 25 fills 25 * 400 / 100 =
    // 100 pixels; qMax keeps the width from going negative.
    const int inner = m_ui->m_pWidgetProcessBar->width() - kBarMargins;
    m_ui->frame->setFixedWidth(qMax(0, iProcess * inner / 100));
    m_iProcess = iProcess;
    // repaint paints at once instead of scheduling a later update.
    repaint();
    if (iProcess == 100) {
        if (m_pPixTimer) {
            m_pPixTimer->stop();
        }
        emit signalInstallFinished();
    }
}

void InstallingPage::onPixChanged()
{
    // The counter is static, so the pictures cycle 0, 1, 2 and a new page continues where the last
    // one stopped.
    setHeader(QLatin1String(kAnimation[s_iPixCounter % 3]));
    ++s_iPixCounter;
}

void InstallingPage::onCancelInstall()
{
    if (CModalTipDialog::ShowModalTipDialog(tr("ConfirmUninstallOemAjtmnj"),
                                            ModalTipDialogModel::ModalTipQuestion,
                                            ModalTipDialogSize::ModalTipSizeSmall, this) != 1) {
        return;
    }
    InstallProcessMgr::instance()->cancel();
    // After this, later progress neither moves the bar nor emits signalInstallFinished.
    disconnect(InstallProcessMgr::instance(), &InstallProcessMgr::signalProcess, this,
               &InstallingPage::onProcessInfo);
    if (m_pPixTimer) {
        m_pPixTimer->stop();
    }
    emit signalCancelInstall();
}

} // namespace appinstaller
