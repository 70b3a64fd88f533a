#include "PlatformCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace pemberly {
namespace {

// The platform this Qt build starts when nothing else is asked for.
const char kDefaultPlatform[] = "xcb";
const char kPlatformIid[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";
// Between connections to an X server that dropped ours unanswered.
constexpr std::chrono::milliseconds kRetryPause{20};

bool isPlatformPluginFor(const QJsonObject& metaData, const QByteArray& name)
{
    if (!metaData.value(QStringLiteral("IID")).toString().startsWith(QLatin1String(kPlatformIid)))
        return false;
    const QJsonArray keys =
        metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
    for (const QJsonValue& key : keys) {
        if (key.toString().compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The folders Qt looks in for platform plug-ins before an application object exists, and the
// caller's own folder, which it adds once one does.
QStringList pluginFolders()
{
    QStringList folders;
    const QString direct = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!direct.isEmpty())
        folders << direct;
    QStringList roots =
        QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    roots << QLibraryInfo::location(QLibraryInfo::PluginsPath);
    roots << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& root : qAsConst(roots))
        folders << root + QStringLiteral("/platforms");
    return folders;
}

bool pluginLoads(const QByteArray& name)
{
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        if (isPlatformPluginFor(plugin.metaData(), name))
            return true;
    }
    for (const QString& folder : pluginFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // Reads the plug-in's metadata without loading it; only the one that matches is loaded,
            // and stays loaded for the application that follows.
            QPluginLoader loader(dir.filePath(file));
            if (isPlatformPluginFor(loader.metaData(), name) && loader.load())
                return true;
        }
    }
    return false;
}

enum class Outcome
{
    Skipped, // Qt goes on to the next candidate
    Starts,
    Fails, // Qt takes this platform and then ends the process or waits for ever setting it up
};

// A Wayland client connects to WAYLAND_DISPLAY (default "wayland-0") in XDG_RUNTIME_DIR, or to an
// absolute path, or is handed a connected socket in WAYLAND_SOCKET. Its library finds no
// compositor only when the connection fails; one that takes it and does not answer holds Qt's
// first round trip for ever, and one that closes it ends the process.
Outcome tryCompositor()
{
    if (!qgetenv("WAYLAND_SOCKET").isEmpty())
        return Outcome::Starts;
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return Outcome::Skipped;
        path = runtime + '/' + path;
    }
    switch (probeCompositor(path, std::chrono::steady_clock::now() + kAnswerTimeout)) {
    case Probe::Unreachable:
        return Outcome::Skipped;
    case Probe::Answers:
        return Outcome::Starts;
    case Probe::Closed:
        qWarning("Pemberly: the Wayland compositor at \"%s\" closed the connection unanswered",
                 path.constData());
        return Outcome::Fails;
    case Probe::Silent:
        break;
    }
    qWarning("Pemberly: the Wayland compositor at \"%s\" did not answer in time", path.constData());
    return Outcome::Fails;
}

// A frame-buffer device that answers as one: opens for drawing and tells its screen's size.
bool frameBufferAnswers(const QByteArray& device)
{
    const int fd = ::open(device.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    fb_var_screeninfo screen{};
    const bool answers = ::ioctl(fd, FBIOGET_VSCREENINFO, &screen) == 0;
    ::close(fd);
    return answers;
}

// A DRM card node that opens for drawing, as the EGL platforms' KMS back end needs.
bool drmCardOpens()
{
    const QDir dri(QStringLiteral("/dev/dri"));
    for (const QString& card : dri.entryList({QStringLiteral("card*")}, QDir::System | QDir::Files)) {
        const int fd =
            ::open(QFile::encodeName(dri.filePath(card)).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

// An entry's "key=value" argument ("linuxfb:fb=/dev/fb1"), empty when not given.
QByteArray argument(const QByteArray& entry, const QByteArray& key)
{
    const QList<QByteArray> parts = entry.split(':');
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i].startsWith(key + '='))
            return parts[i].mid(key.size() + 1);
    }
    return QByteArray();
}

Outcome tryPlatform(const QByteArray& entry, HeldDisplay& held)
{
    const QByteArray name = PlatformName(entry);
    if (name.isEmpty() || !pluginLoads(name))
        return Outcome::Skipped;
    if (name == "xcb") {
        switch (held.connect()) {
        case Probe::Answers:
            return Outcome::Starts;
        case Probe::Silent:
            qWarning("Pemberly: the X server of DISPLAY \"%s\" did not answer in time",
                     qgetenv("DISPLAY").constData());
            return Outcome::Fails;
        case Probe::Unreachable:
        case Probe::Closed:
            break;
        }
        return Outcome::Skipped;
    }
    if (name.startsWith("wayland"))
        return tryCompositor();
    if (name == "linuxfb") {
        QByteArray device = argument(entry, "fb");
        if (device.isEmpty())
            device = "/dev/fb0";
        return frameBufferAnswers(device) ? Outcome::Starts : Outcome::Fails;
    }
    if (name == "eglfs" || name == "minimalegl") {
        // Their back ends draw through a DRM card (KMS) or a frame buffer; without either, EGL finds
        // no display and Qt ends the process.
        QByteArray device = qgetenv("QT_QPA_EGLFS_FB");
        if (device.isEmpty())
            device = "/dev/fb0";
        return drmCardOpens() || frameBufferAnswers(device) ? Outcome::Starts : Outcome::Fails;
    }
    return Outcome::Starts;
}

} // namespace

