// What the sign-in dialog's tests share: one account, the tip shown last, and lookups of the dialog's
// widgets by object name that stop the test at once when a form loses a widget the test drives.
#pragma once

#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include "basalt/UserManager.h"
#include "gantry/CToolTip.h"

namespace signin {

inline const QString kName = QStringLiteral("alice");
inline const QString kPassword = QStringLiteral("Tr0ub4dor&3");
inline const basalt::ProtectAnswerList kAnswers{
    {2, "Mr Pemberton"}, {7, "Vanamobile"}, {11, "Solaris Nebula"}};

// The dialog's stacked pages, in the order of its form.
enum Page
{
    PageLogin = 0,
    PageRegister = 1,
    PageQuestions = 2,
};

template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w) {
        qFatal("no child %s", name);
    }
    return w;
}

template <typename T> T* page(QWidget* dialog)
{
    T* w = dialog->findChild<T*>();
    if (!w) {
        qFatal("no page");
    }
    return w;
}

// The tip shown last, where the pages report what they refused.
inline QString tipText()
{
    return gantry::CToolTip::Text();
}

inline int currentPage(QWidget* dialog)
{
    return child<QStackedWidget>(dialog, "stackedWidget")->currentIndex();
}

} // namespace signin
