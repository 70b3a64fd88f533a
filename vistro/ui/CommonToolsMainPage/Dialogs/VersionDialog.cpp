/*
 * Builds the version box: sets up the generated form, makes the widget an application-modal dialog
 * window that deletes itself on close, and fills the name and version labels once. The product
 * name depends on the edition AppConfig reports, and both close buttons and Escape lead to
 * close().
 */
#include "VersionDialog.h"

#include <QShortcut>

#include "basalt/AppConfig.h"
#include "ui_VersionDialog.h"

namespace commontoolsfw {

VersionDialog::VersionDialog(QWidget* parent) : gantry::ShadowWidget(parent), m_pUi(new Ui::VersionDialog)
{
    m_pUi->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::Dialog);
    setAttribute(Qt::WA_DeleteOnClose);
    // The version text is composed once here, and versionText() returns this same string, so a
    // later language change does not alter it.
    m_strVersion = tr("currentVersion") + QStringLiteral(" V") + QLatin1String(kClientVersion);
    m_pUi->versionLabel->setText(m_strVersion);
    m_pUi->nameLabel->setText(
        basalt::AppConfig::Instance()->getAppType() == basalt::AppTypeNeutral ? tr("Camlet") : tr("Vistro"));
    connect(m_pUi->closeBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_pUi->m_pCloseBtn, &QToolButton::clicked, this, &QWidget::close);
    // A plain widget hears no Escape of its own: the key closes it as a dialog's would.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

VersionDialog::~VersionDialog() = default;

QString VersionDialog::productName() const
{
    return m_pUi->nameLabel->text();
}

} // namespace commontoolsfw
