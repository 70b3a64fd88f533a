#pragma once
#include "basalt/BasaltExport.h"
class QWidget;

namespace basalt {

// Re-applies the style sheet to a widget, e.g. after its object name or a dynamic property that the
// style sheet selects on has changed. A null widget is ignored.
BASALT_API void reloadStyle(QWidget* widget);

} // namespace basalt
