#pragma once
// The modal dialogs of Quillet as a ModalScript (QuilletTestControl.h) answers and records them.
#include "quillet/QuilletExport.h"
#include <QString>

namespace quillet {

// Modal dialogs of Quillet: CModalTipDialog (and its static helpers), CPopoverDialog, and the
// choosers of CPathFrame.
enum class ModalKind
{
    ModalTip,
    Popover,
    PathChooser,
};

// One dialog that exec ran while the script was on.
struct QUILLET_API ShownModal
{
    ModalKind kind;
    QString title;
    QString text;
    int model = -1;
    int size = -1;
};

} // namespace quillet
