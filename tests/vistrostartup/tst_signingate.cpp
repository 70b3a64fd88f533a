// The sign-in gate on a test account store and program folder: a single-sign-on user through the
// sign-on program's exit code (signed on, refused, missing, not runnable) with the language as its
// argument; a local user through a valid auto-login token or the sign-in dialog; and the fail-closed
// rule for a fresh install or an unknown user type, which gets the dialog on its registration page.
#include <QTest>
#include <QTimer>

#include <QStackedWidget>
#include <QTemporaryDir>
#include <memory>

#include "Application.h"
#include "BasaltTestSupport.h"
#include "LoginMainPage.h"
#include "LoginTestControl.h"
#include "Startup.h"
#include "StartupTestControl.h"
#include "basalt/AppConfig.h"
#include "basalt/UserManager.h"

using namespace commontoolsfw;
using basalt::UserManager;

namespace {

const QString kName = "alice";
const QString kPassword = "Tr0ub4dor&3";
const basalt::ProtectAnswerList kAnswers{{2, "Mr Pemberton"}, {7, "Vanamobile"}, {11, "Solaris Nebula"}};

enum Page
{
    PageLogin = 0,
    PageRegister = 1,
};

// What the gate showed: whether a sign-in dialog came up and on which page. Closes the dialog, which
// rejects it. Polls only while it lives.
class DialogWatch
{
public:
    bool shown = false;
    int page = -1;

    DialogWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        auto* dialog = qobject_cast<LoginMainPage*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        shown = true;
        page = dialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex();
        dialog->close();
    }

    QTimer m_timer;
};

} // namespace

class SignInGateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<basalttest::TemporaryStore> store;
    std::unique_ptr<QTemporaryDir> program;
    std::unique_ptr<UserManager> users;
    std::unique_ptr<test::UsersOverride> usersOverride;

    // A fresh process's account store, read from the test store.
    void restart(int softwareUserType)
    {
        usersOverride.reset();
        users = std::make_unique<UserManager>();
        usersOverride = std::make_unique<test::UsersOverride>(users.get());
        users->setSoftwareUserType(softwareUserType);
    }

    void installSignOnProgram(const QByteArray& script, QFile::Permissions permissions)
    {
        const QString file = program->filePath(kSingleSignOnProgram);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(script);
        out.close();
        QVERIFY(out.setPermissions(permissions));
    }

private slots:
    void init()
    {
        store = std::make_unique<basalttest::TemporaryStore>(basalttest::TemporaryStore::CheapDigests);
        program = std::make_unique<QTemporaryDir>();
        test::SetProgramFolder(program->path());
    }
    void cleanup()
    {
        usersOverride.reset();
        users.reset();
        test::SetProgramFolder(QString());
        program.reset();
        store.reset();
    }

    void singleSignOn_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("passes");
        const QByteArray record = "#!/bin/sh\necho \"$#:$1\" > \"$(dirname \"$0\")/arguments\"\n";
        QTest::newRow("signed on: exit 1") << record + "exit 1\n" << true << true;
        QTest::newRow("refused: exit 0") << record + "exit 0\n" << true << false;
        QTest::newRow("other code: exit 2") << record + "exit 2\n" << true << false;
        QTest::newRow("crashed") << record + "kill -SEGV $$\n" << true << false;
        QTest::newRow("cannot be started") << record + "exit 1\n" << false << false;
        QTest::newRow("missing") << QByteArray() << false << false;
    }
    void singleSignOn()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, executable);
        QFETCH(bool, passes);
        if (!script.isEmpty()) {
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
            if (executable) {
                permissions |= QFile::ExeOwner;
            }
            installSignOnProgram(script, permissions);
        }
        restart(basalt::UserTypeSingleSignOn);
        DialogWatch watch;

        QCOMPARE(passSignInGate(), passes);

        QVERIFY(!watch.shown); // never the local dialog
        if (executable) {
            QFile arguments(program->filePath("QorSSO/arguments"));
            QVERIFY(arguments.open(QIODevice::ReadOnly));
            const int language = basalt::AppConfig::Instance()->getLanguageType();
            QCOMPARE(arguments.readAll().trimmed(), "1:" + QByteArray::number(language));
        }
    }

    // Nothing stored (fresh install), or a type the program does not know: treated as local, and
    // without accounts the dialog opens for registration. Closing it refuses.
    void unknownUserTypeGetsTheDialog_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("no test.json, nothing stored") << -1;
        QTest::newRow("unknown type 7") << 7;
    }
    void unknownUserTypeGetsTheDialog()
    {
        QFETCH(int, type);
        restart(type);
        DialogWatch watch;

        QVERIFY(!passSignInGate());

        QVERIFY(watch.shown);
        QCOMPARE(watch.page, int(PageRegister));
    }

    void autoLogin_data()
    {
        QTest::addColumn<bool>("tokenKept");
        QTest::newRow("valid token: no dialog") << true;
        QTest::newRow("token gone: the dialog asks") << false;
    }
    void autoLogin()
    {
        QFETCH(bool, tokenKept);
        restart(basalt::UserTypeLocal);
        QVERIFY(users->signIn(kName, kPassword, kAnswers));
        QVERIFY(users->login(kName, kPassword, basalt::UserTypeLocal).success);
        basalt::UserConfig config = users->currentUserConfig();
        config.strUserName = kName.toStdString();
        config.bAutoLogin = true;
        QVERIFY(users->updateCurrentUserConfig(config));
        if (!tokenKept) {
            QVERIFY(QFile::remove(store->filePath("AutoLogin.key")));
        }

        restart(-1);
        QVERIFY(users->currentUserConfig().bAutoLogin);
        DialogWatch watch;

        QCOMPARE(passSignInGate(), tokenKept);

        QCOMPARE(watch.shown, !tokenKept);
        if (!tokenKept) {
            QCOMPARE(watch.page, int(PageLogin));
            // The broken token is dropped, so the next start does not try it again.
            restart(-1);
            QVERIFY(!users->currentUserConfig().bAutoLogin);
        }
    }

    void localUserWithoutAutoLoginAsks()
    {
        restart(basalt::UserTypeLocal);
        QVERIFY(users->signIn(kName, kPassword, kAnswers));
        restart(basalt::UserTypeLocal);
        DialogWatch watch;

        QVERIFY(!passSignInGate());

        QVERIFY(watch.shown);
        QCOMPARE(watch.page, int(PageLogin));
    }
};

int main(int argc, char* argv[])
{
    Application app(argc, argv, "{}");
    SignInGateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signingate.moc"
