// Gallery of the Quillet and Gantry widgets, and of the suite's own look.
//   gallery [--skin 0|1] [--page widgets|suite|uninstaller] [--screenshot file.png]
// 0 is the white-red skin, 1 the black-red skin. The skin is applied as the programs apply it
// (Basalt's AppConfig, with a throw-away configuration folder), and the English texts are loaded
// from the program folder. With --screenshot the window renders itself into the file and the
// program ends.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QSlider>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "SuitePage.h"
#include "UninstallerPage.h"
#include "basalt/AppConfig.h"
#include "gantry/Gantry.h"
#include "quillet/Quillet.h"

namespace {

// Puts a caption above the content. The galleryCaption object name picks up the small upper-case
// caption rule that main() appends to the application sheet.
QWidget* section(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("galleryCaption"));
    v->addWidget(label);
    v->addWidget(content);
    v->addStretch(1); // the caption stays on its widget when the grid row is taller
    return box;
}

// Floating windows are shown embedded: the same class, as a child widget.
template <typename W> W* embedded(W* w)
{
    // Clearing the window flags makes the widget an ordinary child once a layout parents it. The
    // translucent background keeps areas the class does not paint from being filled, so the
    // gallery shows through them.
    w->setWindowFlags(Qt::Widget);
    w->setAttribute(Qt::WA_TranslucentBackground, true);
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    // the skin is stored by AppConfig: keep it away from the user's configuration
    QTemporaryDir config;
    // This must happen before QApplication and AppConfig are created, so anything locating the
    // configuration folder through XDG_CONFIG_HOME finds the temporary folder. QTemporaryDir
    // removes that folder when main returns.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    // skin defaults to 1 and page defaults to widgets. screenshot takes a file name and has no
    // default, so only isSet() tells whether it was given.
    parser.addOption({QStringLiteral("skin"), QStringLiteral("0 white-red, 1 black-red"),
                      QStringLiteral("skin"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("widgets, suite or uninstaller"),
                      QStringLiteral("page"), QStringLiteral("widgets")});
    parser.addOption(
        {QStringLiteral("screenshot"), QStringLiteral("Render into a PNG and quit"), QStringLiteral("file")});
    parser.addHelpOption();
    parser.process(app);
    // toInt() gives 0 for text that is not a number, so an unreadable --skin value selects skin 0.
    const int skin = parser.value(QStringLiteral("skin")).toInt();
    // The translators are owned here for the whole of app.exec(). Each one is kept even when
    // loading fails, but only loaded ones are installed. GALLERY_TRANSLATIONS is a macro string
    // naming the folder searched for *_en.qm files.
    std::vector<std::unique_ptr<QTranslator>> english;
    const QDir translations(QStringLiteral(GALLERY_TRANSLATIONS));
    for (const QString& name : translations.entryList({QStringLiteral("*_en.qm")}, QDir::Files)) {
        english.push_back(std::make_unique<QTranslator>());
        if (english.back()->load(translations.filePath(name))) {
            app.installTranslator(english.back().get());
        }
    }
    (void)basalt::AppConfig::Instance()->changeSkin(skin); // an unknown one keeps the default
    // Appends to the current application sheet instead of replacing it, so rules already set stay
    // in force. It runs after changeSkin(), and each colour is written as its #rrggbb name.
    app.setStyleSheet(
        app.styleSheet() +
        QStringLiteral(
            "QWidget#gallery{background-color:%1;} QLabel#galleryCaption{color:%2; font-size:11px;"
            " text-transform: uppercase;} QFrame#galleryCard{background-color:%3; border:1px solid %4;"
            " border-radius:6px;}")
            .arg(quillet::SkinColor("window").name(), quillet::SkinColor("secondaryText").name(),
                 quillet::SkinColor("panel").name(), quillet::SkinColor("border").name()));

    QWidget window;
    // The gallery object name gives the whole window the skin's window colour through the appended
    // rule.
    window.setObjectName(QStringLiteral("gallery"));
    window.setWindowTitle(QStringLiteral("Quillet and Gantry gallery"));
    auto* root = new QVBoxLayout(&window);
    root->setContentsMargins(0, 0, 0, 16);
    root->setSpacing(14);

    // title bar
    auto* title = new quillet::CFancyTitle;
    title->setFixedHeight(44);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(16, 0, 12, 0);
    // Any skin value other than 1 is captioned as the white-red skin.
    auto* titleText = new QLabel(skin == 1 ? QStringLiteral("Gallery - black-red skin")
                                           : QStringLiteral("Gallery - white-red skin"));
    titleText->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px;"));
    titleRow->addWidget(titleText);
    titleRow->addStretch(1);
    auto* menuBtn = new quillet::CPushButton(QStringLiteral("Menu"));
    auto* menu = new quillet::CMenu(menuBtn);
    menu->addAction(QStringLiteral("FileStoragePath"));
    menu->addAction(QStringLiteral("ClientVersion"));
    auto* languages = new quillet::CCheckMenu(menu);
    languages->setTitle(QStringLiteral("Language"));
    languages->addCheckAction(QStringLiteral("English"), true);
    languages->addCheckAction(QStringLiteral("SimplifiedChinese"));
    // Inserting before the first action puts the Language submenu at the top, above
    // FileStoragePath and ClientVersion.
    menu->insertMenu(menu->actions().first(), languages);
    menuBtn->setMenu(menu);
    titleRow->addWidget(menuBtn);
    auto* closeBtn = new QToolButton;
    closeBtn->setObjectName(QStringLiteral("quilletCloseButton"));
    closeBtn->setFixedSize(24, 24);
    titleRow->addWidget(closeBtn);
    root->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    // Stretch factor 1 gives the grid all the spare height of the root layout, below the title
    // bar.
    root->addLayout(grid, 1);

    // column 0: buttons, edits, validators, path
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    auto* primary = new quillet::CPushButton(QStringLiteral("Confirm"));
    primary->setPrimary(true);
    buttonRow->addWidget(primary);
    buttonRow->addWidget(new quillet::CPushButton(QStringLiteral("Cancel")));
    auto* disabled = new quillet::CPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    buttonRow->addWidget(disabled);
    buttonRow->addWidget(
        new quillet::CIconPushButton(QIcon(QStringLiteral(":/Gantry/Common/common_minus.svg"))));
    buttonRow->addWidget(
        new quillet::CIconPushButton(QIcon(QStringLiteral(":/Gantry/Common/common_add.svg"))));
    buttonRow->addStretch(1);
    grid->addWidget(section(QStringLiteral("CPushButton / CIconPushButton"), buttons), 0, 0);

    auto* edits = new QWidget;
    auto* editCol = new QVBoxLayout(edits);
    editCol->setContentsMargins(0, 0, 0, 0);
    auto* nameEdit = new quillet::CLineEdit(QStringLiteral("alice"));
    nameEdit->setValidator(
        new quillet::CRegExpValidator(QRegExp(QStringLiteral("[ \\\\/:*?<|>%'\"]+")), nameEdit));
    editCol->addWidget(nameEdit);
    auto* badEdit = new quillet::CLineEdit(QStringLiteral("not valid"));
    badEdit->setParamValid(false);
    editCol->addWidget(badEdit);
    auto* sliderRow = new QHBoxLayout;
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(64);
    auto* number = new quillet::CLineEdit(QStringLiteral("64"));
    // The slider and this edit are not connected; both start at 64 so they agree in the picture.
    // The validator limits typed numbers to 0 to 100.
    number->setValidator(new quillet::CIntValidator(0, 100, number));
    number->setFixedWidth(48);
    sliderRow->addWidget(slider, 1);
    sliderRow->addWidget(number);
    editCol->addLayout(sliderRow);
    auto* checks = new QHBoxLayout;
    auto* on = new QCheckBox(QStringLiteral("Auto-Login"));
    on->setChecked(true);
    checks->addWidget(on);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("1920 x 1080"), QStringLiteral("1280 x 720")});
    checks->addWidget(combo, 1);
    editCol->addLayout(checks);
    grid->addWidget(section(QStringLiteral("CLineEdit / validators"), edits), 1, 0);

    auto* path = new quillet::CPathFrame;
    path->SetFileMode(QFileDialog::ExistingFile);
    path->GetPathSelEdit()->setReadOnly(true);
    // The path edit is made read-only just above, so this path can only be changed through the
    // file dialog, which selects a single existing file.
    path->SetPath(QStringLiteral("/opt/vistro/firmware/update.img"));
    grid->addWidget(section(QStringLiteral("CPathFrame"), path), 2, 0);

    auto* progress = new QWidget;
    auto* progressCol = new QVBoxLayout(progress);
    progressCol->setContentsMargins(0, 0, 0, 0);
    auto* p1 = new quillet::CIconTextProgressBar;
    p1->setFixedHeight(10);
    // The two bars differ in height, urgency and percentage, so both looks appear side by side.
    p1->setUrgent(true);
    p1->setPercentage(62.f);
    auto* p2 = new quillet::CIconTextProgressBar;
    p2->setFixedHeight(18);
    p2->setPercentage(35.f);
    progressCol->addWidget(p1);
    progressCol->addWidget(p2);
    grid->addWidget(section(QStringLiteral("CIconTextProgressBar"), progress), 3, 0);

    auto* gantryEdits = new QWidget;
    auto* gantryCol = new QVBoxLayout(gantryEdits);
    gantryCol->setContentsMargins(0, 0, 0, 0);
    auto* user = new gantry::LeftIconLineEdit;
    user->setIcon(QStringLiteral(":/Quillet/icons/info.svg"), QStringLiteral(":/Quillet/icons/info.svg"));
    user->setIconSize(QSize(18, 18));
    user->setPlaceholderText(QStringLiteral("UserName"));
    user->setFixedHeight(32);
    auto* password = new gantry::PasswordLineEdit;
    password->setText(QStringLiteral("secret123"));
    password->setFixedHeight(32);
    password->setPlaceholderText(QStringLiteral("Password"));
    gantryCol->addWidget(user);
    gantryCol->addWidget(password);
    grid->addWidget(section(QStringLiteral("Gantry LeftIconLineEdit / PasswordLineEdit"), gantryEdits), 4, 0);

    // column 1: tips
    auto* bars = new QWidget;
    auto* barCol = new QVBoxLayout(bars);
    barCol->setContentsMargins(0, 0, 0, 0);
    barCol->setSpacing(0);
    const QStringList texts{QStringLiteral("Saved successfully"), QStringLiteral("Opening the manual failed"),
                            QStringLiteral("The camera is busy")};
    // States 0, 1 and 2 pair with the three texts by index. Only state 2 has its close control
    // turned off. Each bar is fixed at 320 x 60.
    for (int state = 0; state < 3; ++state) {
        auto* bar = embedded(new quillet::CNomalMessage);
        bar->setFixedSize(320, 48 + 12);
        bar->setState(state);
        bar->setCloseEable(state != 2);
        bar->setMsgText(texts.at(state));
        barCol->addWidget(bar);
    }
    // The message bars span rows 0 and 1 of column 1.
    grid->addWidget(section(QStringLiteral("CNomalMessage"), bars), 0, 1, 2, 1);

    auto* notification = embedded(new quillet::CNotificationDlg);
    notification->setFixedWidth(360);
    notification->setAutoDisapear(false);
    for (const QString& t :
         {QStringLiteral("Camera 2 was plugged in"), QStringLiteral("Recording saved to storage")}) {
        auto* note = new QFrame;
        auto* noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel;
        icon->setPixmap(QIcon(QStringLiteral(":/Quillet/icons/info.svg")).pixmap(18, 18));
        noteRow->addWidget(icon);
        noteRow->addWidget(new QLabel(t), 1);
        // Each note is a frame of an 18-pixel info icon and a stretching label, added in order:
        // the camera note first, then the recording note.
        notification->addNoteWidget(note);
    }
    grid->addWidget(section(QStringLiteral("CNotificationDlg"), notification), 2, 1, 2, 1);

    auto* popoverBox = new QWidget;
    auto* popoverCol = new QHBoxLayout(popoverBox);
    popoverCol->setContentsMargins(0, 0, 0, 0);
    auto* popover = embedded(new quillet::CPopoverDialog(nullptr, quillet::CPopoverDialog::PopoverDown));
    popover->setContentMargin(16);
    auto* popLabel = new QLabel(QStringLiteral("A popover points at the widget it explains."));
    popLabel->setWordWrap(true);
    // The label goes into the popover's own content widget through a grid and is also registered
    // as its content window.
    auto* popGrid = new QGridLayout(popover->GetSetUpUiWidget());
    popGrid->setContentsMargins(0, 0, 0, 0);
    popGrid->addWidget(popLabel, 0, 0, Qt::AlignVCenter);
    popover->SetContentWnd(popLabel);
    popover->setFixedSize(240, 84);
    popoverCol->setSpacing(20);
    popoverCol->addWidget(section(QStringLiteral("CPopoverDialog"), popover), 0, Qt::AlignTop);
    auto* tree = new quillet::CTreeView;
    auto* model = new QStandardItemModel(tree);
    auto* cam = new QStandardItem(QStringLiteral("Video"));
    cam->appendRow(new QStandardItem(QStringLiteral("Preview")));
    cam->appendRow(new QStandardItem(QStringLiteral("Picture")));
    model->appendRow(cam);
    auto* audio = new QStandardItem(QStringLiteral("Audio"));
    audio->appendRow(new QStandardItem(QStringLiteral("Microphone")));
    model->appendRow(audio); // stays collapsed: both branch arrows show
    tree->setModel(model);
    tree->setHeaderHidden(true);
    // Only Video is expanded; Audio stays collapsed, so both branch arrow states show.
    tree->expand(cam->index());
    // model->index(0, 0) is Video and its child at (0, 0) is Preview, so Preview is drawn
    // selected.
    tree->setCurrentIndex(model->index(0, 0, model->index(0, 0)));
    tree->setFixedSize(160, 140);
    popoverCol->addWidget(section(QStringLiteral("CTreeView"), tree), 0, Qt::AlignTop);
    popoverCol->addStretch(1);
    grid->addWidget(popoverBox, 4, 1);

    // column 2: dialogs
    auto* modal = embedded(new quillet::CModalTipDialog);
    modal->setDialogModel(quillet::ModalTipQuestion);
    modal->setDialogSize(quillet::ModalTipSizeSmall);
    modal->setContentText(QStringLiteral("Are you sure you want to exit the software?"));
    // The question dialog spans rows 0 and 1 of column 2, and the TipDialog spans rows 2 and 3.
    grid->addWidget(section(QStringLiteral("CModalTipDialog (question)"), modal), 0, 2, 2, 1);

    auto* tip = embedded(new gantry::TipDialog);
    tip->setPicture(gantry::TipPictureWarning);
    tip->setTitle(QStringLiteral("Hint"));
    tip->setText(QStringLiteral("The display resolution is lower than 1024 x 768. Continue?"));
    tip->setButtons(QStringLiteral("Confirm"), QStringLiteral("Cancel"));
    grid->addWidget(section(QStringLiteral("Gantry TipDialog"), tip), 2, 2, 2, 1);

    auto* shadow = embedded(new gantry::ShadowWidget);
    auto* shadowCol = new QHBoxLayout(shadow);
    shadowCol->setContentsMargins(16, 12, 16, 12);
    auto* loading = new QLabel;
    auto* movie = new QMovie(QStringLiteral(":/Gantry/Loading.gif"), QByteArray(), loading);
    loading->setMovie(movie);
    movie->start();
    // The movie keeps running after the jump. It is parented to the label, so it is deleted with
    // the label.
    movie->jumpToFrame(2);
    shadowCol->addWidget(loading);
    shadowCol->addWidget(new QLabel(QStringLiteral("Waiting")), 1);
    shadow->setFixedSize(240, 92);
    grid->addWidget(section(QStringLiteral("Gantry ShadowWidget + Loading.gif"), shadow), 4, 2);

    // Column 0 takes the spare width, so columns 1 and 2 keep their natural widths on the right.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(5, 1); // spare height goes below the last row, not between the sections
    window.resize(1340, 780);

    QWidget* shown = &window;
    // The alternative page is owned here. The widgets gallery is still built but stays hidden when
    // another page is chosen, and an unknown --page value shows the gallery.
    std::unique_ptr<QWidget> suite;
    if (parser.value(QStringLiteral("page")) == QLatin1String("suite")) {
        suite.reset(CreateSuitePage());
        suite->setWindowTitle(QStringLiteral("Vistro look"));
        suite->resize(1340, 900);
        shown = suite.get();
    } else if (parser.value(QStringLiteral("page")) == QLatin1String("uninstaller")) {
        suite.reset(CreateUninstallerPage());
        suite->setWindowTitle(QStringLiteral("Uninstaller look"));
        suite->resize(1520, 1040);
        shown = suite.get();
    }

    // The 300 ms delay lets the shown window lay out and paint before grab() renders it. save()
    // picks the format from the file's extension, and a failed save makes the exit code 1.
    if (parser.isSet(QStringLiteral("screenshot"))) {
        shown->show();
        // The lambda captures by reference. shown, parser and app all live until app.exec()
        // returns, which happens only after the lambda has called exit().
        QTimer::singleShot(300, [&] {
            const bool ok = shown->grab().save(parser.value(QStringLiteral("screenshot")));
            app.exit(ok ? 0 : 1);
        });
    } else {
        shown->show();
    }
    return app.exec();
}
