/*
 * Keeps the language, skin, edition, ignored update version and update feed folder in the INI
 * configuration file, and applies language and skin to the running application. Getters read the
 * file afresh under m_mutex, so a stored change shows at the next read. Installing translators,
 * retranslating live widgets and styling all run on the GUI thread through onGuiThread, which
 * blocks the caller until they finish. The change methods store first and touch the GUI only after
 * the store succeeded.
 */
#include "basalt/AppConfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include "BasaltPaths.h"
#include "basalt/ITranslationSupport.h"
#include "keelson/Log.h"
#include "quillet/QuilletSkin.h"
#include "quillet/QuilletUtil.h"

#ifndef BASALT_APP_VERSION
// This is the version used when the build defines none; getAppBaseInfo reports it and init logs
// it.
#define BASALT_APP_VERSION "1.0.0.1"
#endif

namespace basalt {

// A skin number means the same in Basalt's configuration and in Quillet.
static_assert(int(SkinWhiteRed) == int(quillet::SkinWhiteRed) &&
                  int(SkinBlackRed) == int(quillet::SkinBlackRed),
              "Basalt and Quillet number the skins alike");

namespace {

// INI keys in "section/name" form, all in the file named by detail::configFile.
const char* const kLanguageKey = "App/Language";
const char* const kSkinKey = "App/Skin";
const char* const kAppTypeKey = "App/AppType";
const char* const kIgnoredKey = "Upgrade/IgnoredVersion";
const char* const kFeedKey = "Upgrade/FeedFolder";

// Accepts every value from LanguageEnglish to LanguageRussian inclusive, so it relies on those
// enumerators bounding one contiguous range.
bool validLanguage(int language)
{
    return language >= LanguageEnglish && language <= LanguageRussian;
}

bool validSkin(int skin)
{
    return skin == SkinWhiteRed || skin == SkinBlackRed;
}

// A missing key, text that is not a number, or a value that valid rejects gives fallback; for
// example, a stored skin of 7 reads as SkinWhiteRed.
int storedInt(const char* key, int fallback, bool (*valid)(int))
{
    QSettings settings(detail::configFile(), QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && valid(value) ? value : fallback;
}

// sync forces the write now, so status reports the disk result; callers hold m_mutex, which
// serialises writers of the file.
bool storeValue(const char* key, const QVariant& value)
{
    QSettings settings(detail::configFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        KLOG_ERROR("Configuration value %s could not be stored", key);
        return false;
    }
    return true;
}

// Null when there is no application object or it is a QCoreApplication without widgets.
QApplication* guiApp()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Runs fn on the GUI thread and waits for it.
template <typename Fn> void onGuiThread(Fn fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application or already on the GUI thread, fn runs directly. Otherwise the caller
    // waits until the GUI thread's event loop runs fn, so that loop must be running.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void retranslateLiveWidgets()
{
    if (!guiApp()) {
        return;
    }
    // Collect first: a retranslate may create or delete widgets.
    QList<QPointer<QWidget>> targets;
    // dynamic_cast keeps only widgets that implement ITranslationSupport.
    for (QWidget* w : QApplication::allWidgets()) {
        if (dynamic_cast<ITranslationSupport*>(w)) {
            targets.append(w);
        }
    }
    // A QPointer turns null when an earlier retranslate deleted its widget, so deleted widgets are
    // skipped.
    for (const QPointer<QWidget>& w : targets) {
        if (w) {
            if (auto* t = dynamic_cast<ITranslationSupport*>(w.data())) {
                t->retranslate();
            }
        }
    }
}

} // namespace

AppConfig::AppConfig() = default;

AppConfig::~AppConfig() = default;

// Reads the stored language and skin and, in a GUI application, installs the translators and
// applies the skin on the GUI thread; it returns true in every case.
bool AppConfig::init(const QString& param)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(param.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        KLOG_WARN("Application parameter is not a JSON object: %s", error.errorString().toUtf8().constData());
    }
    const int language = getLanguageType();
    const int skin = getAppBaseInfo().iSkin;
    KLOG_INFO("Application configuration: version %s, language %d, skin %d, edition %d", BASALT_APP_VERSION,
              language, skin, getAppType());
    if (guiApp()) {
        onGuiThread([this, language, skin] {
            installTranslators(language);
            applySkin(skin);
        });
    }
    return true;
}

AppBaseInfo AppConfig::getAppBaseInfo() const
{
    QMutexLocker lock(&m_mutex);
    AppBaseInfo info;
    info.strVersion = QStringLiteral(BASALT_APP_VERSION);
    info.iLanguage = storedInt(kLanguageKey, LanguageEnglish, validLanguage);
    info.iSkin = storedInt(kSkinKey, SkinWhiteRed, validSkin);
    // Only AppTypeBrand or AppTypeNeutral is accepted; any other stored value gives AppTypeBrand,
    // and the product name follows the edition.
    info.iAppType =
        storedInt(kAppTypeKey, AppTypeBrand, [](int v) { return v == AppTypeBrand || v == AppTypeNeutral; });
    info.strProductName =
        info.iAppType == AppTypeNeutral ? QStringLiteral("Camlet") : QStringLiteral("Vistro");
    // A fixed list, independent of which translation files are installed.
    info.vecLanguages = {LanguageEnglish, LanguageSimplifiedChinese, LanguageRussian};
    return info;
}

int AppConfig::getLanguageType() const
{
    return getAppBaseInfo().iLanguage;
}

int AppConfig::getAppType() const
{
    return getAppBaseInfo().iAppType;
}

bool AppConfig::changeLanguage(int language)
{
    if (!validLanguage(language)) {
        KLOG_WARN("Unknown language %d refused", language);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        // A failed store returns before any GUI change, so the running language stays as it was.
        if (!storeValue(kLanguageKey, language)) {
            return false;
        }
    }
    // The lock is released before this call: a GUI-thread read of the configuration would
    // otherwise wait on a lock held by a caller that is itself waiting for the GUI thread.
    onGuiThread([this, language] {
        installTranslators(language);
        retranslateLiveWidgets();
    });
    KLOG_INFO("Language changed to %d", language);
    return true;
}

bool AppConfig::changeSkin(int skin)
{
    if (!validSkin(skin)) {
        KLOG_WARN("Unknown skin %d refused", skin);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!storeValue(kSkinKey, skin)) {
            return false;
        }
    }
    // Runs outside the lock for the same reason as in changeLanguage.
    onGuiThread([this, skin] { applySkin(skin); });
    KLOG_INFO("Skin changed to %d", skin);
    return true;
}

void AppConfig::ignoreVersion(const QString& version)
{
    QMutexLocker lock(&m_mutex);
    // The result is not passed on; a failure is only logged.
    storeValue(kIgnoredKey, version);
}

QString AppConfig::ignoredVersion() const
{
    QMutexLocker lock(&m_mutex);
    QSettings settings(detail::configFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    // An empty string when nothing was ignored.
    return settings.value(kIgnoredKey).toString();
}

QString AppConfig::updateFeedFolder() const
{
    QMutexLocker lock(&m_mutex);
    QSettings settings(detail::configFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(kFeedKey).toString();
}

// Each listed .qm file is matched against the language's suffixes. For Chinese, both "app_zh.qm"
// and "app_zh_CN.qm" match, because "_zh.qm" alone does not end "_zh_CN.qm". An unknown language
// gives an empty list.
QStringList AppConfig::translationFiles(int language)
{
    QStringList suffixes;
    switch (language) {
    case LanguageEnglish:
        suffixes << "_en.qm";
        break;
    case LanguageSimplifiedChinese:
        suffixes << "_zh.qm"
                 << "_zh_CN.qm";
        break;
    case LanguageRussian:
        suffixes << "_ru.qm";
        break;
    default:
        return {};
    }
    QStringList files;
    const QDir dir(detail::programFolder() + "/translations");
    for (const QString& name : dir.entryList({"*.qm"}, QDir::Files, QDir::Name)) {
        for (const QString& suffix : suffixes) {
            if (name.endsWith(suffix)) {
                files << dir.filePath(name);
                // Stops at the first matching suffix, so a file is never listed twice.
                break;
            }
        }
    }
    return files;
}

QString AppConfig::qtTranslationFile(int language)
{
    QString locale;
    switch (language) {
    case LanguageSimplifiedChinese:
        locale = QStringLiteral("zh_CN");
        break;
    case LanguageRussian:
        locale = QStringLiteral("ru");
        break;
    // English and unknown values get no Qt catalog, since Qt's own texts are English.
    default:
        return {};
    }
    const QString file =
        QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).filePath("qtbase_" + locale + ".qm");
    if (!QFile::exists(file)) {
        KLOG_WARN("Qt's catalog %s is not installed; Qt's own texts stay English", file.toUtf8().constData());
        return {};
    }
    return file;
}

void AppConfig::installTranslators(int language)
{
    // Each translator leaves the application's list before clear destroys it, so the application
    // never keeps a pointer to a deleted translator.
    for (auto& t : m_translators) {
        QCoreApplication::removeTranslator(t.get());
    }
    m_translators.clear();
    QStringList files = translationFiles(language);
    // Qt's catalog first: translators installed later are asked first, so the program's own
    // wording wins where both carry a text.
    const QString qtFile = qtTranslationFile(language);
    if (!qtFile.isEmpty()) {
        files.prepend(qtFile);
    }
    for (const QString& file : files) {
        auto translator = std::make_unique<QTranslator>();
        // A file that fails to load is skipped; the others still apply.
        if (translator->load(file)) {
            QCoreApplication::installTranslator(translator.get());
            m_translators.push_back(std::move(translator));
        } else {
            KLOG_WARN("Translation file %s could not be loaded", file.toUtf8().constData());
        }
    }
}

void AppConfig::applySkin(int skin)
{
    QApplication* app = guiApp();
    // Without a GUI application there is nothing to style.
    if (!app) {
        return;
    }
    // Quillet owns the skins (numbering, colours, the controls' sheet); the program's own rules
    // follow, with the same colours.
    quillet::ApplySkin(skin);
    QFile extra(QStringLiteral(":/skins/basalt.qss"));
    if (!extra.open(QIODevice::ReadOnly)) {
        KLOG_ERROR("Style sheet %s is missing", extra.fileName().toUtf8().constData());
        return;
    }
    // The program's rules are appended after Quillet's sheet, so they come later than Quillet's. A
    // missing resource leaves only Quillet's sheet in place.
    app->setStyleSheet(app->styleSheet() + QLatin1Char('\n') +
                       quillet::TransStyleSheetMark(QString::fromUtf8(extra.readAll()), false));
}

} // namespace basalt
