/*
 * Installs the translations at start-up: every .qm file in the translations folder under
 * GetTargetPath whose name ends in "_zh" for a Chinese locale, or in "_en" for any other locale.
 */
#include "Application.h"

#include <QDir>
#include <QLocale>
#include <QTranslator>

#include "quillet/QuilletPath.h"

namespace appinstaller {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    loadTranslators();
}

void Application::loadTranslators()
{
    installTranslators(*this);
}

void Application::installTranslators(QCoreApplication& app)
{
    // "translations/" is appended with no separator of its own, so the returned path must end with
    // one.
    const QString folder = GetTargetPath() + QStringLiteral("translations/");
    const QString pattern =
        QLocale().language() == QLocale::Chinese ? QStringLiteral("*_zh.qm") : QStringLiteral("*_en.qm");
    const QStringList files = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Parented to the application so it lives as long as the application; Qt searches the most
        // recently installed translator first, so for a text found in two files the later name
        // wins.
        auto* translator = new QTranslator(&app);
        translator->load(file, folder);
        app.installTranslator(translator);
    }
}

} // namespace appinstaller
