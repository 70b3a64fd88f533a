/*
 * Builds the generated form for a picture and caption, then fills those two labels on request.
 */
#include "PublicFaceWidget.h"

#include "ui_PublicFaceWidget.h"

namespace camwise {

PublicFaceWidget::PublicFaceWidget(QWidget* parent) : QWidget(parent), ui(new Ui::PublicFaceWidget)
{
    ui->setupUi(this);
}

// Defined here, where Ui::PublicFaceWidget is complete, so the unique_ptr can delete it.
PublicFaceWidget::~PublicFaceWidget() = default;

void PublicFaceWidget::setPicture(const QPixmap& pixmap)
{
    // The copy is sized once, ignoring aspect ratio; a later label resize does not rescale it.
    ui->m_pPicLabel->setPixmap(pixmap.scaled(ui->m_pPicLabel->size()));
}

void PublicFaceWidget::setLabelText(const QString& text)
{
    ui->m_pTextLabel->setText(text);
    ui->m_pTextLabel->setToolTip(text);
}

} // namespace camwise
