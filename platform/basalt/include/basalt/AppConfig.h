#pragma once
// The application configuration: version, interface language, skin, edition and the update feed.
// Language, skin, edition and the skipped version are kept in the user configuration folder.
#include "basalt/BasaltExport.h"
#include <QMutex>
#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

#include "keelson/Singleton.h"

namespace basalt {

enum LanguageType
{
    LanguageEnglish = 0,
    LanguageSimplifiedChinese = 1,
    LanguageRussian = 2
};
enum SkinType
{
    SkinWhiteRed = 0,
    SkinBlackRed = 1
};
enum AppType
{
    AppTypeBrand = 0,
    AppTypeNeutral = 1
};

struct BASALT_API AppBaseInfo
{
    QString strVersion;     // four dotted numbers, e.g. "1.0.0.1"
    QString strProductName; // "Vistro" or "Camlet", by edition
    int iLanguage = LanguageEnglish;
    int iSkin = SkinWhiteRed;
    int iAppType = AppTypeBrand;
    std::vector<int> vecLanguages; // languages the program offers
};

class BASALT_API AppConfig : public keelson::CSingleton<AppConfig>
{
public:
    AppConfig();
    ~AppConfig();

    // Reads the stored configuration and puts language and skin into effect (translators and style
    // sheet, when an application object exists). param is a JSON object; "{}" is the usual value.
    // A second call reads the configuration again.
    bool init(const QString& param); // always true; a bad parameter is logged

    AppBaseInfo getAppBaseInfo() const;
    int getLanguageType() const;
    // 0 brand edition, 1 neutral edition.
    int getAppType() const;

    // Makes the language current and lasting, installs its translators and calls retranslate on
    // every live ITranslationSupport widget before it returns. GUI thread only. An unknown language
    // is refused (false) and changes nothing.
    [[nodiscard]] bool changeLanguage(int language);
    // Makes the skin current and lasting and applies it through Quillet (quillet::ApplySkin, so the
    // controls look as in the gallery), followed by the main program's own rules. Unknown skins are
    // refused.
    [[nodiscard]] bool changeSkin(int skin);
    // Records a version the user chose to skip; an optional update to it is not offered again.
    void ignoreVersion(const QString& version);
    QString ignoredVersion() const;

    // The folder holding the local update feed (manifest and package); empty: no feed.
    QString updateFeedFolder() const;

    // Translation files of a language in the program's "translations" folder.
    static QStringList translationFiles(int language);
    // Qt's own catalog of a language (standard buttons, the folder chooser), from the translations
    // folder of the Qt the program runs on. Empty for English, whose texts Qt carries itself, and
    // when the catalog is not installed.
    static QString qtTranslationFile(int language);

private:
    void installTranslators(int language);
    void applySkin(int skin);

    mutable QMutex m_mutex;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

} // namespace basalt
