#pragma once
// The sign-on program speaks the host's interface language, which the host passes as the program's
// only argument: 0 English, 1 Simplified Chinese, 2 Russian (the host's own language numbers).
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace qorsso {

enum SignOnLanguage
{
    SignOnEnglish = 0,
    SignOnSimplifiedChinese = 1,
    SignOnRussian = 2
};

// The language an argument names; a missing, unknown or malformed argument means English.
SignOnLanguage LanguageFromArgument(const QStringList& arguments);

// Installs the host's translation file of the language from translationsFolder (the sign-on texts
// travel in it) and Qt's own catalog for the standard texts. Returns the files installed; the
// translators belong to app.
QStringList InstallLanguage(QCoreApplication& app, SignOnLanguage language,
                            const QString& translationsFolder);

} // namespace qorsso
