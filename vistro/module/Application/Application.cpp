/*
 * Holds the application object and its start-up helpers. init reads the configuration and asks
 * before running on a small screen. Otherwise it seeds and checks the database. notify adds
 * tooltip and show-event handling ahead of Qt's own dispatch. The free functions read the user
 * type, measure the screens, seed and check the databases, write Qt messages to a daily log and
 * register the style resources. Every file path is built from programFolder.
 */
#include "Application.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QResource>
#include <QScreen>
#include <QTextStream>
#include <QToolTip>
#include <QWidget>

#include "StartupFolder.h"
#include "basalt/AppConfig.h"
#include "gantry/TipDialog.h"
#include "keelson/Log.h"
#include "ledgerup/DBCheckImplHelper.h"
#include "quillet/QuilletUtil.h"

namespace commontoolsfw {

namespace {
// Tested per axis by isResolutionSufficient, so the two edges may come from different screens.
const int kMinScreenWidth = 1024;
const int kMinScreenHeight = 768;
// Removed from each seed's file name, so "System.benchmark" is copied as "System".
const char* const kSeedSuffix = ".benchmark";
const char* const kDatabaseName = "System";
} // namespace

Application::Application(int& argc, char** argv, const QString& initParam)
    : QApplication(argc, argv), m_strInitParam(initParam)
{
}

Application::~Application() = default;

bool Application::init()
{
    basalt::AppConfig::Instance()->init(m_strInitParam);
    if (!isResolutionSufficient()) {
        // Only an answer of 1 goes on; any other answer makes init return false and ends start-up.
        const int answer = TipDialog::showMessageInfoOkAndCancelBtn(
            gantry::TipPictureHint, tr(""), tr("DisplayResolutionIsLowerThan1024X768ContinueToRunTheClient"),
            tr("Confirm"), tr("UndoMerge"), nullptr);
        // The user runs on a small screen knowingly; the database step is skipped as on every
        // accepted small screen.
        return answer == 1;
    }
    // A failed check is logged, but start-up goes on with the database as it is.
    if (!checkAndUpdateDatabase()) {
        KLOG_ERROR("Database update failed.");
    }
    return true;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && receiver) {
        // The tip shown is the receiver's text, or else its currentText, not its toolTip. A
        // receiver with neither falls through to Qt's normal handling.
        if (!receiver->property("toolTip").isNull() && !receiver->inherits("QLineEdit")) {
            const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
            const QVariant text = receiver->property("text");
            if (!text.isNull()) {
                QToolTip::showText(at, text.toString());
                // Reporting the event as handled keeps Qt from showing its own tip over this one.
                return true;
            }
            const QVariant current = receiver->property("currentText");
            if (!current.isNull()) {
                QToolTip::showText(at, current.toString());
                return true;
            }
        }
    } else if (event->type() == QEvent::Show && receiver && receiver->isWidgetType()) {
        QWidget* widget = static_cast<QWidget*>(receiver);
        if (!widget->testAttribute(Qt::WA_Mapped)) {
            widget->setAttribute(Qt::WA_Mapped);
        }
        // Tips in every window of the program, active or not: without a window manager no window
        // becomes active, and the tiles' floating bars never do.
        if (widget->isWindow() && !widget->testAttribute(Qt::WA_AlwaysShowToolTips)) {
            widget->setAttribute(Qt::WA_AlwaysShowToolTips);
        }
    }
    // An exception thrown by any handler stops here and the event counts as unhandled, so it never
    // leaves the event loop.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        return false;
    }
}

QString programFolder()
{
    // An empty override means the executable's own folder.
    const QString folder = detail::programFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

int readUserType()
{
    QFile file(programFolder() + "/test.json");
    // A missing file, or one that is not valid JSON, gives -1.
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        return -1;
    }
    // An array has no members: its object is empty, so the type is 0.
    return document.object().value("userType").toInt(0);
}

