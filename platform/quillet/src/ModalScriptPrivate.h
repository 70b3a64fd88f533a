#pragma once
// Shared by the modal dialogs of Quillet: the test script, when one is running.
#include <QString>

#include "quillet/QuilletTestControl.h"

namespace quillet {
namespace detail {

// True while a ModalScript lives; then *result (and *path for the chooser) hold the answer, and
// the dialog was journalled and inspected.
bool TakeScriptedAnswer(ModalKind kind, QWidget* dialog, const ShownModal& shown, int* result,
                        QString* path = nullptr);

} // namespace detail
} // namespace quillet
