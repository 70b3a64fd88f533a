/*
 * Builds a throwaway installed copy of the product for the uninstaller tests and points the
 * process at it. The constructor must run first: it sends HOME and the XDG folders into the
 * temporary folder and redirects the registry folder. install() then writes the files, shortcuts
 * and Uninstall entry for an Edition and loads the written AppConfig.xml into the UninstallConfig
 * singleton. AppConfigXml and install read the same Edition, so the config, the registry key and
 * the shortcuts name one GUID and one set of names. The destructor clears the registry folder and
 * running-uninstaller overrides.
 */
#pragma once
// An installed copy of the product in a temporary world: HOME, the XDG folders and the registry
// folder all live in one temporary folder, so the uninstall under test can reach nothing else.
//
// The copy: a program folder with the client, the uninstaller (which the steps take for the running
// one), a subfolder and AppConfig.xml; its Uninstall entry; desktop shortcuts and Start-menu folders
// for the English and Chinese names.
#include <QTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/RegistryHelper.h"
#include "config/UninstallConfig.h"
#include "steps/UninstallerTestControl.h"
#include "win32/Registry.h"
#include "win32/Win32TestControl.h"

// Test-side description of an installed edition; versionType 1 selects the neutral GUID and names,
// and any other value selects the branded ones.
struct Edition
{
    int versionType = 0;
    int translator = 0;
    QString guid = QStringLiteral("{A1B2C3D4-0000-4000-8000-000000000001}");
    QString neutralGuid = QStringLiteral("{A1B2C3D4-0000-4000-8000-000000000002}");
    QString nameEN = QStringLiteral("Vistro Suite");
    QString nameCH = QStringLiteral("维斯特罗");
    QString program = QStringLiteral("Vistro");
};

// For versionType 1 the edition's names go into the Neutral* elements and "Other" into the
// Software* ones; any other value does the reverse. With versionType 0, SoftwareNameEN gets nameEN
// and NeutralNameEN gets "Other".
inline QByteArray AppConfigXml(const Edition& e)
{
    const bool neutral = e.versionType == 1;
    QString xml;
    QTextStream out(&xml);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setup>\n"
        << "  <Version>1.0.0.1</Version>\n  <CompanyName>Norvane</CompanyName>\n"
        << "  <VersionType>" << e.versionType << "</VersionType>\n"
        << "  <Translator>" << e.translator << "</Translator>\n"
        << "  <Ids><GUID>" << e.guid << "</GUID><NeutralGUID>" << e.neutralGuid << "</NeutralGUID></Ids>\n"
        << "  <Names>\n"
        << "    <SoftwareNameEN>" << (neutral ? QStringLiteral("Other") : e.nameEN) << "</SoftwareNameEN>\n"
        << "    <SoftwareNameCH>" << (neutral ? QStringLiteral("Other") : e.nameCH) << "</SoftwareNameCH>\n"
        << "    <NeutralNameEN>" << (neutral ? e.nameEN : QStringLiteral("Other")) << "</NeutralNameEN>\n"
        << "    <NeutralNameCH>" << (neutral ? e.nameCH : QStringLiteral("Other")) << "</NeutralNameCH>\n"
        << "  </Names>\n"
        << "  <InstallPath>/opt/Vistro</InstallPath>\n"
        << "  <ProgramName>" << (neutral ? QStringLiteral("Other") : e.program) << "</ProgramName>\n"
        << "  <NeutralProgramName>" << (neutral ? e.program : QStringLiteral("Other"))
        << "</NeutralProgramName>\n"
        << "  <Components><Component><Name>Main</Name><FilePath>Vistro</FilePath></Component></Components>\n"
        << "</Setup>\n";
    // The stream buffers its output; without the flush, xml could still be missing text when it is
    // converted.
    out.flush();
    return xml.toUtf8();
}

