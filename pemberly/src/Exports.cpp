// The exported dialog functions. A caller with its own QApplication gets the dialog on it, when it
// calls on the application's thread; any other caller (a plain program without Qt, say) gets it in
// the helper program (HelperProcess.h), so that no display server can hold or end the caller.
#include "CBarrier.h"
#include "CaptureDevices.h"
#include "DlgDevList.h"
#include "HelperProcess.h"
#include "PersonSees.h"
#include "pemberly.h"

#include <QApplication>
#include <QThread>

#include <memory>

namespace pemberly {
namespace {

// The caller's own application, when the dialog can run on it here.
bool callerHasApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

QString runDialog(int kind)
{
    if (!callerHasApplication())
        return ShowInHelper(kind).value_or(QString());
    // A modal dialog that no person sees would hold the caller for ever.
    const QByteArray platform = QGuiApplication::platformName().toLatin1();
    if (!PersonSees(platform)) {
        qWarning("Pemberly: no device dialog, nobody sees the platform \"%s\"; nothing chosen",
                 platform.constData());
        return QString();
    }
    auto dialog = std::make_unique<DlgDevList>(kind);
    dialog->exec();
    return dialog->device();
}

int showDeviceDialog(int kind, char16_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return 0;
    buffer[0] = 0;
    return copyChoice(runDialog(kind), buffer, capacity);
}

} // namespace
} // namespace pemberly

using namespace pemberly;

extern "C" int ShowTestDlg(void)
{
    return cBarrier("ShowTestDlg", 0, [] {
        runDialog(VideoInput);
        return 0;
    });
}

// A failure leaves the caller's buffer empty, as when nothing was chosen.
extern "C" int ShowVideoDevDlg(char16_t* buffer, int capacity)
{
    return cBarrier("ShowVideoDevDlg", 0, [&] { return showDeviceDialog(VideoInput, buffer, capacity); });
}

extern "C" int ShowAudioDevDlg(char16_t* buffer, int capacity)
{
    return cBarrier("ShowAudioDevDlg", 0, [&] { return showDeviceDialog(AudioInput, buffer, capacity); });
}
