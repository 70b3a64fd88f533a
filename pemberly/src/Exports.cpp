// The exported dialog functions. A caller may be a plain program without Qt: the library then
// creates the QApplication for the dialog's time and removes it afterwards, once it knows that Qt
// will find a platform to start on and that a person sees it (PlatformCheck.h). Otherwise the call
// returns at once with nothing chosen, and says why on the log.
#include "CBarrier.h"
#include "CaptureDevices.h"
#include "DlgDevList.h"
#include "PlatformCheck.h"
#include "pemberly.h"

#include <QApplication>
#include <QThread>

#include <memory>

namespace pemberly {
namespace {

class AppScope
{
public:
    AppScope()
    {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Widgets need a QApplication, and its thread.
            m_usable = qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread() &&
                       seen(QGuiApplication::platformName().toLatin1());
            return;
        }
        // Without a platform that starts, Qt would end the caller's process: no dialog then. The
        // check's X connection stays open until the application has made its own.
        HeldDisplay held;
        const QByteArray platform = PlatformThatStarts(held);
        if (platform.isEmpty()) {
            qWarning("Pemberly: no device dialog, Qt would start no platform here (QT_QPA_PLATFORM \"%s\"); "
                     "nothing chosen",
                     qgetenv("QT_QPA_PLATFORM").constData());
            return;
        }
        if (!seen(PlatformName(platform)))
            return;
        m_owned = std::make_unique<QApplication>(s_argc, s_argv);
        m_usable = true;
    }

    bool usable() const { return m_usable; }

private:
    // A modal dialog that no person sees would hold the caller for ever.
    static bool seen(const QByteArray& platform)
    {
        if (PersonSees(platform))
            return true;
        qWarning("Pemberly: no device dialog, nobody sees the platform \"%s\"; nothing chosen",
                 platform.constData());
        return false;
    }

    static int s_argc;
    static char s_name[];
    static char* s_argv[];
    std::unique_ptr<QApplication> m_owned;
    bool m_usable = false;
};

int AppScope::s_argc = 1;
char AppScope::s_name[] = "Pemberly";
char* AppScope::s_argv[] = {AppScope::s_name, nullptr};

QString runDialog(int kind)
{
    AppScope app;
    if (!app.usable())
        return QString();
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