// Parent folders are created first. QVERIFY2 returns from this function on failure, so the write
// is skipped and the failing path is reported.
inline void WriteFile(const QString& path, const QByteArray& data = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

class InstallFixture
{
public:
    // QVERIFY here returns only from the constructor, so a failed temporary folder leaves the
    // paths unset.
    InstallFixture()
    {
        QVERIFY(m_root.isValid());
        home = m_root.filePath(QStringLiteral("home"));
        programDir = m_root.filePath(QStringLiteral("programs/Vistro"));
        registryDir = m_root.filePath(QStringLiteral("registry"));
        QDir().mkpath(home);
        QDir().mkpath(programDir);
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        // The variable is removed before the registry folder is set to registryDir inside the
        // temporary folder.
        qunsetenv("VISTRO_REGISTRY_DIR");
        win32::SetRegistryFolderForTest(registryDir);
    }
    ~InstallFixture()
    {
        win32::SetRegistryFolderForTest(QString());
        appinstaller::SetRunningUninstallerForTest(QString());
    }

    QString desktop() const { return home + QStringLiteral("/Desktop"); }
    QString applications() const { return home + QStringLiteral("/.local/share/applications"); }
    QString configFile() const { return programDir + QStringLiteral("/AppConfig.xml"); }
    QString uninstaller() const { return programDir + QStringLiteral("/Uninstall"); }
    // uninstallRoot ends with a backslash, so the guid is appended directly after it.
    QString keyPath(const QString& guid) const
    {
        return QStringLiteral("HKEY_LOCAL_MACHINE\\") + appinstaller::RegistryHelper::uninstallRoot() + guid;
    }

    // Lays out the copy of the edition and loads its configuration; location overrides what the
    // entry records (an empty QString records the program folder, a null one records nothing).
    void install(const Edition& e = Edition(), const QString* location = nullptr)
    {
        edition = e;
        // The client is written under the edition's program name, so a test can change that name.
        WriteFile(programDir + QLatin1Char('/') + e.program, "#!/bin/sh\n");
        WriteFile(uninstaller(), "#!/bin/sh\n");
        // The uninstaller steps treat this file as the running uninstaller.
        appinstaller::SetRunningUninstallerForTest(uninstaller());
        WriteFile(programDir + QStringLiteral("/plugins/libCamwise.so"));
        WriteFile(programDir + QStringLiteral("/translations/vistro_en.qm"));
        WriteFile(configFile(), AppConfigXml(e));
        // For each non-empty name, a shortcut goes on the desktop and a same-named .desktop file
        // goes into its own folder under applications; an empty name writes neither.
        for (const QString& name : {e.nameEN, e.nameCH}) {
            if (!name.isEmpty()) {
                WriteFile(desktop() + QLatin1Char('/') + name + QStringLiteral(".desktop"),
                          "[Desktop Entry]\n");
                WriteFile(applications() + QLatin1Char('/') + name + QStringLiteral("/") + name +
                              QStringLiteral(".desktop"),
                          "[Desktop Entry]\n");
            }
        }
        // The entry's GUID follows the same versionType rule the config reader uses, so the entry
        // is the one that reader selects.
        const QString guid = e.versionType == 1 ? e.neutralGuid : e.guid;
        win32::RegistryKey key(keyPath(guid));
        key.setValue(QStringLiteral("DisplayName"), e.nameEN);
        key.setValue(QStringLiteral("DisplayVersion"), QStringLiteral("1.0.0.1"));
        // A null pointer records programDir, and a null QString records no value. Any other
        // string, even an empty one, is written as it stands.
        if (!location) {
            key.setValue(QStringLiteral("InstallLocation"), programDir);
        } else if (!location->isNull()) {
            key.setValue(QStringLiteral("InstallLocation"), *location);
        }
        // Writes the key to the registry folder; a failed write fails the test here.
        QVERIFY(key.sync());
        // The config is loaded last, after the file it reads has been written.
        appinstaller::UninstallConfig::instance()->loadFile(configFile());
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    QString home;
    QString programDir;
    QString registryDir;
    Edition edition;

private:
    // Deleted with all its contents when the fixture is destroyed.
    QTemporaryDir m_root;
};
