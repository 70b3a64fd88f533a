#pragma once
// Shared between the desktop services and their test seam.
#include <QMutex>
#include <QStringList>

#include "keelson/CallRecorder.h"

namespace commontoolsfw {
namespace detail {

struct DesktopState
{
    QMutex mutex;
    // While set, the folder chooser answers from the script instead of showing a dialog.
    bool chooserScripted = false;
    QStringList chooserAnswers;
    keelson::test::FaultInjector faults;
    keelson::test::CallJournal journal;
};

DesktopState& desktopState();

} // namespace detail
} // namespace commontoolsfw
