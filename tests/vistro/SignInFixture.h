// What the sign-in dialog's tests share: the account store of a test, one account, the texts the
// program ships, the tip shown last, the fields of the pages filled as a user fills them, and lookups
// of the dialog's widgets by object name that stop the test at once when a form loses a widget the
// test drives. The units build together in unity batches, so a helper two of them need lives here
// rather than twice under two names.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QScopedPointer>
#include <QStackedWidget>
#include <QString>
#include <QTranslator>
#include <QWidget>

#include "BasaltTestSupport.h"
#include "LoginPage.h"
#include "LoginTestControl.h"
#include "PasswordProtectionPage.h"
#include "RegisteredLocalAccountPage.h"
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

// The question page's boxes, in the order of its form.
inline const char* const kQuestionBoxes[] = {"question1Combox", "question2Combox", "question3Combox"};
inline const char* const kAnswerEdits[] = {"answer1LineEdit", "answer2LineEdit", "answer3LineEdit"};

// The account store of one test function: a fresh test folder, the UserManager over it, and the
// override that hands that manager to the dialog's pages. Opening and closing also hide the tip a
// test before left up, which would otherwise answer the next test's tip checks.
class Users
{
public:
    // False where the test folder could not be made.
    bool open()
    {
        m_store.reset(new basalttest::TemporaryStore(basalttest::TemporaryStore::CheapDigests));
        if (!m_store->isValid()) {
            return false;
        }
        restart();
        gantry::CToolTip::HideText();
        return true;
    }
    // A new UserManager over the same folder, as the program's next start reads it.
    void restart()
    {
        m_override.reset();
        m_users.reset(new basalt::UserManager);
        m_override.reset(new commontoolsfw::test::UsersOverride(m_users.data()));
    }
    void close()
    {
        gantry::CToolTip::HideText();
        m_override.reset();
        m_users.reset();
        m_store.reset();
    }
    QString folder() const { return m_store->path(); }
    basalt::UserManager* operator->() const { return m_users.data(); }

private:
    QScopedPointer<basalttest::TemporaryStore> m_store;
    QScopedPointer<basalt::UserManager> m_users;
    QScopedPointer<commontoolsfw::test::UsersOverride> m_override;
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

// The dialog's three pages, as `const auto [login, registration, questions] = pagesOf(&dialog)`.
struct Pages
{
    commontoolsfw::LoginPage* login;
    commontoolsfw::RegisteredLocalAccountPage* registration;
    commontoolsfw::PasswordProtectionPage* questions;
};

inline Pages pagesOf(QWidget* dialog)
{
    return {page<commontoolsfw::LoginPage>(dialog), page<commontoolsfw::RegisteredLocalAccountPage>(dialog),
            page<commontoolsfw::PasswordProtectionPage>(dialog)};
}

inline int currentPage(QWidget* dialog)
{
    return child<QStackedWidget>(dialog, "stackedWidget")->currentIndex();
}

// Puts the program's texts in `language` ("en", "zh", "ru"), as the build compiles them, before
// every translator installed so far; they answer until `translator` goes.
inline bool installTexts(QTranslator& translator, const QString& language)
{
    return translator.load(QStringLiteral(VISTRO_PROGRAM_DIR "/translations/vistro_%1.qm").arg(language)) &&
           QCoreApplication::installTranslator(&translator);
}

// How a field is marked: "false" shows it red, refused.
inline QString markOf(QWidget* w)
{
    return w->property("paramvalid").toString();
}

inline QRect globalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Every field and button of the dialog the user can reach now.
inline QList<QWidget*> reachableControls(QWidget* dialog)
{
    QList<QWidget*> list;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
             qobject_cast<QComboBox*>(w)) &&
            w->isVisible()) {
            list << w;
        }
    }
    return list;
}

// The registration page's three fields, not sent.
inline void fillRegistration(QWidget* registration, const QString& name, const QString& password,
                             const QString& confirm)
{
    child<QLineEdit>(registration, "userNameLineEdit")->setText(name);
    child<QLineEdit>(registration, "passwordLineEdit")->setText(password);
    child<QLineEdit>(registration, "confirmPasswordLineEdit")->setText(confirm);
}

// The question page's answers, not sent; `choose` picks the questions too, as setting them up does.
inline void fillAnswers(QWidget* questions, const basalt::ProtectAnswerList& answers, bool choose)
{
    for (int i = 0; i < 3; ++i) {
        if (choose) {
            child<QComboBox>(questions, kQuestionBoxes[i])->setCurrentIndex(answers[i].first);
        }
        child<QLineEdit>(questions, kAnswerEdits[i])->setText(answers[i].second);
    }
}

} // namespace signin
