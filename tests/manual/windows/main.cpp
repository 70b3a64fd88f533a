// The suite's real windows, as far as they are built, for looking at both skins.
//   windows [--skin 0|1] [--language 0|1|2] [--window login|kit|camwise|upgrade|beauty] [--page N]
//           [--camera N] [--tips] [--screenshot file.png]
// camwise: the plug-in's main frame on the simulated world (VISTRO_DEVICES, else the built-in devices),
//          --page 1 to 7 picks the navigation item (preview, audio, picture, camera control,
//          maintenance, text, AI).
// upgrade: the firmware-upgrade dialog, --page 0 its success page, 1 its failure page (time-out),
//          2 the waiting dialog shown while it burns.
// beauty:  the skin page and the face-shape page side by side, serving window 1's camera.
// host:    the main program's storage-folder, version and about dialogs side by side.
// floating: the storage-folder and version dialogs, the exit question, the message bar and the folder
//          chooser as windows of their own (for a capture of the X server, not --screenshot).
// --camera N (camwise, beauty): window 1 previews the N-th entry of the camera list; 0 none.
// --tips (camwise): the tips that can come together on the preview area, stacked as they come: a
//          recording cut short completed at the start, then a full disk ending a tile's recording and
//          the audio page's test recording.
// --left-tips (camwise): the tips of the start's repair, told by the repairer as it tells them: a
//          recording cut short left for lack of room, two left together on one full disk (the later
//          tip takes the place of the first: it stays until closed), a damaged one, one that could not
//          be read, one whose name is a symbolic link, one completed around damage, one completed with a
//          damaged byte kept and one under a second long.
// The skin is applied as the programs apply it (Basalt's AppConfig, with a throw-away configuration
// folder) and the texts of the chosen language come from the program folder, so what shows is what a
// user sees.
// Not a test.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <cerrno>

#include <memory>
#include <vector>

#include "AboutDialog.h"
#include "BeautifulTypeParamFrame.h"
#include "BeautyParamFrame.h"
#include "CBaseDialog.h"
#include "CChaseDialog.h"
#include "CompletedPage.h"
#include "CountDownWidget.h"
#include "DesktopServices.h"
#include "FileSaveDialog.h"
#include "LoginMainPage.h"
#include "MessageTip.h"
#include "NavigationBar.h"
#include "NavigationUnit.h"
#include "PreviewContainerFrame.h"
#include "PreviewParamFrame.h"
#include "SourceBtnFrame.h"
#include "TipInfoFrame.h"
#include "UpgradeResultText.h"
#include "UpgradeWidget.h"
#include "VersionDialog.h"
#include "WebCamCentralFrame.h"
#include "WebCamMainFrame.h"
#include "basalt/AppConfig.h"
#include "basalt/ErrorInfoMgr.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/CNomalMessage.h"
#include "quillet/QuilletSkin.h"
#include "recording/DiskRoom.h"
#include "recording/RecordingRepairer.h"
#include "ui_PreviewParamFrame.h"
#include "ui_WebCamMainFrame.h"

namespace {

// Floating windows are shown embedded: the same class, as a child widget.
template <typename W> W* embedded(W* w)
{
    w->setWindowFlags(Qt::Widget);
    return w;
}

QWidget* caption(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(title));
    v->addWidget(content);
    v->addStretch(1);
    return box;
}

