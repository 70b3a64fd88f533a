#include "LoginUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"
#include "keelson/ClockWatch.h"
#include "keelson/TimeUtil.h"

namespace commontoolsfw {

namespace {
basalt::UserManager* g_usersOverride = nullptr; // GUI thread only, like the pages
// Set on the GUI thread while no login runs, read by the login's worker.
std::mutex g_hookMutex;
std::function<void()> g_loginTaskHook;

// Return and Enter that a page's field passes on to the page.
class ReturnFilter : public QObject
{
public:
    ReturnFilter(QWidget* page, std::function<void()> action)
        : QObject(page), m_pPage(page), m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_pPage || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        // A focused push button does its own work; a check box is no action of its own, and
        // Return there must not flip the user's choice behind the page's main button.
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button && m_pPage->isAncestorOf(button) && !qobject_cast<QCheckBox*>(button)) {
            button->click();
        } else {
            m_action();
        }
        return true;
    }

private:
    QWidget* m_pPage;
    std::function<void()> m_action;
};

} // namespace

basalt::UserManager* loginUsers()
{
    return g_usersOverride ? g_usersOverride : basalt::UserManager::Instance();
}

void runLoginTaskHook()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_loginTaskHook;
    }
    if (hook) {
        hook();
    }
}

void setParamValid(QWidget* widget, bool valid)
{
    widget->setProperty("paramvalid", valid ? QStringLiteral("true") : QStringLiteral("false"));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void markRefused(QWidget* page, QWidget* edit)
{
    for (QLineEdit* other : page->findChildren<QLineEdit*>()) {
        if (other != edit && other->property("paramvalid").toString() == QLatin1String("false")) {
            setParamValid(other, true);
        }
    }
    setParamValid(edit, false);
}

void clearRefusalOnEdit(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] {
        if (edit->property("paramvalid").toString() == QLatin1String("false")) {
            setParamValid(edit, true);
        }
    });
}

void setReturnAction(QWidget* page, std::function<void()> action)
{
    page->installEventFilter(new ReturnFilter(page, std::move(action)));
}

bool passwordTooLong(const QString& password)
{
    return password.size() > basalt::UserManager::kMaxPasswordLength;
}

QString passwordLengthRule()
{
    return QCoreApplication::translate("commontoolsfw::PasswordTip", "ValidPasswordRange8-16");
}

int passwordCharacterKinds(const QString& password)
{
    bool digit = false;
    bool upper = false;
    bool lower = false;
    bool other = false;
    for (const QChar c : password) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9') {
            digit = true;
        } else if (u >= 'A' && u <= 'Z') {
            upper = true;
        } else if (u >= 'a' && u <= 'z') {
            lower = true;
        } else {
            other = true;
        }
    }
    return int(digit) + int(upper) + int(lower) + int(other);
}

void showWidgetTip(QWidget* widget, const QString& text, int dx)
{
    // The field goes with the point: where the dialog stands partly off the screen, the point may
    // lie where no widget can be found.
    gantry::CToolTip::ShowText(widget->mapToGlobal(QPoint(dx, widget->height() / 2)), text, widget);
}

QString deniedUserNameCharacters()
{
    return QStringLiteral("[ \\\\/:*?<|>%'\"]+");
}

void singleShotOnClock(QObject* context, int ms, std::function<void()> fn)
{
    const int64_t deadline = keelson::TimeUtil::TickMs() + std::max(0, ms);
    // A precise real timer waits for the time left; a move of the clock (only the tests' virtual
    // clock moves) makes it look again.
    auto* poll = new QTimer(context);
    poll->setSingleShot(true);
    poll->setTimerType(Qt::PreciseTimer);
    auto fired = std::make_shared<bool>(false);
    auto look = [poll, deadline, fired, fn] {
        if (*fired) {
            return;
        }
        const int64_t left = deadline - keelson::TimeUtil::TickMs();
        if (left > 0) {
            poll->start(static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max())));
            return;
        }
        *fired = true;
        poll->deleteLater();
        fn();
    };
    QObject::connect(poll, &QTimer::timeout, context, look);
    auto posted = std::make_shared<std::atomic<bool>>(false);
    const int watcher = keelson::AddClockWatcher([poll, posted, look] {
        if (!posted->exchange(true)) {
            QMetaObject::invokeMethod(
                poll,
                [posted, look] {
                    *posted = false;
                    look();
                },
                Qt::QueuedConnection);
        }
    });
    // Waits for a watcher call still running; a look it posted is dropped with the timer.
    QObject::connect(poll, &QObject::destroyed, [watcher] { keelson::RemoveClockWatcher(watcher); });
    poll->start(std::max(0, ms));
}

namespace detail {

void setUsersOverride(basalt::UserManager* users)
{
    g_usersOverride = users;
}

basalt::UserManager* usersOverride()
{
    return g_usersOverride;
}

void setLoginTaskHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_loginTaskHook = std::move(hook);
}

} // namespace detail

} // namespace commontoolsfw
