#pragma once
// What the uninstaller removes, from "AppConfig.xml" beside its executable: the edition, the registry
// GUID, the display names and the client program's file name.
//
// One instance per process, read once when it is created and only read afterwards, so the GUI thread
// and the uninstall worker use it without locking. loadFile exists for tests that switch
// configurations while nothing else runs.
#include <QString>

namespace appinstaller {

class UninstallConfig
{
public:
    static UninstallConfig* instance();

    // Reads QCoreApplication::applicationDirPath() + "/AppConfig.xml".
    void load();
    void loadFile(const QString& path);

    QString getGuid() const { return m_strGuid; }
    int getVersionType() const { return m_iVersionType; }
    int getTranslator() const { return m_iTranslator; }
    QString getProgramName() const { return m_strProgramName; }
    QString getSoftwareNameEN() const { return m_strNameEN; }
    QString getSoftwareNameCH() const { return m_strNameCH; }
    // The English name for Translator 0, the Chinese one for 1; any other value falls back to the
    // English name, which a read file always has.
    QString getDisplayName() const;

private:
    UninstallConfig() = default;

    QString m_strGuid;
    int m_iVersionType = 0;
    int m_iTranslator = 0;
    QString m_strNameEN;
    QString m_strNameCH;
    QString m_strProgramName;
};

} // namespace appinstaller
