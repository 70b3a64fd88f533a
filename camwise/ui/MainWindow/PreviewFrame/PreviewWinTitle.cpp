/*
 * Fills the top bar of a previewing tile. setInfo writes the camera's values and retranslate
 * writes only the caption labels, so a language change leaves the shown values in place.
 */
#include "PreviewWinTitle.h"

#include "ui_PreviewWinTitle.h"

namespace camwise {

PreviewWinTitle::PreviewWinTitle(QWidget* parent) : QFrame(parent), m_pUi(new Ui::PreviewWinTitle)
{
    // Frameless and translucent, so only what the form paints is visible.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_pUi->setupUi(this);
    retranslate();
}

PreviewWinTitle::~PreviewWinTitle()
{
    delete m_pUi;
}

void PreviewWinTitle::setInfo(const QString& name, const QString& typeName, int width, int height,
                              int frameRate)
{
    m_pUi->CameraName->setStrText(name);
    m_pUi->StreamValue->setStrText(typeName);
    // Width and height joined with " * ": 1280 and 720 give "1280 * 720".
    m_pUi->PixValue->setStrText(QString::number(width) + QStringLiteral(" * ") + QString::number(height));
    // No space before the unit: 25 gives "25fps".
    m_pUi->FrameRatesValue->setStrText(QString::number(frameRate) + QStringLiteral("fps"));
}

void PreviewWinTitle::retranslate()
{
    // Not the form's own text routine: it would empty the camera's values.
    setWindowTitle(QCoreApplication::translate("PreviewWinTitle", "PreviewWinTitle"));
    m_pUi->StreamType->setStrText(
        QCoreApplication::translate("PreviewWinTitle", "CodeStreamFormatDYVSmZkwtLuC"));
    m_pUi->Pix->setStrText(QCoreApplication::translate("PreviewWinTitle", "ResolutionOSGzUYqToFxyKaOU"));
    m_pUi->FrameRates->setStrText(
        QCoreApplication::translate("PreviewWinTitle", "FrameRateFLpRwovXzIgqSzGp"));
}

} // namespace camwise
