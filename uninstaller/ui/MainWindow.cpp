/*
 * Builds the frameless uninstaller window: a stacked widget holding the progress page and then the
 * completion page, styled by the edition's style sheets, with a soft drop shadow over a
 * translucent background. onUninstall shows the progress page and starts the steps. When the
 * worker finishes, onFinishedUnInstall asks InstallProcessMgr whether it succeeded, gives the
 * completion page the result text on failure and switches to that page. The close signal of either
 * page closes the window.
 */
#include "MainWindow.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QLayout>

#include "InstallingPage.h"
#include "UnInstallCompletedPage.h"
#include "config/UninstallConfig.h"
#include "quillet/QuilletPaint.h"
#include "quillet/QuilletUtil.h"
#include "quillet/WindowShadow.h"
#include "steps/InstallProcessMgr.h"
#include "ui_MainWindow.h"

namespace appinstaller {

namespace {

// The corners of the panel as the editions' style sheets round them.
const int kPanelRadius = 8;

QString editionStyleSheet(int edition)
{
    QString folder;
    if (edition == 0) {
        folder = QStringLiteral(":/Uninstall/Qss/");
    } else if (edition == 1) {
        folder = QStringLiteral(":/Uninstall/QssNetural/");
    } else {
        return QString();
    }
    // The edition's sheet comes from all files in its resource folder; any other edition returns
    // empty and keeps the default look.
    return CFile::ReadAll(QDir(folder).entryList(QDir::Files), folder);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::MainWindowUI>())
{
    // The frameless flag is set before the widgets are created.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_ui->setupUi(this);

    m_pInstallingPage = new InstallingPage(this);
    m_pCompletedPage = new UnInstallCompletedPage(this);
    m_ui->m_pInstallStackedWidget->addWidget(m_pInstallingPage);
    m_ui->m_pInstallStackedWidget->addWidget(m_pCompletedPage);

    const QString sheet = editionStyleSheet(UninstallConfig::instance()->getVersionType());
    if (!sheet.isEmpty()) {
        setStyleSheet(sheet);
    }

    connect(m_pInstallingPage, &InstallingPage::signalunInstallFinished, this,
            &MainWindow::onFinishedUnInstall);
    // Closing from the progress page also destroys it in time, and its destructor waits for the
    // worker.
    connect(m_pInstallingPage, &InstallingPage::signalClose, this, &QWidget::close);
    connect(m_pCompletedPage, &UnInstallCompletedPage::signalClose, this, &QWidget::close);

    m_ui->m_pInstallStackedWidget->setCurrentWidget(m_pInstallingPage);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 114));
    shadow->setBlurRadius(12);
    m_ui->m_pInstallStackedWidget->setGraphicsEffect(shadow);

    setAutoFillBackground(true);
    QPalette pal = palette();
    // A transparent window brush together with WA_TranslucentBackground leaves the margin clear,
    // so only the shadow shows there.
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::transparent, Qt::SolidPattern));
    setPalette(pal);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a compositor the margin would be a black band: the window is cut to the panel.
    quillet::FitTranslucentWindow(this, [this](const QSize& size) {
        QPainterPath panel;
        // The panel is the window minus the layout margins: with a size of 744 x 504 and margins
        // of 12, it is 720 x 480 at (12, 12).
        panel.addRoundedRect(QRectF(QRect(QPoint(0, 0), size) - layout()->contentsMargins()), kPanelRadius,
                             kPanelRadius);
        return panel;
    });
}

void MainWindow::paintEvent(QPaintEvent*)
{
    // Under the panel's rounded corners of a cut window: its own white, not the clear (black) window.
    QPainter p(this);
    quillet::PaintCutUnderlay(p, Qt::white);
}

MainWindow::~MainWindow() = default;

void MainWindow::onUninstall()
{
    m_ui->m_pInstallStackedWidget->setCurrentWidget(m_pInstallingPage);
    m_pInstallingPage->startUnInstall();
}

void MainWindow::onFinishedUnInstall()
{
    const InstallProcessMgr* mgr = InstallProcessMgr::instance();
    // On success the completion page keeps its own default message.
    if (!mgr->succeeded()) {
        m_pCompletedPage->showFailure(mgr->resultText());
    }
    m_ui->m_pInstallStackedWidget->setCurrentWidget(m_pCompletedPage);
}

} // namespace appinstaller
