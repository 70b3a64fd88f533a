/*
 * Builds the About window from its form, fills in the logo and the version text, and forwards the
 * check button as signalCheckUpdate. A check result comes back through onCheckUpdateResult, which
 * picks the button's state with IsOlderVersion and applies it with setUpdateState.
 */
#include "AboutDialog.h"

#include <QIcon>

#include "AboutVersion.h"
#include "basalt/AppConfig.h"
#include "basalt/ReloadStyle.h"
#include "ui_AboutDialog.h"

namespace commontoolsfw {

AboutDialog::AboutDialog(QWidget* parent) : gantry::ShadowWidget(parent), m_pUi(new Ui::AboutDialog)
{
    m_pUi->setupUi(this);
    // The shadow lies in the window's margins: the window grows by it, so the panel keeps the form's size.
    const int shadow = 2 * gantry::ShadowWidget::kShadowWidth;
    setMinimumSize(minimumSize() + QSize(shadow, shadow));
    setMaximumHeight(maximumHeight() + shadow);
    resize(size() + QSize(shadow, shadow));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::Dialog);
    m_pUi->m_pCheckUpdateBtn->setText(tr("CheckTheUpgrade"));
    m_pUi->m_pCheckUpdateBtn->setIcon(QIcon());
    setLogo(QPixmap(QStringLiteral(":/images/images/logo.svg")));
    // The version, the word build and the date from BuildDateText: a compile date of Sep  8 2022
    // ends the text in build20220908.
    setVersionText(basalt::AppConfig::Instance()->getAppBaseInfo().strVersion + QStringLiteral("build") +
                   BuildDateText(QStringLiteral(__DATE__)));
    connect(m_pUi->m_pCheckUpdateBtn, &QPushButton::clicked, this, &AboutDialog::signalCheckUpdate);
    connect(m_pUi->m_pCloseBtn, &QToolButton::clicked, this, &QWidget::close);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::setUpdateState(int state)
{
    m_iUpdateState = state;
    QPushButton* button = m_pUi->m_pCheckUpdateBtn;
    if (state == 1) {
        button->setText(tr("AlreadyTheLatestVersion"));
        // The object name selects the button's style rules; reloadStyle below makes the new name
        // take effect.
        button->setObjectName(QStringLiteral("LatestVersion"));
        button->setIcon(QIcon());
    } else {
        button->setText(tr("CheckTheUpgrade"));
        button->setIconSize(QSize(24, 24));
        button->setIcon(QIcon());
        button->setObjectName(QStringLiteral("ToCheckUpdate"));
    }
    basalt::reloadStyle(button);
}

void AboutDialog::onCheckUpdateResult(const QString& newVersion, int updateMode)
{
    // Silent mode 2 needs no offer, so the button reads as latest.
    if (updateMode == 2) {
        setUpdateState(1);
        return;
    }
    const QString running = basalt::AppConfig::Instance()->getAppBaseInfo().strVersion;
    setUpdateState(IsOlderVersion(running, newVersion) ? 0 : 1);
}

void AboutDialog::setLogo(const QPixmap& pixmap)
{
    QLabel* label = m_pUi->m_pIconLabel;
    // A null pixmap is set unscaled; any other pixmap is scaled to the label's current size,
    // ignoring its aspect ratio.
    label->setPixmap(pixmap.isNull()
                         ? pixmap
                         : pixmap.scaled(label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void AboutDialog::setToolName(const QString& name)
{
    m_pUi->m_pToolNameLabel->setText(name);
}

void AboutDialog::setVersionText(const QString& text)
{
    m_pUi->m_pVersionLabel->setText(text);
}

} // namespace commontoolsfw
