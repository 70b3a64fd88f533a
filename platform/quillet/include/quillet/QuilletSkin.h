#pragma once
// Skins of the suite. A skin is a set of colours; the shared style sheet is written with @mark@
// placeholders that TransStyleSheetMark fills in from the current skin.
#include "quillet/QuilletExport.h"
#include <QColor>
#include <QString>

namespace quillet {

enum SkinType
{
    SkinWhiteRed = 0,
    SkinBlackRed = 1,
};

// The complete style sheet of a skin (0 white-red, 1 black-red; other values give white-red).
QUILLET_API QString SkinStyleSheet(int skin);
// Makes the skin current and sets its style sheet on the application (qApp->setStyleSheet).
// Widgets that paint themselves read the current colours, so they follow at once.
QUILLET_API void ApplySkin(int skin);
QUILLET_API int CurrentSkin();
// A colour of the current skin by mark name ("accent", "text", "raised", ...); invalid when unknown.
QUILLET_API QColor SkinColor(const QString& mark);

} // namespace quillet
