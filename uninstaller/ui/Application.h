#pragma once
// The uninstaller's application object: installs the translations of the system's language.
#include <QApplication>

namespace appinstaller {

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Every "*_zh.qm" (Chinese system locale) or "*_en.qm" file of the program's translations/
    // folder, in name order; the translators live as long as the application.
    void loadTranslators();
    // The same for any application object; what loadTranslators does.
    static void installTranslators(QCoreApplication& app);
};

} // namespace appinstaller
