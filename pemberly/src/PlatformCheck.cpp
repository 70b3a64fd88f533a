#include "PlatformCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <X11/X.h>
#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace pemberly {
namespace {

// The platform this Qt build starts when nothing else is asked for.
const char kDefaultPlatform[] = "xcb";
const char kPlatformIid[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";
using Clock = std::chrono::steady_clock;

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
Outcome tryCompositor(Deadline limit)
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
    switch (probeCompositor(path, boundsWithin(limit))) {
    case Probe::Unreachable:
        return Outcome::Skipped;
    case Probe::Answers:
        return Outcome::Starts;
    case Probe::Closed:
        qWarning("Pemberly: the Wayland compositor at \"%s\" closed the connection unanswered",
                 path.constData());
        return Outcome::Fails;
    case Probe::Foreign:
        // Qt's client library would wait for the rest of what its bytes seem to announce, or end
        // the process on a protocol error.
        qWarning("Pemberly: the socket of the Wayland compositor at \"%s\" answered with something that is "
                 "not a Wayland compositor",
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

// limit: the end of the whole check.
Outcome tryPlatform(const QByteArray& entry, HeldDisplay& held, Deadline limit)
{
    const QByteArray name = PlatformName(entry);
    if (name.isEmpty() || !pluginLoads(name))
        return Outcome::Skipped;
    if (name == "xcb") {
        switch (held.connect(limit)) {
        case Probe::Answers:
            return Outcome::Starts;
        case Probe::Silent:
            qWarning("Pemberly: the X server of DISPLAY \"%s\" did not answer in time",
                     qgetenv("DISPLAY").constData());
            return Outcome::Fails;
        case Probe::Foreign:
            // libxcb would wait for the rest of the setup reply its bytes seem to announce, or read
            // past it, or take it and have Qt end the process.
            qWarning("Pemberly: DISPLAY \"%s\" answered with something that is not an X server",
                     qgetenv("DISPLAY").constData());
            return Outcome::Fails;
        case Probe::Unreachable:
        case Probe::Closed:
            break;
        }
        return Outcome::Skipped;
    }
    if (name.startsWith("wayland"))
        return tryCompositor(limit);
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

// The user's authorisation for the X server at the other end of fd, found as libxcb finds it for a
// connection of its own: the best entry of the user's authority file (XAUTHORITY, else
// ~/.Xauthority) for the server's address and the display's number, where a local server (a Unix
// socket, the loopback address) is filed under this host's name. Only MIT-MAGIC-COOKIE-1, which is
// handed over as it is filed: libxcb would also compute XDM-AUTHORIZATION-1 (DES over the time and
// the socket's address), which no desktop of today sets up. None found: no authorisation, as
// libxcb then sends.
class XAuthorisation
{
public:
    XAuthorisation(int fd, int display)
    {
        m_xau = ::dlopen("libXau.so.6", RTLD_NOW | RTLD_LOCAL); // libxcb's own dependency
        if (!m_xau)
            return;
        auto best = reinterpret_cast<decltype(&XauGetBestAuthByAddr)>(::dlsym(m_xau, "XauGetBestAuthByAddr"));
        m_dispose = reinterpret_cast<decltype(&XauDisposeAuth)>(::dlsym(m_xau, "XauDisposeAuth"));
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        auto* address = reinterpret_cast<sockaddr*>(&peer);
        if (!best || !m_dispose)
            return;
        if (::getpeername(fd, address, &length) != 0) {
            length = sizeof peer;
            if (::getsockname(fd, address, &length) != 0 || peer.ss_family != AF_UNIX)
                return;
        }
        unsigned short family = FamilyLocal;
        QByteArray filedUnder;
        const in_addr_t loopback = htonl(INADDR_LOOPBACK);
        if (peer.ss_family == AF_INET6) {
            const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
            const char* bytes = reinterpret_cast<const char*>(&in6);
            if (IN6_IS_ADDR_V4MAPPED(&in6)) {
                filedUnder = QByteArray(bytes + 12, 4);
                if (std::memcmp(bytes + 12, &loopback, 4) != 0)
                    family = FamilyInternet;
            } else {
                filedUnder = QByteArray(bytes, sizeof in6);
                if (!IN6_IS_ADDR_LOOPBACK(&in6))
                    family = FamilyInternet6;
            }
        } else if (peer.ss_family == AF_INET) {
            const in_addr& in4 = reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr;
            filedUnder = QByteArray(reinterpret_cast<const char*>(&in4), sizeof in4);
            if (in4.s_addr != loopback)
                family = FamilyInternet;
        } else if (peer.ss_family != AF_UNIX) {
            return; // no other family has authorisations
        }
        if (family == FamilyLocal) {
            char host[256] = {};
            if (::gethostname(host, sizeof host - 1) != 0)
                return;
            filedUnder = host;
        }
        const QByteArray number = QByteArray::number(display);
        char cookie[] = "MIT-MAGIC-COOKIE-1";
        char* names[] = {cookie};
        const int lengths[] = {int(sizeof cookie - 1)};
        m_entry = best(family, static_cast<unsigned short>(filedUnder.size()), filedUnder.constData(),
                       static_cast<unsigned short>(number.size()), number.constData(), 1, names, lengths);
        if (m_entry) {
            m_name = QByteArray(m_entry->name, m_entry->name_length);
            m_data = QByteArray(m_entry->data, m_entry->data_length);
        }
    }
    XAuthorisation(const XAuthorisation&) = delete;
    XAuthorisation& operator=(const XAuthorisation&) = delete;
    ~XAuthorisation()
    {
        if (m_entry)
            m_dispose(m_entry);
        if (m_xau)
            ::dlclose(m_xau);
    }

    // Both empty when there is none.
    QByteArray name() const { return m_name; }
    QByteArray data() const { return m_data; }

private:
    void* m_xau = nullptr;
    decltype(&XauDisposeAuth) m_dispose = nullptr;
    Xauth* m_entry = nullptr;
    QByteArray m_name;
    QByteArray m_data;
};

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
    return PlatformThatStarts(held, Clock::now() + busyAnswerLimit());
}

QByteArray PlatformThatStarts(HeldDisplay& held, Deadline limit)
{
    for (const QByteArray& entry : PlatformCandidates()) {
        switch (tryPlatform(entry, held, limit)) {
        case Outcome::Starts:
            return entry;
        case Outcome::Fails:
            return QByteArray();
        case Outcome::Skipped:
            break;
        }
    }
    return QByteArray();
}

QByteArray FallbackPlatform(const QByteArray& platform)
{
    for (const char* name : {"minimal", "offscreen"}) {
        if (name != PlatformName(platform) && pluginLoads(name))
            return name;
    }
    return QByteArray();
}

Probe HeldDisplay::connect(Deadline limit)
{
    release();
    // The display Qt would use: DISPLAY (this library never passes -display).
    const QByteArray display = qgetenv("DISPLAY");
    const Deadline retryUntil = std::min(limit, Clock::now() + kAnswerTimeout);
    for (;;) {
        const Probe probe = probeXServer(display, boundsWithin(limit));
        if (probe != Probe::Answers && probe != Probe::Closed)
            return probe;
        const Probe opened = open(display, limit);
        if (opened != Probe::Closed && opened != Probe::Unreachable)
            return opened;
        // A server that answered and still refused us will refuse us again. One that dropped the
        // probe unanswered may be in its reset: a bare server (no client but ours) resets when its
        // last client leaves, as the previous call's application just did, drops the connections
        // made meanwhile, and takes new ones once it is back.
        if (probe != Probe::Closed || Clock::now() >= retryUntil)
            return Probe::Closed;
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryPause, retryUntil - Clock::now()));
    }
}

// The xcb plug-in's own connection, made by hand: an X server must accept us with the user's
// authorisation. Its reply is read whole and judged before we take it (XSetupReply.h); libxcb, which
// would trust it, never sees this connection.
Probe HeldDisplay::open(const QByteArray& display, Deadline limit)
{
    const XSocket socket = connectXServer(display, boundsWithin(limit).first);
    if (socket.reached != Probe::Answers)
        return socket.reached;
    const XAuthorisation authorisation(socket.fd, socket.display);
    const Probe accepted =
        setUpXClient(socket.fd, authorisation.name(), authorisation.data(), boundsWithin(limit));
    if (accepted == Probe::Answers) {
        m_fd = socket.fd;
        const auto padded = [](int size) { return (size + 3) / 4 * 4; };
        m_setupSize = 12 + padded(authorisation.name().size()) + padded(authorisation.data().size());
    } else
        ::close(socket.fd);
    return accepted;
}

void HeldDisplay::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QByteArray HeldDisplay::peer() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(&address), int(std::min<size_t>(length, sizeof address)));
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
