/*
 * Turns the host's language argument into a SignOnLanguage and loads the matching translation
 * catalogs into the application.
 */
#include "SignOnLanguage.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace qorsso {

SignOnLanguage LanguageFromArgument(const QStringList& arguments)
{
    // Entry 0 is the program path, so the language is the second entry; without it the language is
    // English.
    if (arguments.size() < 2) {
        return SignOnEnglish;
    }
    bool ok = false;
    const int value = arguments.at(1).trimmed().toInt(&ok);
    // Text that is not an integer in the enum's range, such as "7" or "ru", falls back to English.
    if (!ok || value < SignOnEnglish || value > SignOnRussian) {
        return SignOnEnglish;
    }
    return static_cast<SignOnLanguage>(value);
}

QStringList InstallLanguage(QCoreApplication& app, SignOnLanguage language, const QString& translationsFolder)
{
    // English has no Qt catalog, so only the program's own file is looked for; the other languages
    // put Qt's qtbase file first.
    QString suffix = QStringLiteral("en");
    QString qtLocale;
    if (language == SignOnSimplifiedChinese) {
        suffix = QStringLiteral("zh");
        qtLocale = QStringLiteral("zh_CN");
    } else if (language == SignOnRussian) {
        suffix = QStringLiteral("ru");
        qtLocale = QStringLiteral("ru");
    }
    QStringList candidates;
    if (!qtLocale.isEmpty()) {
        candidates << QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath))
                          .filePath(QStringLiteral("qtbase_%1.qm").arg(qtLocale));
    }
    // Installed last, so asked first.
    candidates << QDir(translationsFolder).filePath(QStringLiteral("vistro_%1.qm").arg(suffix));

    QStringList installed;
    for (const QString& file : candidates) {
        if (!QFile::exists(file)) {
            continue;
        }
        // Parented to app so the application deletes it; a file that fails to load or install is
        // deleted here and left out of the returned list.
        auto* translator = new QTranslator(&app);
        if (translator->load(file) && app.installTranslator(translator)) {
            installed << file;
        } else {
            delete translator;
        }
    }
    return installed;
}

} // namespace qorsso
