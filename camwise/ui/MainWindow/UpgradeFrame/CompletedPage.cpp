/*
 * Builds the upgrade dialog's result page: a stacked widget switches between a success and a
 * failure page, and the text put on the current mode's label sets the page's fixed height. Call
 * setCurrentPage before setResultText, since both setting and reading the text go by the stored
 * mode.
 */
#include "CompletedPage.h"

#include "CLabel.h"
#include "ui_CompletedPage.h"

namespace camwise {

namespace {

constexpr int kPageWidth = 360;
constexpr int kTextWidth = 240;
// Headline, spacing and the Close row below the text.
constexpr int kPageExtraHeight = 146;

} // namespace

CompletedPage::CompletedPage(QWidget* parent) : QWidget(parent), m_pUi(new Ui::CompletedPageUI)
{
    m_pUi->setupUi(this);
    m_pUi->m_pResultWidget->setCurrentWidget(m_pUi->m_pSuccessPage);
    connect(m_pUi->m_pCloseBtn, &QPushButton::clicked, this, &CompletedPage::signalClose);
}

CompletedPage::~CompletedPage() = default;

void CompletedPage::setCurrentPage(int mode)
{
    if (mode == Success) {
        m_pUi->m_pResultWidget->setCurrentWidget(m_pUi->m_pSuccessPage);
    } else if (mode == Failed) {
        m_pUi->m_pResultWidget->setCurrentWidget(m_pUi->m_pFailedPage);
    } else {
        // An unknown mode leaves both the shown page and m_iMode as they were.
        return;
    }
    m_iMode = mode;
}

void CompletedPage::setResultText(const QString& text)
{
    CLabel* label = m_iMode == Success ? m_pUi->m_pSuccessInfo : m_pUi->m_pFailedInfo;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft);
    label->setMargin(15);
    label->setStrText(text);
    label->adjustSize();
    label->setFixedWidth(kTextWidth);
    // The width stays 360. A label 40 pixels high after wrapping makes the page 40 + 146 = 186
    // pixels high.
    setFixedSize(kPageWidth, label->height() + kPageExtraHeight);
}

QString CompletedPage::resultText() const
{
    return (m_iMode == Success ? m_pUi->m_pSuccessInfo : m_pUi->m_pFailedInfo)->strText();
}

void CompletedPage::retranslate()
{
    m_pUi->retranslateUi(this);
}

} // namespace camwise
