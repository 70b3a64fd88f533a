/*
 * A colour swatch: a click, while the swatch is enabled, opens a colour dialog that is created on
 * first use and then reused. An accepted colour goes through SetColor, which stores the three
 * channels and restyles the label through colorStyleSheet.
 */
#include "CColorLabel.h"

#include <QColorDialog>
#include <new>

namespace camwise {

// The dialog will later be created as a child of this same parent.
CColorLabel::CColorLabel(QWidget* parent) : CLabel(parent), m_pDialogParent(parent)
{
    setAlignment(Qt::AlignCenter);
    connect(this, &CLabel::SignalMouseClicked, this, &CColorLabel::OnLabelClicked);
    UpdateColorStyle();
}

CColorLabel::~CColorLabel()
{
    // If the parent has already deleted the dialog, the QPointer is null and delete does nothing.
    delete m_pColorDialog;
}

void CColorLabel::SetColor(int r, int g, int b)
{
    m_iRed = r;
    m_iGreen = g;
    m_iBlue = b;
    UpdateColorStyle();
}

void CColorLabel::GetColor(int& r, int& g, int& b) const
{
    r = m_iRed;
    g = m_iGreen;
    b = m_iBlue;
}

void CColorLabel::UpdateColorStyle()
{
    setStyleSheet(colorStyleSheet(m_iRed, m_iGreen, m_iBlue));
}

void CColorLabel::OnLabelClicked()
{
    if (!isEnabled()) {
        return;
    }
    if (!m_pColorDialog) {
        // With nothrow, a failed allocation leaves the pointer null and the click does nothing.
        m_pColorDialog = new (std::nothrow) QColorDialog(m_pDialogParent);
        if (!m_pColorDialog) {
            return;
        }
    }
    m_pColorDialog->setCurrentColor(QColor(m_iRed, m_iGreen, m_iBlue, 255));
    // exec() blocks until the dialog closes. Cancelling leaves the colour unchanged.
    if (m_pColorDialog->exec() == QDialog::Accepted) {
        const QColor chosen = m_pColorDialog->currentColor();
        SetColor(chosen.red(), chosen.green(), chosen.blue());
    }
}

} // namespace camwise
