#pragma once
// The host's application object and the start-up checks it runs before anything is shown: the screen
// size, the local database (seed copies, then Ledgerup), the user type from "test.json". Also the two
// helpers the program keeps but does not call: a text-file message handler and a style-sheet loader.
// GUI thread only, except messageOutput, which Qt may call from any thread.
#include <QApplication>
#include <QList>
#include <QRect>
#include <QString>

namespace commontoolsfw {

class Application : public QApplication
{
    Q_OBJECT
public:
    // initParam goes to Basalt's AppConfig::init; main passes "{}".
    Application(int& argc, char** argv, const QString& initParam);
    ~Application() override;

    // AppConfig first, then the screen check (a refusal of the small-screen question ends the
    // program) and, on a screen large enough, the database check. False: end the program.
    [[nodiscard]] bool init();

    // Tool tips show the hovered widget's own text, a shown widget is marked mapped, and an exception
    // thrown while an event is delivered is caught (the event then counts as not handled).
    bool notify(QObject* receiver, QEvent* event) override;

signals:
    void signalLanguageChanged();

private:
    QString m_strInitParam;
};

// The program folder (QCoreApplication::applicationDirPath, or the test override), no trailing '/'.
QString programFolder();

// "userType" of <program folder>/test.json: -1 when the file cannot be read or is not JSON, 0 when
// the member is missing or not a number.
int readUserType();

// True when some screen reaches a right edge of 1024 and some screen (the same or another) a bottom
// edge of 768. The first form asks the screens Qt knows.
[[nodiscard]] bool isResolutionSufficient();
[[nodiscard]] bool isResolutionSufficient(const QList<QRect>& screens);

// Copies each seed of <program folder>/maintain whose name without ".benchmark" is missing in the
// program folder, then has Ledgerup check and update the database "System". Ledgerup's verdict.
[[nodiscard]] bool checkAndUpdateDatabase();

// A Qt message handler writing <program folder>/Log<yyyy-MM-dd>-log.txt, one line a message.
void messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The application style sheet from ./rcc/guiresource.rcc and ./rcc/demo.rcc (":/qss/demo.qss").
// False when demo.rcc cannot be registered; the style sheet is then left alone.
[[nodiscard]] bool loadStyleResources(QApplication* app);

} // namespace commontoolsfw