bool isResolutionSufficient(const QList<QRect>& screens)
{
    bool wideEnough = false;
    bool highEnough = false;
    for (const QRect& screen : screens) {
        // Edges as x + width and y + height (QRect::right() is one less).
        wideEnough = wideEnough || screen.x() + screen.width() >= kMinScreenWidth;
        highEnough = highEnough || screen.y() + screen.height() >= kMinScreenHeight;
    }
    // A single 1280x720 screen at (0,0) is wide enough but not high enough, so the result is
    // false.
    return wideEnough && highEnough;
}

bool isResolutionSufficient()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->geometry());
    }
    return isResolutionSufficient(screens);
}

bool checkAndUpdateDatabase()
{
    const QString folder = programFolder();
    const QDir seeds(folder + "/maintain");
    // Each plain file in "maintain" is a seed, taken in no particular order.
    for (const QFileInfo& seed : seeds.entryInfoList(QDir::Files, QDir::NoSort)) {
        QString name = seed.fileName();
        name.remove(kSeedSuffix, Qt::CaseSensitive);
        const QString target = folder + "/" + name;
        // A database that exists is the user's: never overwritten here, Ledgerup updates it.
        if (!QFileInfo::exists(target)) {
            QFile::copy(seed.filePath(), target);
        }
    }

    // encodeName gives the file system's local 8-bit form of the folder. Each path handed to the
    // helper ends in '/'.
    const std::string base = QFile::encodeName(folder).toStdString() + "/";
    DBCheckImplHelperParams params;
    params.strSeedPath = base + "maintain/";
    params.strDBPath = base;
    params.strBackupPath = base + "DBBackup/";
    params.vecDBNames.push_back(kDatabaseName);
    std::string error;
    const bool ok = CDBCheckImplHelper().checkAndUpdateDB(error, params);
    if (!ok) {
        // The helper's own error text is logged here. The caller logs its own line too.
        KLOG_WARN("Database check: %s", error.c_str());
    }
    return ok;
}

void messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Handlers may run on several threads; the lock keeps their lines from mixing in the file.
    static QMutex mutex;
    QMutexLocker lock(&mutex);

    QString level;
    switch (type) {
    // Info messages are written with the same "Debug: " label.
    case QtDebugMsg:
    case QtInfoMsg:
        level = "Debug: ";
        break;
    case QtWarningMsg:
        level = "Warning: ";
        break;
    case QtCriticalMsg:
        level = "Critical:";
        break;
    case QtFatalMsg:
        level = "Fatal: ";
        break;
    }
    // A message without a source file gets an empty name, e.g. "F2:() L:(0)".
    const QString location =
        QString("F2:(%1) L:(%2)").arg(QString::fromUtf8(context.file ? context.file : "")).arg(context.line);
    const QDateTime now = QDateTime::currentDateTime();
    const QString line =
        QString("%1 %2 \t%3 \t%4").arg(level, location, now.toString("yyyy-MM-dd hh:mm:ss"), message);

    // The file is named by today's date, so each day gets its own log. It is opened and closed for
    // each message, and one that does not open drops the message without a word.
    QFile file(programFolder() + "/Log" + now.toString("yyyy-MM-dd") + "-log.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    QTextStream stream(&file);
    stream << line << "\r\n";
    stream.flush();
    file.close();
}

bool loadStyleResources(QApplication* app)
{
    QString styleSheet;
    // Without guiresource the windows still start; only demo.rcc is required.
    if (!InitResource("./rcc/guiresource.rcc", styleSheet, false)) {
        KLOG_WARN("./rcc/guiresource.rcc could not be registered; the windows go without its pictures");
    }
    if (!QResource::registerResource("./rcc/demo.rcc")) {
        return false;
    }
    QString demo;
    QFile file(":/qss/demo.qss");
    // An unreadable qss leaves demo empty, and the sheet is guiresource's alone.
    if (file.open(QIODevice::ReadOnly)) {
        demo = TransStyleSheetMark(QString::fromUtf8(file.readAll()), true);
    }
    // With no application the resources are still registered, but no sheet is set.
    if (app) {
        app->setStyleSheet(styleSheet + demo);
    }
    return true;
}

} // namespace commontoolsfw
