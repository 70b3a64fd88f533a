#pragma once
// A C caller of the product library (dlopen_check) on every kind of display and Qt platform. The
// dialog shows in the library's helper program, whatever a working X server makes it wait: bare or
// with a client, over its Unix socket or TCP, behind a link that holds each setup reply 2 s, stopped
// 5 s while the helper connects; and the scripted answers come back, to callers that reap every
// child, ignore SIGCHLD or leave SIGPIPE at its default alike. Everywhere else (no platform that
// starts, a platform nobody sees, a display server that never lets the dialog show: silent,
// refusing, closing, garbling, answering in part, of another protocol) each call returns with
// nothing, at once or within the bound on a display that shows nothing (here shortened), and the
// caller lives on, with none of its heap printed. A helper that goes after showing its dialog, or
// that is missing or cannot run, gives nothing at once and says why. Each row runs the caller as a
// process of its own, so that anything that ends it shows as a crash or a non-zero exit, and a call
// that waits for ever as a caller that never finishes, not as the end of this test. A caller killed
// at any stage takes its helper with it; the helper is the one beside the library's file, whatever
// folder the caller is in; the caller's descriptors 0-2 may be closed; what the helper prints
// reaches the caller's stderr bounded and escaped.
//
// The rows are split into units of their own (tst_platforms_*.cpp), which CTest runs side by side:
// most rows wait on a display or a bound, few on the processor.
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

struct Outcome
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray log; // the caller's and its helpers'
};

// The rows of workingServerShowsDialog a unit takes.
enum class ShownRows
{
    Direct,  // the caller's helper reaches the server at once
    Held,    // through a proxy that holds each setup reply
    Stopped, // stopped, or resetting, as the helper connects
};

// The rows of noDialog a unit takes.
enum class NoDialogRows
{
    AtOnce,  // the call returns without waiting for a bound
    Bound,   // the display shows nothing: the (shortened) bound ends the helper
    Failing, // the display fails the helper, somewhen within the bound
};

// The tests; each unit's class runs some of them.
class PlatformsTest : public QObject
{
protected:
    void initTestCase();
    void workingServerShowsDialog_data(ShownRows rows);
    void workingServerShowsDialog();
    void noDialog_data(NoDialogRows rows);
    void noDialog();
    void helperGoes_data();
    void helperGoes();
    void helperEndsWithItsCaller_data();
    void helperEndsWithItsCaller();
    void helperFromTheLibrarysFolder_data();
    void helperFromTheLibrarysFolder();
    void helperOutputBounded_data();
    void helperOutputBounded();

private:
    // The caller's environment: none of this machine's displays, an empty runtime folder.
    QProcessEnvironment baseEnvironment() const;
    // Starts the caller on lib in mode with the options, in folder when one is given; `during` runs
    // while it does.
    Outcome runCaller(const QString& lib, const QString& mode, const QStringList& options,
                      const QProcessEnvironment& env, const std::function<void(QProcess&)>& during = {},
                      const QString& folder = QString());
    static void checkOutcome(const Outcome& outcome);

    QTemporaryDir m_runtime; // an empty runtime folder: no Wayland compositor in it
    QTemporaryDir m_work;    // the script's logs, authority files, library copies
    int m_runs = 0;
};
