/*
 * One process-wide instance, loaded inside the creation lock before the pointer is published, so
 * no caller sees it half read. loadFile resets every field, then reads tags from the XML:
 * VersionType picks the plain or the Neutral tag set, and Translator picks which name
 * getDisplayName returns.
 */
#include "UninstallConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <atomic>

#include "XmlNode.h"

namespace appinstaller {

namespace {

int toInt(const QString& text)
{
    // Missing or non-numeric text gives 0, so " 1 " reads as 1 and an absent VersionType falls
    // back to type 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

UninstallConfig* UninstallConfig::instance()
{
    static std::atomic<UninstallConfig*> s_instance{nullptr};
    static QMutex s_mutex;
    UninstallConfig* p = s_instance.load(std::memory_order_acquire);
    if (!p) {
        QMutexLocker lock(&s_mutex);
        p = s_instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new UninstallConfig; // lives until exit
            p->load();
            s_instance.store(p, std::memory_order_release);
        }
    }
    return p;
}

void UninstallConfig::load()
{
    loadFile(QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("AppConfig.xml"));
}

void UninstallConfig::loadFile(const QString& path)
{
    *this = UninstallConfig();
    XmlNode root;
    // A file that opens but does not parse still gets past here: every lookup then yields empty
    // text, so the type is 0 and the English name takes its fallback.
    if (!root.open(path)) {
        return;
    }
    auto text = [&root](const char* tag) { return root.firstElementByTag(QLatin1String(tag)).text(); };

    m_iVersionType = toInt(text("VersionType"));
    m_iTranslator = toInt(text("Translator"));
    // Only type 1 reads NeutralGUID; 0, 2 or any other value reads GUID.
    m_strGuid = m_iVersionType == 1 ? text("NeutralGUID") : text("GUID");
    if (m_iVersionType == 0) {
        m_strNameEN = text("SoftwareNameEN");
        if (m_strNameEN.isEmpty()) {
            m_strNameEN = QStringLiteral("Vistro");
        }
        m_strNameCH = text("SoftwareNameCH");
        m_strProgramName = text("ProgramName");
    } else if (m_iVersionType == 1) {
        m_strNameEN = text("NeutralNameEN");
        if (m_strNameEN.isEmpty()) {
            m_strNameEN = QStringLiteral("Camlet");
        }
        m_strNameCH = text("NeutralNameCH");
        m_strProgramName = text("NeutralProgramName");
    }
}

QString UninstallConfig::getDisplayName() const
{
    return m_iTranslator == 1 ? m_strNameCH : m_strNameEN;
}

} // namespace appinstaller