// The plug-in's widget kit: source buttons, the four message tips, the help balloon, a base dialog
// and the countdown.
QWidget* kitPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    auto* sources = new camwise::SourceBtnFrame;
    sources->setFixedSize(272, 64); // its buttons sit in a form-placed child, which gives no size hint
    grid->addWidget(caption(QStringLiteral("SourceBtnFrame"), sources), 0, 0);

    auto* tips = new QWidget;
    auto* tipCol = new QVBoxLayout(tips);
    tipCol->setContentsMargins(0, 0, 0, 0);
    const struct
    {
        int type;
        const char* context;
        const char* key;
    } rows[] = {{camwise::MessageTipSuccess, "camwise::PreviewContainerFrame", "CaptureSucceeded"},
                {camwise::MessageTipFailed, "camwise::PreviewContainerFrame", "RecodeFailed"},
                {camwise::MessageTipWarning, "camwise::PreviewParamFrame", "TheDeviceHasBeenPrevIYkgkzp"},
                {camwise::MessageTipQuestion, "camwise::CamMaintainFrame", "PleaseSelectTheFile"}};
    for (const auto& r : rows) {
        auto* tip =
            embedded(new camwise::MessageTip(r.type, QCoreApplication::translate(r.context, r.key), false));
        tip->setAttribute(Qt::WA_DeleteOnClose, false);
        tipCol->addWidget(tip);
    }
    grid->addWidget(caption(QStringLiteral("MessageTip"), tips), 1, 0, 2, 1);

    auto* balloon = embedded(new camwise::TipInfoFrame);
    balloon->setTipText(QCoreApplication::translate("camwise::AIParamFrame", "Kestrel_Client.BestView.msg"));
    balloon->setFixedSize(260, 90);
    grid->addWidget(caption(QStringLiteral("TipInfoFrame"), balloon), 0, 1);

    auto* dialog = embedded(new camwise::CBaseDialog);
    dialog->SetTitle(QCoreApplication::translate("UpgradeWidget", "UpgradeWidget"));
    dialog->setFixedSize(420, 220);
    grid->addWidget(caption(QStringLiteral("CBaseDialog"), dialog), 1, 1);

    auto* anchor = new QWidget;
    anchor->setFixedSize(240, 240);
    auto* countdown = embedded(new camwise::CountDownWidget(anchor, anchor));
    countdown->move(30, 30);
    grid->addWidget(caption(QStringLiteral("CountDownWidget"), anchor), 2, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

// Window 1 previews the camera-th entry of the preview page's camera list (1 the first), picked as a
// user picks it; 0 leaves the list as the plug-in starts.
void previewCamera(camwise::WebCamMainFrame* frame, int camera)
{
    auto* preview =
        static_cast<camwise::PreviewParamFrame*>(frame->centralFrame()->page(camwise::NaviPreview));
    if (camera > 0 && preview && camera <= preview->form()->camCombox->count()) {
        preview->form()->camCombox->setCurrentIndex(camera - 1);
    }
}

// The plug-in's window as the host embeds it: the host's page is 1280 x 800 with its own title bar.
// The navigation item is pressed as a user presses it, so its look and the page change together.
QWidget* camwiseFrame(int page, int camera)
{
    auto* frame = new camwise::WebCamMainFrame;
    frame->resize(1280, 760);
    frame->show();
    previewCamera(frame, camera);
    if (page >= camwise::NaviPreview && page <= camwise::NaviAI) {
        if (camwise::NavigationUnit* item =
                frame->form()->m_leftWidget->item(static_cast<camwise::NaviUnitType>(page))) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(item, &press);
        }
    }
    return frame;
}

// Tips on the preview area, with the texts and arguments the program gives them.
void previewTips()
{
    QWidget* area = camwise::getPreviewContainer();
    if (!area) {
        return;
    }
    const QString folder = QDir::homePath() + QStringLiteral("/Videos");
    const auto text = [](const char* context, const char* key) {
        return QCoreApplication::translate(context, key);
    };
    camwise::MessageTip::showMessageWithPath(
        false, camwise::MessageTipSuccess,
        [text] {
            return text("camwise::PreviewContainerFrame", "RecordingRepairedWithLength")
                .arg(QStringLiteral("2026-12-16 09-41-07.avi"), camwise::SavedLengthText(754000));
        },
        folder, area);
    camwise::MessageTip::showMessageWithPath(
        false, camwise::MessageTipFailed,
        [text] {
            return text("camwise::PreviewContainerFrame", "DiskFullCameraRecordingStopped")
                .arg(QStringLiteral("Desk Cam"), camwise::SavedLengthText(26000));
        },
        folder, area);
    camwise::MessageTip::showMessageWithPath(
        false, camwise::MessageTipFailed,
        [text] {
            return text("camwise::AudioParamFrame", "DiskFullTestRecordingStopped")
                .arg(camwise::SavedLengthText(30000));
        },
        folder, area);
}

// The repair's tips on the preview area, raised through the repairer's own signals so the area words
// them as it does for a real repair.
void repairTips()
{
    if (!camwise::getPreviewContainer()) {
        return;
    }
    const std::shared_ptr<camwise::RecordingRepairer> repairer = camwise::RecordingRepairer::instance();
    const QString folder = QDir::homePath() + QStringLiteral("/Videos/");
    emit repairer->signalRepairLeftNoRoom({folder + QStringLiteral("2026-12-16 09-41-07.avi")}, 49100);
    emit repairer->signalRepairLeftNoRoom({folder + QStringLiteral("2026-12-16 10-02-11.avi"),
                                           folder + QStringLiteral("2026-12-16 10-05-37.avi")},
                                          123456789);
    emit repairer->signalRepairLeft(folder + QStringLiteral("2026-12-15 17-02-44.avi"),
                                    camwise::RecordingRepairer::LeftDamaged, 0);
    emit repairer->signalRepairLeft(folder + QStringLiteral("2026-12-15 11-20-31.avi"),
                                    camwise::RecordingRepairer::LeftFailed, EIO);
    emit repairer->signalRepairLeft(folder + QStringLiteral("2026-12-15 12-40-05.avi"),
                                    camwise::RecordingRepairer::LeftFailed, ELOOP);
    emit repairer->signalRepaired(folder + QStringLiteral("2026-12-14 08-30-00.avi"), 3723000, 49152, 0);
    emit repairer->signalRepaired(folder + QStringLiteral("2026-12-14 08-30-41.avi"), 3723000, 0, 1);
    emit repairer->signalRepaired(folder + QStringLiteral("2026-12-14 08-31-15.avi"), 400, 0, 0);
}

