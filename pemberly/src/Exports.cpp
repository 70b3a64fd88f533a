// The exported dialog functions. A caller may be a plain program without Qt: the library then
// creates the QApplication for the dialog's time and removes it afterwards, once it knows that Qt
// will find a platform to start on and that a person sees it (PlatformCheck.h), and keeps a
// fallback platform behind it for Qt in case the display fails Qt after all, or never answers Qt's
// own connection (ConnectionWatch.h). Otherwise the call returns at once with nothing chosen, and
// says why on the log.
#include "CBarrier.h"
#include "CaptureDevices.h"
#include "ConnectionWatch.h"
#include "DlgDevList.h"
#include "NoSigpipe.h"
#include "PlatformCheck.h"
#include "pemberly.h"

#include <QApplication>
#include <QThread>

#include <chrono>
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
        const Deadline limit = std::chrono::steady_clock::now() + busyAnswerLimit();
        const QByteArray platform = PlatformThatStarts(held, limit);
        if (platform.isEmpty()) {
            qWarning("Pemberly: no device dialog, Qt would start no platform here (QT_QPA_PLATFORM \"%s\"); "
                     "nothing chosen",
                     qgetenv("QT_QPA_PLATFORM").constData());
            return;
        }
        if (!seen(PlatformName(platform)))
            return;
        // Qt is given the platform the check found, and a fallback behind it: a server can still
        // refuse Qt's own connection after answering the check, and Qt would end the process where
        // it finds no platform. Landing on the fallback means no display.
        const QByteArray fallback = FallbackPlatform(platform);
        m_platformArgument = fallback.isEmpty() ? platform : platform + ';' + fallback;
        m_argv[1] = s_platformOption;
        m_argv[2] = m_platformArgument.data();
        m_argc = 3;
        // Qt's own connection has no time limit of its own: the check's deadline bounds it too, a few
        // seconds at least. Cut, it sends Qt to the fallback; without one, Qt would end the process
        // instead.
        ConnectionWatch watch(fallback.isEmpty() ? QByteArray() : held.peer(), held.setupSize(), limit);
        {
            // A server that closes Qt's connection at once must not end the caller with SIGPIPE.
            const NoSigpipe noSigpipe;
            m_owned = std::make_unique<QApplication>(m_argc, m_argv);
        }
        const bool cut = watch.finish();
        if (cut)
            qWarning("Pemberly: the X server of DISPLAY \"%s\" did not answer Qt's connection in time",
                     qgetenv("DISPLAY").constData());
        if (!fallback.isEmpty() && QGuiApplication::platformName().toLatin1() == fallback) {
            qWarning("Pemberly: no device dialog, Qt could not start the platform \"%s\"; nothing chosen",
                     platform.constData());
            m_owned.reset();
            return;
        }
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

    static char s_name[];
    static char s_platformOption[];
    // The application's arguments, which Qt keeps (and shortens) for its lifetime: declared before it.
    QByteArray m_platformArgument;
    int m_argc = 1;
    char* m_argv[4] = {s_name, nullptr, nullptr, nullptr};
    std::unique_ptr<QApplication> m_owned;
    bool m_usable = false;
};

char AppScope::s_name[] = "Pemberly";
char AppScope::s_platformOption[] = "-platform";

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
