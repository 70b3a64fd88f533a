/*
 * Draws one navigation item from a table of looks keyed by type, holding the normal icon path, the
 * selected icon path and a tooltip translation key. The constructor takes the item's look from the
 * table and draws the preview item as selected, matching the central frame's first page. A left
 * click switches the item to its selected look and emits its type, and the bar then resets the
 * other items. retranslate reads the tooltip again from the same key.
 */
#include "NavigationUnit.h"

#include <QMouseEvent>
#include <QPixmap>

#include "ui_NavigationUnit.h"

namespace camwise {

namespace {

// The keys are marked with QT_TRANSLATE_NOOP in the NavigationUnit context, so tr() inside this
// class finds their translations.
struct NaviLook
{
    NaviUnitType type;
    const char* normalIcon;
    const char* selectedIcon;
    const char* toolTipKey;
};

const NaviLook kLooks[] = {
    {NaviPreview, ":/webCam/images/webCam/menu/video_set_nor.svg",
     ":/webCam/images/webCam/menu/video_set_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "NSzEThehjTObonzJqN")},
    {NaviAudio, ":/webCam/images/webCam/menu/voice_frequency_set_nor.svg",
     ":/webCam/images/webCam/menu/voice_frequency_set_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "UkTXvSdbjpxAggkUQD")},
    {NaviPicture, ":/webCam/images/webCam/menu/image_parameter_nor.svg",
     ":/webCam/images/webCam/menu/image_parameter_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "CAdvtisementConfig")},
    {NaviCameraControl, ":/webCam/images/webCam/menu/camera_control_nor.svg",
     ":/webCam/images/webCam/menu/camera_control_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "GYilVwIcOvvHDNmTNu")},
    {NaviMaintain, ":/webCam/images/webCam/menu/camera_maintain_nor.svg",
     ":/webCam/images/webCam/menu/camera_maintain_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "PLMaXZZNuAuYbxtXQK")},
    {NaviTextOverlay, ":/webCam/images/webCam/menu/camera_overlay_nor.svg",
     ":/webCam/images/webCam/menu/camera_overlay_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "textSetting")},
    {NaviAI, ":/webCam/images/webCam/menu/icon_AI_nor.svg", ":/webCam/images/webCam/menu/icon_AI_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "AIFace")},
    {NaviBeauty, ":/webCam/images/webCam/menu/icon_beauty_nor.svg",
     ":/webCam/images/webCam/menu/icon_beauty_sel.svg",
     QT_TRANSLATE_NOOP("camwise::NavigationUnit", "FaceBeauty")},
};

// Searches the eight rows in order and returns null for a type that is not in the table.
const NaviLook* lookOf(NaviUnitType type)
{
    for (const NaviLook& look : kLooks) {
        if (look.type == type) {
            return &look;
        }
    }
    return nullptr;
}

} // namespace

NavigationUnit::NavigationUnit(NaviUnitType type, QWidget* parent)
    : QWidget(parent), m_pUi(new Ui::NavigationUnit), m_type(type)
{
    m_pUi->setupUi(this);
    initByType();
}

NavigationUnit::~NavigationUnit() = default;

void NavigationUnit::initByType()
{
    // When no look is found, the icon paths and the tooltip stay empty, so the label shows a null
    // pixmap and has no tooltip.
    if (const NaviLook* look = lookOf(m_type)) {
        m_strNormalIcon = QString::fromLatin1(look->normalIcon);
        m_strSelectedIcon = QString::fromLatin1(look->selectedIcon);
        m_strToolTip = tr(look->toolTipKey);
    }
    // The central frame starts on the preview page.
    showLook(m_type == NaviPreview);
    m_pUi->m_pPixLabel->setToolTip(m_strToolTip);
}

void NavigationUnit::showLook(bool selected)
{
    m_bSelected = selected;
    // The icon is forced to 40 by 40 pixels with the aspect ratio ignored, so a non-square source
    // image is stretched.
    const QPixmap icon(selected ? m_strSelectedIcon : m_strNormalIcon);
    m_pUi->m_pPixLabel->setPixmap(icon.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_pUi->m_pLineLabel->setStyleSheet(selected ? QStringLiteral("background: #FFFFFF;")
                                                : QStringLiteral("background: #5864FF;"));
}

void NavigationUnit::setNormalState()
{
    showLook(false);
}

void NavigationUnit::setSelectedState()
{
    showLook(true);
    // The type is emitted even when the item was already selected, so every left click reaches the
    // bar.
    emit signalBtnClicked(m_type);
}

void NavigationUnit::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects the item. Every press is still passed to the base class.
    if (event->button() == Qt::LeftButton) {
        setSelectedState();
    }
    QWidget::mousePressEvent(event);
}

void NavigationUnit::retranslate()
{
    m_pUi->retranslateUi(this);
    // The tooltip is set in code rather than by the form, so retranslateUi alone would leave it in
    // the old language.
    if (const NaviLook* look = lookOf(m_type)) {
        m_strToolTip = tr(look->toolTipKey);
    }
    m_pUi->m_pPixLabel->setToolTip(m_strToolTip);
}

} // namespace camwise