// The upgrade dialog after a burn (it shows only once the waiting dialog has closed), or the waiting
// dialog itself.
QWidget* upgradeWindow(int page)
{
    if (page == 2) {
        auto* chase = new camwise::CChaseDialog(
            nullptr, QStringLiteral(":/Gantry/images/Gantry/Dialog/Loading.gif"),
            QCoreApplication::translate("camwise::UpgradeWidget", "InTheUpgrade096N7IFH"), false);
        return chase;
    }
    auto* dialog = new camwise::UpgradeWidget;
    if (page == 1) {
        dialog->onUpgradeFailed(camwise::upgradeResultText(-1));
    } else {
        dialog->onUpgradeFinished();
    }
    return dialog;
}

// Both beauty sub-pages over window 1's camera: the plug-in's frame is built and shown behind them so
// that the SDK runs and window 1 previews.
QWidget* beautyPages(std::unique_ptr<QWidget>& keeper, int camera)
{
    auto* frame = new camwise::WebCamMainFrame;
    keeper.reset(frame);
    frame->resize(1280, 760);
    frame->show();
    previewCamera(frame, camera);
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    auto* skin = new camwise::BeautyParamFrame;
    auto* shape = new camwise::BeautifulTypeParamFrame;
    skin->setBeautyEnabled(true);
    shape->setBeautyEnabled(true);
    row->addWidget(caption(QStringLiteral("BeautyParamFrame"), skin));
    row->addWidget(caption(QStringLiteral("BeautifulTypeParamFrame"), shape));
    row->addStretch(1);
    return page;
}

// The main program's dialogs, each at its own size, as the title bar's menu opens them.
QWidget* hostDialogs()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    row->addWidget(caption(QStringLiteral("FileSaveDialog"), embedded(new commontoolsfw::FileSaveDialog)));
    row->addWidget(caption(QStringLiteral("VersionDialog"), embedded(new commontoolsfw::VersionDialog)));
    row->addWidget(caption(QStringLiteral("AboutDialog"), embedded(new commontoolsfw::AboutDialog)));
    row->addStretch(1);
    return page;
}

