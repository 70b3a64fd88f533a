/*
 * Builds a two-by-two grid of mock uninstaller windows. Each row is one style edition, read from
 * its own resource folder, and each column is one stage, progress or completed. page() stacks a
 * 320-pixel header above a 160-pixel bottom area made by progressBottom() or completedBottom().
 * window() wraps that page in a one-page stack under a frame whose style sheet comes from the
 * edition's folder. The widgets carry the object names that the edition sheets select on, so their
 * look comes from those sheets and not from code here.
 */
#include "UninstallerPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include "quillet/QuilletUtil.h"

namespace {

QString text(const char* context, const char* key)
{
    // Looks the key up under the given context in the installed translators; when no translator
    // has it, Qt returns the key unchanged.
    return QCoreApplication::translate(context, key);
}

// One page of the stack: header (title bar with the close button) above the bottom area.
QWidget* page(const QString& header, QWidget* bottom)
{
    auto* page = new QWidget;
    // The size is fixed at 720 x 480 so that the 320-pixel top and the 160-pixel bottom fill it
    // exactly, since margins and spacing are zero.
    page->setFixedSize(720, 480);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("m_pTopTitleWidget"));
    top->setFixedHeight(320);
    // The rule selects the title frame made below by its object name, so the header picture
    // becomes the background of that 60-pixel child, which inherits this sheet from top.
    top->setStyleSheet(QStringLiteral("QWidget#m_pTitleWidget{background-image:url(%1);}").arg(header));
    auto* topGrid = new QVBoxLayout(top);
    topGrid->setContentsMargins(0, 0, 0, 0);
    auto* title = new QFrame;
    title->setObjectName(QStringLiteral("m_pTitleWidget"));
    title->setFixedHeight(60);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(20, 16, 16, 0);
    titleRow->addStretch(1);
    auto* close = new QPushButton;
    close->setObjectName(QStringLiteral("m_pClosePushbutton"));
    close->setFixedSize(24, 24);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    topGrid->addWidget(title);
    topGrid->addStretch(1);
    grid->addWidget(top, 0, 0);
    grid->addWidget(bottom, 1, 0);
    return page;
}

QWidget* progressBottom(int percent)
{
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("m_pBottomWidget"));
    bottom->setFixedHeight(160);
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(36, 24, 36, 24);
    grid->setSpacing(6);
    // The caption joins two translated texts as first(second). The percentage is passed to arg()
    // on the second text, so it replaces that text's lowest place marker.
    auto* label = new QLabel(text("appinstaller::InstallingPage", "UnloadedYObmaxvEbg") + QLatin1Char('(') +
                             text("appinstaller::InstallingPage", "%%RuCBWwqgZlOPBLWi").arg(percent) +
                             QLatin1Char(')'));
    label->setObjectName(QStringLiteral("m_pInstallProgressLabel"));
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, 0, 1, 2);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("m_pWidgetProcessBar"));
    bar->setFixedHeight(16);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(3, 3, 3, 3);
    barRow->setSpacing(0);
    auto* filled = new QFrame;
    filled->setObjectName(QStringLiteral("frame"));
    // The bar's inner width is 642: 720 less the two 36-pixel side margins, less the bar's two
    // 3-pixel margins. Integer arithmetic truncates, so 60 gives 385 and 30 gives 192.
    filled->setFixedSize(642 * percent / 100, 10);
    barRow->addWidget(filled);
    barRow->addStretch(1);
    grid->addWidget(bar, 1, 0, 1, 2);
    // The empty row 2 takes the spare height and column 0 takes the spare width, which pushes
    // Cancel to the bottom right.
    grid->setRowStretch(2, 1);
    auto* cancel = new QPushButton(text("InstallingUI", "Cancel"));
    cancel->setObjectName(QStringLiteral("m_pCancleBtn"));
    cancel->setFixedSize(88, 32);
    grid->addWidget(cancel, 3, 1);
    grid->setColumnStretch(0, 1);
    return bottom;
}

QWidget* completedBottom()
{
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("m_pButtomWidget"));
    bottom->setFixedHeight(160);
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(24, 32, 24, 24);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("m_pLogLabel"));
    icon->setFixedSize(32, 32);
    row->addWidget(icon);
    auto* done = new QLabel(text("UnInstallCompletedUI", "Uninstalled"));
    done->setObjectName(QStringLiteral("m_pUnInstallLabel"));
    row->addWidget(done);
    row->addStretch(1);
    grid->addLayout(row, 0, 0);
    auto* complete = new QPushButton(text("UnInstallCompletedUI", "Complete"));
    complete->setObjectName(QStringLiteral("m_pCompleteBtn"));
    complete->setFixedSize(96, 32);
    grid->addWidget(complete, 1, 0, Qt::AlignCenter);
    return bottom;
}

// The window of one edition: its style sheet is every file of the edition's folder.
QWidget* window(const QString& qssFolder, QWidget* content)
{
    auto* frame = new QWidget;
    // QDir's default sorting returns the names in name order, ignoring case.
    const QStringList files = QDir(qssFolder).entryList(QDir::Files);
    frame->setStyleSheet(quillet::CFile::ReadAll(files, qssFolder));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(12, 12, 12, 12);
    auto* stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("m_pInstallStackedWidget"));
    stack->addWidget(content);
    v->addWidget(stack);
    return frame;
}

} // namespace

QWidget* CreateUninstallerPage()
{
    auto* root = new QWidget;
    // The object name matches the gallery's QWidget#gallery rule, so this page gets the skin's
    // window colour behind the four windows.
    root->setObjectName(QStringLiteral("gallery"));
    auto* grid = new QGridLayout(root);
    // Rows are editions and columns are stages. Each window is about 744 x 504 (the 720 x 480 page
    // plus 12-pixel margins), so two per row fit the 1520 x 1040 size that main() gives this page.
    grid->addWidget(window(QStringLiteral(":/Uninstall/Qss/"),
                           page(QStringLiteral(":/Uninstall/Images/img2_lg.png"), progressBottom(60))),
                    0, 0);
    grid->addWidget(window(QStringLiteral(":/Uninstall/Qss/"),
                           page(QStringLiteral(":/Uninstall/Images/img3_lg.png"), completedBottom())),
                    0, 1);
    grid->addWidget(
        window(QStringLiteral(":/Uninstall/QssNetural/"),
               page(QStringLiteral(":/Uninstall/Images/NeturalUninstall.png"), progressBottom(30))),
        1, 0);
    grid->addWidget(window(QStringLiteral(":/Uninstall/QssNetural/"),
                           page(QStringLiteral(":/Uninstall/Images/NeturalImage.png"), completedBottom())),
                    1, 1);
    return root;
}
