#include "Startup.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "Application.h"
#include "LoginMainPage.h"
#include "LoginUtil.h"
#include "basalt/AppConfig.h"
#include "basalt/FileRead.h"
#include "basalt/UserManager.h"
#include "keelson/Log.h"

namespace commontoolsfw {

const char* const kSingleSignOnProgram = "QorSSO/QorSSO";

namespace {
const int kPageWidth = 1280;
const int kPageHeight = 800;
// Below this in either direction the page takes (almost) the whole area instead.
const int kFullPageLimit = 800;

// A local user: the remembered account signs in by its token, everyone else through the dialog.
bool passLocalGate(const basalt::UserConfig& config)
{
    basalt::UserManager* users = loginUsers();
    if (config.bAutoLogin) {
        // The stored flag alone opens nothing: the token must match, else the dialog asks.
        const auto ret = users->autoLogin(QString::fromStdString(config.strUserName));
        if (ret.success) {
            return true;
        }
        KLOG_WARN("Auto-login refused (error %d); asking for sign-in", ret.errorCode);
    }
    LoginMainPage dialog(nullptr);
    return dialog.exec() == QDialog::Accepted;
}
} // namespace

bool runSingleSignOn(int language)
{
    const QString program = programFolder() + "/" + kSingleSignOnProgram;
    const int code = QProcess::execute(program, QStringList{QString::number(language)});
    if (code != 1) {
        KLOG_WARN("Single sign-on refused: %s exited with %d", program.toUtf8().constData(), code);
        return false;
    }
    return true;
}

bool passSignInGate()
{
    basalt::UserManager* users = loginUsers();
    const basalt::UserConfig config = users->currentUserConfig();
    if (users->getUserType() == basalt::UserTypeSingleSignOn) {
        return runSingleSignOn(basalt::AppConfig::Instance()->getAppBaseInfo().iLanguage);
    }
    // Local, none or unknown: a fresh install has no type and no account, and registers here.
    return passLocalGate(config);
}

InitialGeometry initialGeometry(const QSize& available)
{
    InitialGeometry g;
    const int width = available.width();
    const int height = available.height();
    if (width >= kFullPageLimit && height >= kFullPageLimit) {
        g.size = QSize(kPageWidth, kPageHeight);
        // Centred; on an area narrower than the page the left edge is off screen.
        g.pos = QPoint((width - kPageWidth) / 2, (height - kPageHeight) / 2);
    } else {
        g.minimumSize = QSize(width - 5, height - 5);
        g.size = QSize(width - 2, height - 2);
        g.pos = QPoint(1, 1);
    }
    return g;
}

void applyInitialGeometry(QWidget* page)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!page || !screen) {
        return;
    }
    const InitialGeometry g = initialGeometry(screen->availableGeometry().size());
    if (!g.minimumSize.isEmpty()) {
        page->setMinimumSize(g.minimumSize);
    }
    page->resize(g.size);
    page->move(g.pos);
}

void ensureDefaultStoragePath()
{
    basalt::FileRead* settings = basalt::FileRead::Instance();
    if (settings->get("base", "fileStoragePath").toString().isEmpty()) {
        if (!settings->set("base", "fileStoragePath", programFolder() + "/storage")) {
            KLOG_WARN("The default storage folder could not be stored; it is chosen again at the next start");
        }
    }
}

} // namespace commontoolsfw