// The floating windows as the screen shows them (not embedded): the storage-folder and version
// dialogs, the exit question, the message bar and the folder chooser, each a window of its own over a
// plain backdrop, for a capture of the X server with and without a window manager or compositor.
QWidget* floatingWindows(std::vector<std::unique_ptr<QWidget>>& windows)
{
    auto* backdrop = new QWidget;
    backdrop->setGeometry(0, 0, 1280, 720);
    auto place = [&](QWidget* w, int x, int y) {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->move(x, y);
        windows.emplace_back(w);
    };
    place(new commontoolsfw::FileSaveDialog, 20, 20);
    place(new commontoolsfw::VersionDialog, 540, 20);
    // The exit question's title and buttons as the main window sets them before asking.
    const auto host = [](const char* key) {
        return QCoreApplication::translate("commontoolsfw::CommonToolsMainPage", key);
    };
    quillet::CModalTipDialog::setConstStrings({host("ConfirmVRJ8P15E"), host("UndoMerge"), host("Close"),
                                               host("Successful"), host("ErrorAWHJRPNI"),
                                               host("WarningI311LBFC"), host("Information")});
    auto* question = new quillet::CModalTipDialog;
    question->setModal(false);
    question->setDialogModel(quillet::ModalTipQuestion);
    question->setContentText(
        QCoreApplication::translate("commontoolsfw::CommonToolsMainPage", "ConfirmSoftwareExitFBlNVvTo"));
    place(question, 20, 280);
    auto* bar = new quillet::CNomalMessage;
    // A message the host really shows in the bar: the storage folder could not be written.
    bar->setMsgText(basalt::ErrorInfoMgr().getTipMessageByCode(basalt::ErrorFileWrite, 0, QString()));
    place(bar, 540, 300);
    place(commontoolsfw::MakeFolderChooser(nullptr, QStringLiteral("FilePath"), QDir::homePath(),
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks),
          540, 360);
    windows.back()->resize(700, 340);
    return backdrop;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config; // the skin and the accounts stay out of the user's configuration
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("skin"), QStringLiteral("0 white-red, 1 black-red"),
                      QStringLiteral("skin"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("window"),
                      QStringLiteral("login, kit, camwise, upgrade, beauty or host"),
                      QStringLiteral("window"), QStringLiteral("login")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("camwise: navigation item 1-7; upgrade: 0-2"),
                      QStringLiteral("page"), QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("camera"),
         QStringLiteral("camwise, beauty: window 1 previews this entry of the camera list, 0 none"),
         QStringLiteral("camera"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("language"),
                      QStringLiteral("0 English, 1 Simplified Chinese, 2 Russian"),
                      QStringLiteral("language"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("tips"), QStringLiteral("camwise: tips that came together, stacked")});
    parser.addOption({QStringLiteral("left-tips"),
                      QStringLiteral("camwise: the repair's tips, left and completed files")});
    parser.addOption(
        {QStringLiteral("screenshot"), QStringLiteral("Render into a PNG and quit"), QStringLiteral("file")});
    parser.addHelpOption();
    parser.process(app);

    // The language's files of the program folder, after Qt's own catalogue, as Basalt installs them.
    const int language = parser.value(QStringLiteral("language")).toInt();
    const char* const suffixes[] = {"*_en.qm", "*_zh.qm", "*_ru.qm"};
    const QDir translations(QStringLiteral(WINDOWS_TRANSLATIONS));
    QStringList files;
    for (const QString& name : translations.entryList(
             {QLatin1String(suffixes[language >= 0 && language <= 2 ? language : 0])}, QDir::Files)) {
        files << translations.filePath(name);
    }
    const QString qtCatalogue = basalt::AppConfig::qtTranslationFile(language);
    if (!qtCatalogue.isEmpty()) {
        files.prepend(qtCatalogue);
    }
    std::vector<std::unique_ptr<QTranslator>> translators;
    for (const QString& file : files) {
        translators.push_back(std::make_unique<QTranslator>());
        if (translators.back()->load(file)) {
            app.installTranslator(translators.back().get());
        }
    }
    // An unknown skin number keeps the default skin. The language also picks the units of sizes.
    (void)basalt::AppConfig::Instance()->changeSkin(parser.value(QStringLiteral("skin")).toInt());
    (void)basalt::AppConfig::Instance()->changeLanguage(language);
    app.setStyleSheet(app.styleSheet() + QStringLiteral("QWidget#windowsKit{background-color:%1;}")
                                             .arg(quillet::SkinColor(QStringLiteral("window")).name()));

    const QString window = parser.value(QStringLiteral("window"));
    const int page = parser.value(QStringLiteral("page")).toInt();
    const int camera = parser.value(QStringLiteral("camera")).toInt();
    std::unique_ptr<QWidget> keeper; // the plug-in's frame behind the beauty pages
    std::unique_ptr<QWidget> shown;
    std::vector<std::unique_ptr<QWidget>> floating; // shown after the backdrop, above it
    if (window == QLatin1String("kit")) {
        shown.reset(kitPage());
        shown->setObjectName(QStringLiteral("windowsKit"));
        shown->resize(900, 560);
    } else if (window == QLatin1String("camwise")) {
        shown.reset(camwiseFrame(page, camera));
        if (parser.isSet(QStringLiteral("tips"))) {
            previewTips();
        }
        if (parser.isSet(QStringLiteral("left-tips"))) {
            repairTips();
        }
    } else if (window == QLatin1String("upgrade")) {
        shown.reset(upgradeWindow(page));
    } else if (window == QLatin1String("beauty")) {
        shown.reset(beautyPages(keeper, camera));
        shown->setObjectName(QStringLiteral("windowsKit"));
    } else if (window == QLatin1String("floating")) {
        shown.reset(floatingWindows(floating));
        shown->setObjectName(QStringLiteral("windowsKit"));
    } else if (window == QLatin1String("host")) {
        shown.reset(hostDialogs());
        shown->setObjectName(QStringLiteral("windowsKit"));
    } else {
        shown = std::make_unique<commontoolsfw::LoginMainPage>();
    }

    shown->show();
    for (const auto& w : floating) {
        w->show();
    }
    if (parser.isSet(QStringLiteral("screenshot"))) {
        QTimer::singleShot(300, [&] {
            const bool ok = shown->grab().save(parser.value(QStringLiteral("screenshot")));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
