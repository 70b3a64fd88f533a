#include "LoginUtil.h"

#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <mutex>

#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"
#include "keelson/TimeUtil.h"

namespace commontoolsfw {

namespace {
basalt::UserManager* g_usersOverride = nullptr; // GUI thread only, like the pages
// Set on the GUI thread while no login runs, read by the login's worker.
std::mutex g_hookMutex;
std::function<void()> g_loginTaskHook;
// How often a virtual clock is looked at; a real clock is waited on exactly.
const int kVirtualPollMs = 5;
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

void showWidgetTip(QWidget* widget, const QString& text, int dx)
{
    gantry::CToolTip::ShowText(widget->mapToGlobal(QPoint(dx, widget->height() / 2)), text, nullptr);
}

QString deniedUserNameCharacters()
{
    return QStringLiteral("[ \\\\/:*?<|>%'\"]+");
}

void singleShotOnClock(QObject* context, int ms, std::function<void()> fn)
{
    const int64_t deadline = keelson::TimeUtil::TickMs() + ms;
    auto* poll = new QTimer(context);
    poll->setSingleShot(true);
    auto wait = [poll, deadline] {
        const int64_t left = deadline - keelson::TimeUtil::TickMs();
        poll->start(keelson::TimeUtil::IsVirtual() ? kVirtualPollMs
                                                   : static_cast<int>(std::max<int64_t>(0, left)));
    };
    QObject::connect(poll, &QTimer::timeout, context, [poll, deadline, wait, fn] {
        if (keelson::TimeUtil::TickMs() < deadline) {
            wait();
            return;
        }
        poll->deleteLater();
        fn();
    });
    wait();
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
