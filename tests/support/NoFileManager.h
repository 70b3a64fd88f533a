#pragma once
// A desktop on which no program can open a folder: no file manager, no xdg-open, no browser, as Qt's
// desktop services look for them (the desktop's name, then the programs on PATH). For the fixture's
// life PATH names an empty folder, the desktop variables are unset and any handler a test installed
// for "file" addresses is taken away (so it must be set again afterwards by the test that owns it).
#include <QByteArray>
#include <QDesktopServices>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

namespace vistro::test {

class NoFileManager
{
public:
    NoFileManager()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
            m_wasSet.append(qEnvironmentVariableIsSet(name));
            qunsetenv(name);
        }
        qputenv("PATH", QFile::encodeName(m_emptyBin.path()));
    }
    ~NoFileManager()
    {
        for (int i = 0; i < m_saved.size(); ++i) {
            if (m_wasSet.at(i)) {
                qputenv(m_saved.at(i).first, m_saved.at(i).second);
            } else {
                qunsetenv(m_saved.at(i).first);
            }
        }
    }
    NoFileManager(const NoFileManager&) = delete;
    NoFileManager& operator=(const NoFileManager&) = delete;

private:
    QTemporaryDir m_emptyBin;
    QList<QPair<const char*, QByteArray>> m_saved;
    QList<bool> m_wasSet;
};

} // namespace vistro::test
