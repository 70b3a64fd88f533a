#pragma once
// Shared by the modal dialogs of Quillet: the test script, when one is running.
#include <QString>

#include "quillet/ModalKind.h"

class QWidget;

namespace quillet {
namespace detail {

// True while a ModalScript lives; then *result (and *path for the chooser) hold the answer, and
// the dialog was journalled and inspected. The product copy has no script: every dialog runs.
#ifdef VISTRO_TEST_CONTROL
bool TakeScriptedAnswer(ModalKind kind, QWidget* dialog, const ShownModal& shown, int* result,
                        QString* path = nullptr);
#else
inline bool TakeScriptedAnswer(ModalKind /*kind*/, QWidget* /*dialog*/, const ShownModal& /*shown*/,
                               int* /*result*/, QString* /*path*/ = nullptr)
{
    return false;
}
#endif

} // namespace detail
} // namespace quillet
