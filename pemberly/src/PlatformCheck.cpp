#include "PlatformCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace pemberly {
namespace {

// The platform this Qt build starts when nothing else is asked for.
const char kDefaultPlatform[] = "xcb";
const char kPlatformIid[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";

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

// The xcb plug-in's own connection, through the library it uses: an X server must accept us.
bool xServerAnswers()
{
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect && hasError && disconnect) {
        // The display Qt would use: DISPLAY (this library never passes -display).
        void* connection = connect(nullptr, nullptr);
        answers = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    ::dlclose(xcb);
    return answers;
}

// A Wayland client connects to WAYLAND_DISPLAY (default "wayland-0") in XDG_RUNTIME_DIR, or to an
// absolute path, or is handed a connected socket in WAYLAND_SOCKET.
bool compositorAnswers()
{
    if (!qgetenv("WAYLAND_SOCKET").isEmpty())
        return true;
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool canStart(const QByteArray& name)
{
    if (name.isEmpty() || !pluginLoads(name))
        return false;
    if (name == "xcb")
        return xServerAnswers();
    if (name.startsWith("wayland"))
        return compositorAnswers();
    return true;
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
        const QByteArray name = entry.split(':').first().trimmed().toLower();
        if (!name.isEmpty())
            candidates << name;
    }
    return candidates;
}

bool PlatformCanStart()
{
    for (const QByteArray& name : PlatformCandidates()) {
        if (canStart(name))
            return true;
    }
    return false;
}

} // namespace pemberly
