#pragma once
// Runs one member function of a page on Qt's global thread pool while a modal CChaseDialog blocks
// the user, and hands back the task's result once the dialog has closed.
//
// Rules for callers:
// - Call on the GUI thread. The call returns only after the task has ended, so the page object
//   outlives its task.
// - The task runs on a pool thread: it must never touch a widget (read what it needs from the page's
//   plain members or from arguments, and update the widgets after the call returns).
// - The dialog is closed by the end of the task alone. Nothing runs the event loop between starting
//   the task and entering the dialog's loop, so a task that ends first still closes the dialog
//   (QFutureWatcher posts its finished signal, which the dialog's loop delivers).
#include <QFutureWatcher>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include "CChaseDialog.h"
#include "CUiSingleton.h"

class QWidget;

namespace camwise {

class CWaitWatcher : public CUiSingleton<CWaitWatcher>
{
public:
    template <class T>
    void runWithWaitDialog(T* object, void (T::*task)(), QWidget* parent, const QString& strGifPath,
                           const QString& strText)
    {
        QFutureWatcher<void> watcher;
        runWatched(
            watcher, [object, task]() { return QtConcurrent::run([object, task]() { (object->*task)(); }); },
            parent, strGifPath, strText);
    }

    template <class T>
    bool runWithWaitDialog(T* object, bool (T::*task)(int), int iArg, QWidget* parent,
                           const QString& strGifPath, const QString& strText)
    {
        QFutureWatcher<bool> watcher;
        runWatched(
            watcher,
            [object, task, iArg]() {
                return QtConcurrent::run([object, task, iArg]() { return (object->*task)(iArg); });
            },
            parent, strGifPath, strText);
        return watcher.result();
    }

private:
    template <class R, class Start>
    static void runWatched(QFutureWatcher<R>& watcher, Start startTask, QWidget* parent,
                           const QString& strGifPath, const QString& strText)
    {
        CChaseDialog dialog(parent, strGifPath, strText, false);
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &dialog,
                         &CChaseDialog::OnImmediatelyStopChase);
        watcher.setFuture(startTask());
        dialog.exec();
        // the dialog cannot end before the task in normal use; if it ever does, the task still
        // holds the page, so wait for it here
        watcher.waitForFinished();
    }
};

// A second runner kept beside CWaitWatcher; it has no operations and nothing creates it.
class CWaitWatcherEx : public CUiSingleton<CWaitWatcherEx>
{
};

} // namespace camwise
