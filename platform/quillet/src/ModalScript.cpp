/*
 * Scripts modal dialogs for tests. All ModalScript objects share one static state: queued answers
 * per dialog kind, queued chooser paths, a journal of shown dialogs and an optional inspection
 * callback. While any ModalScript lives, detail::TakeScriptedAnswer journals each dialog, runs the
 * callback and dequeues an answer instead of showing the dialog. CheckDialogTimeOutsForTest forces
 * one tick on notices whose timers are active.
 */
#include <QApplication>
#include <QMap>
#include <QMutex>
#include <QQueue>
#include <QTimer>

#include "ModalScriptPrivate.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CNotificationDlg.h"
#include "quillet/QuilletTestControl.h"

namespace quillet {

namespace {
struct ScriptState
{
    // Counts the living ModalScript objects. Scripting is on while this count is above zero.
    int owners = 0;
    QMap<int, QQueue<int>> answers;
    QQueue<QString> paths;
    QList<ShownModal> shown;
    std::function<void(QWidget*)> inspect;
};
ScriptState& state()
{
    static ScriptState s;
    return s;
}
} // namespace

ModalScript::ModalScript()
{
    ScriptState& s = state();
    // Only the first owner clears the state, so nested scripts share one set of queues.
    if (s.owners++ == 0) {
        s.answers.clear();
        s.paths.clear();
        s.shown.clear();
        s.inspect = nullptr;
    }
}

ModalScript::~ModalScript()
{
    ScriptState& s = state();
    // The last owner clears the queues but keeps the journal, so shown() still reports the dialogs
    // after the script has ended.
    if (--s.owners == 0) {
        s.answers.clear();
        s.paths.clear();
        s.inspect = nullptr;
    }
}

void ModalScript::answer(ModalKind kind, int result)
{
    state().answers[static_cast<int>(kind)].enqueue(result);
}

void ModalScript::choosePath(const QString& path)
{
    state().paths.enqueue(path);
}

void ModalScript::onShown(std::function<void(QWidget*)> inspect)
{
    state().inspect = std::move(inspect);
}

QList<ShownModal> ModalScript::shown() const
{
    return state().shown;
}

namespace detail {

bool TakeScriptedAnswer(ModalKind kind, QWidget* dialog, const ShownModal& shown, int* result, QString* path)
{
    ScriptState& s = state();
    if (s.owners == 0) {
        return false;
    }
    s.shown.append(shown);
    if (s.inspect) {
        s.inspect(dialog);
    }
    QQueue<int>& queue = s.answers[static_cast<int>(kind)];
    *result = queue.isEmpty() ? 0 : queue.dequeue();
    if (path) {
        *path = s.paths.isEmpty() ? QString() : s.paths.dequeue();
        *result = path->isEmpty() ? 0 : 1;
    }
    return true;
}

} // namespace detail
void CheckDialogTimeOutsForTest()
{
    // Runs one tick at once instead of waiting for the timers, so the notices' deadlines can be
    // checked in tests.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* card = qobject_cast<CNotificationDlg*>(widget)) {
            if (card->m_pTick->isActive()) {
                card->onTick();
            }
        } else if (auto* bar = qobject_cast<CNomalMessage*>(widget)) {
            if (bar->m_pTick->isActive()) {
                bar->onTick();
            }
        }
    }
}

} // namespace quillet
