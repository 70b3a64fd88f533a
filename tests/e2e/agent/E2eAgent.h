#pragma once
// A test agent that the end-to-end tests load into the real Vistro process, and into the real
// uninstaller, as a Qt generic plug-in (QT_QPA_GENERIC_PLUGINS=vistroe2eagent). It reads one command a
// line on standard input and answers on standard output with lines "E2E <id> <answer>", so the test
// drives the real windows (the sign-in dialog, the preview page, the tiles' buttons, the uninstaller's
// question and pages) as a user would and reads back what the X server shows. Everything runs on the
// GUI thread; a command that opens a modal loop runs from a zero timer, so the answer to the next
// command still comes. The benchmark bench/startup uses the same agent for its timings.
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QWidget;

class E2eAgent : public QObject
{
    Q_OBJECT
public:
    explicit E2eAgent(QObject* parent = nullptr);

private:
    void onInput();
    void run(const QString& id, const QStringList& words);
    void reply(const QString& id, const QString& answer);

    // Answers the modal question with the result once it is up (tries every 50 ms).
    void answerQuestion(const QString& id, int result, int triesLeft);
    // The text of the modal message up, "none" without one.
    QString modalText() const;
    // Presses the default button of the modal question once it is up (tries every 50 ms).
    void confirmQuestion(const QString& id, int triesLeft);
    // A visible button of any shown window by its object name.
    QString pressAnywhere(const QString& name);
    // The object name of the page a stacked widget shows.
    QString currentPage(const QString& stackName) const;
    QString windows() const;
    QString signInPage() const;
    QString registerAccount(const QString& name, const QString& password);
    QString chooseCamera(const QString& name);
    QString tiles() const;
    QString grabTile(int window) const;
    QString pressTileButton(int window, const QString& button);
    QString clock(int window) const;
    // "checked=0|1 clock=<text>|-": the tile's record button and its clock ("-" while hidden).
    QString recording(int window) const;
    // The message tips on screen, "link=0|1 <text>" each, joined by " | "; "none" without one.
    QString tips() const;

    // The tiles' floating bars as the X server and its window manager have them (E2eAgentBars.cpp).
    // The shown bar floating over the tile, null without one.
    QWidget* tileBar(int window) const;
    // Puts the real pointer on the middle of the tile.
    QString hoverTile(int window);
    // Puts the real pointer on the middle of a visible widget of the main page, or of the tile's bar.
    QString pointAt(const QString& name);
    QString pointAtBarButton(int window, const QString& button);
    // "visible=0|1 above=0|1": whether the tile's bar is shown and stacked above the main window.
    QString barState(int window) const;
    // Rests the pointer on the tile's bar for ms and answers "visible=0|1 hides=<n>" with the times
    // the bar was hidden meanwhile.
    void restOnBar(const QString& id, int window, int ms);

    // A push button of the main page by its object name.
    QString pressNamed(const QString& name);
    QString logIn(const QString& name, const QString& password, bool autoLogin);
    // Benchmark: picks the camera in window 1 as soon as the main page and the camera list are there,
    // then answers once tile 1 shows a picture, with the times since the program started.
    void timeFirstFrame();
    QString memory() const;

    QList<QWidget*> orderedTiles() const;
    static qint64 sinceStart();
    static int field(const QString& answer, const QString& name);

    QSocketNotifier* m_pInput = nullptr;
    QByteArray m_pending;
    QString m_frameId;
    QString m_frameCamera;
    qint64 m_frameShown = -1;
    qint64 m_frameChosen = -1;
};