QList<QByteArray> PlatformCandidates()
{
    QByteArray names = qgetenv("QT_QPA_PLATFORM");
    if (names.isEmpty()) {
        // As QGuiApplication chooses: the session type may pick Wayland (not on GNOME, where Qt 5
        // ignores it), and the default stays behind it as the fallback.
        names = kDefaultPlatform;
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        const QByteArray desktops =
            qgetenv("XDG_CURRENT_DESKTOP").toLower() + ' ' + qgetenv("XDG_SESSION_DESKTOP").toLower();
        if (session == "wayland" && !desktops.contains("gnome"))
            names = "wayland";
        if (!names.contains(kDefaultPlatform))
            names += QByteArray(";") + kDefaultPlatform;
    }
    QList<QByteArray> candidates;
    for (const QByteArray& entry : names.split(';')) {
        if (!PlatformName(entry).isEmpty())
            candidates << entry.trimmed();
    }
    return candidates;
}

QByteArray PlatformName(const QByteArray& entry)
{
    return entry.split(':').first().trimmed().toLower();
}

QByteArray PlatformThatStarts(HeldDisplay& held)
{
    for (const QByteArray& entry : PlatformCandidates()) {
        switch (tryPlatform(entry, held)) {
        case Outcome::Starts:
            return PlatformName(entry);
        case Outcome::Fails:
            return QByteArray();
        case Outcome::Skipped:
            break;
        }
    }
    return QByteArray();
}

Probe HeldDisplay::connect()
{
    using Clock = std::chrono::steady_clock;
    release();
    // The display Qt would use: DISPLAY (this library never passes -display).
    const QByteArray display = qgetenv("DISPLAY");
    const Clock::time_point retryUntil = Clock::now() + kAnswerTimeout;
    for (;;) {
        const Probe probe = probeXServer(display, Clock::now() + kAnswerTimeout);
        if (probe == Probe::Silent)
            return probe;
        if (open())
            return Probe::Answers;
        // A server that answered and still refused us will refuse us again. One that dropped the
        // probe unanswered may be in its reset: a bare server (no client but ours) resets when its
        // last client leaves, as the previous call's application just did, drops the connections
        // made meanwhile, and takes new ones once it is back.
        if (probe != Probe::Closed || Clock::now() >= retryUntil)
            return probe == Probe::Answers ? Probe::Closed : probe;
        std::this_thread::sleep_for(kRetryPause);
    }
}

// The xcb plug-in's own connection, through the library it uses: an X server must accept us.
bool HeldDisplay::open()
{
    m_xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!m_xcb)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    auto connectTo = reinterpret_cast<Connect>(::dlsym(m_xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(m_xcb, "xcb_connection_has_error"));
    if (connectTo && hasError && ::dlsym(m_xcb, "xcb_disconnect")) {
        m_connection = connectTo(nullptr, nullptr);
        if (m_connection && hasError(m_connection) == 0)
            return true;
    }
    release();
    return false;
}

void HeldDisplay::release()
{
    if (m_connection) {
        // xcb_connect hands back an object to disconnect even when it failed.
        using Disconnect = void (*)(void*);
        reinterpret_cast<Disconnect>(::dlsym(m_xcb, "xcb_disconnect"))(m_connection);
        m_connection = nullptr;
    }
    if (m_xcb) {
        ::dlclose(m_xcb);
        m_xcb = nullptr;
    }
}

bool PersonSees(const QByteArray& platform)
{
    const QByteArray name = platform.toLower();
#ifdef VISTRO_TEST_CONTROL
    if (name == "offscreen")
        return true;
#endif
    return name == "xcb" || name.startsWith("wayland") || name == "eglfs" || name == "linuxfb" ||
           name == "minimalegl" || name == "vnc";
}

} // namespace pemberly
