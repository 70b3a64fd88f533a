/*
 * Builds a title row on this frame: a hidden icon label, then a CTitleLabel that takes the spare
 * width. Both sit in a CHBoxLayout to which the owner appends further widgets or layouts. The
 * remaining methods forward to the title label, the icon label or the layout.
 */
#include "CTitleWidget.h"

#include <QLabel>

#include "CHBoxLayout.h"
#include "CTitleLabel.h"

namespace camwise {

CTitleWidget::CTitleWidget(QWidget* parent) : QFrame(parent)
{
    m_pIconLabel = new QLabel(this);
    m_pIconLabel->setObjectName(QStringLiteral("pIconLabel"));
    // The icon stays hidden until SetIcon receives a non-null pixmap.
    m_pIconLabel->hide();

    m_pTitleLabel = new CTitleLabel(this);
    m_pTitleLabel->setObjectName(QStringLiteral("pTitleLabel"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Expanding with stretch 1 gives the title all spare width, so it is wide enough to centre on
    // the parent.
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(m_pTitleLabel->sizePolicy().hasHeightForWidth());
    m_pTitleLabel->setSizePolicy(policy);

    m_pLayout = new CHBoxLayout(this);
    m_pLayout->AddWidget(m_pIconLabel);
    // Order matters here: the icon comes first, and anything added later goes after the title.
    m_pLayout->AddWidget(m_pTitleLabel);
}

CTitleWidget::~CTitleWidget() = default;

void CTitleWidget::SetTitle(const QString& title)
{
    m_pTitleLabel->SetText(title);
}

QString CTitleWidget::GetTitle() const
{
    return m_pTitleLabel->GetText();
}

void CTitleWidget::SetTitlePixmap(const QPixmap& pixmap)
{
    m_pTitleLabel->setPixmap(pixmap);
}

void CTitleWidget::SetTitleAlignment(Qt::Alignment alignment)
{
    m_pTitleLabel->setAlignment(alignment);
}

void CTitleWidget::SetIcon(const QPixmap& pixmap)
{
    m_pIconLabel->setVisible(!pixmap.isNull());
    m_pIconLabel->setPixmap(pixmap);
}

void CTitleWidget::AddWidget(QWidget* widget)
{
    m_pLayout->AddWidget(widget);
}

void CTitleWidget::AddLayout(QLayout* layout)
{
    m_pLayout->AddLayout(layout);
}

void CTitleWidget::SetContentsMargins(int left, int top, int right, int bottom)
{
    m_pLayout->SetContentsMargins(left, top, right, bottom);
}

void CTitleWidget::SetSpacing(int spacing)
{
    m_pLayout->SetSpacing(spacing);
}

} // namespace camwise
