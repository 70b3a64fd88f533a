/*
 * Builds one gallery page that shows many window parts side by side, so a style sheet's look can
 * be checked by eye. Each helper in the anonymous namespace returns a new, parentless widget tree.
 * These trees are made of the classes from SuiteMocks.h plus the object names, dynamic properties,
 * resource images and translation keys that style rules can match on. CreateSuitePage places them,
 * each under a caption, in a grid below a title bar. The caller owns the returned page; every
 * child widget is owned through the layouts it was added to.
 */
#include "SuitePage.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "SuiteMocks.h"
#include "gantry/Gantry.h"

namespace {

// Looks the key up in the installed translators under the given context. If nothing matches, Qt
// returns the key itself, so untranslated keys show as raw text.
QString text(const char* context, const char* key)
{
    return QCoreApplication::translate(context, key);
}

// Puts content in a column under a label named galleryCaption. The trailing stretch keeps both at
// the top of a taller grid cell.
QWidget* caption(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("galleryCaption"));
    v->addWidget(label);
    v->addWidget(content);
    v->addStretch(1);
    return box;
}

// Renders the icon as a side × side pixmap and shows the path as a tooltip. A missing resource
// therefore appears as an empty label whose tooltip still names the file.
QLabel* picture(const QString& path, int side)
{
    auto* label = new QLabel;
    label->setPixmap(QIcon(path).pixmap(side, side));
    label->setToolTip(path);
    return label;
}

// Builds a 48 px title bar with an icon, a name, menu and user buttons, and three window buttons.
// Passing maximised puts m_pRestoreBtn in place of m_pMaxBtn, so the page can show both states.
QWidget* titleBar(bool maximised)
{
    auto* title = new commontoolsfw::CommonToolsTitle;
    title->setFixedHeight(48);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(6);
    auto* icon = new QToolButton;
    icon->setObjectName(QStringLiteral("m_pIconBtn"));
    icon->setFixedSize(24, 24);
    icon->setStyleSheet(QStringLiteral("QToolButton{border-image:url(:/images/images/logo.ico);}"));
    row->addWidget(icon);
    auto* name = new QLabel(text("commontoolsfw::CommonToolsTitle", "Vistro"));
    name->setObjectName(QStringLiteral("m_pTitleLabel"));
    row->addWidget(name);
    row->addStretch(1);
    auto* menu = new QPushButton;
    menu->setObjectName(QStringLiteral("m_pMenuBtn"));
    menu->setFixedSize(24, 24);
    row->addWidget(menu);
    auto* user = new QPushButton(QStringLiteral("alice"));
    user->setObjectName(QStringLiteral("m_pUserBtn"));
    row->addWidget(user);
    for (const char* button : {"m_pMinBtn", maximised ? "m_pRestoreBtn" : "m_pMaxBtn", "m_pCloseBtn"}) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(button));
        b->setFixedSize(24, 24);
        row->addWidget(b);
    }
    return title;
}

// Lists eight entries. Only the first is drawn as selected, with a white marker and the _sel icon;
// the rest get a blue marker and the _nor icon. For example, the first path is
// :/webCam/images/webCam/menu/video_set_sel.svg and the second ends in
// voice_frequency_set_nor.svg.
QWidget* navigation()
{
    auto* bar = new camwise::NavigationBar;
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(0, 8, 0, 8);
    const struct
    {
        const char* icon;
        const char* tip;
    } items[] = {{"video_set", "NSzEThehjTObonzJqN"},
                 {"voice_frequency_set", "UkTXvSdbjpxAggkUQD"},
                 {"image_parameter", "CAdvtisementConfig"},
                 {"camera_control", "GYilVwIcOvvHDNmTNu"},
                 {"camera_maintain", "PLMaXZZNuAuYbxtXQK"},
                 {"camera_overlay", "textSetting"},
                 {"icon_AI", "AIFace"},
                 {"icon_beauty", "FaceBeauty"}};
    bool first = true;
    for (const auto& item : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* marker = new QLabel;
        marker->setFixedSize(4, 40);
        marker->setStyleSheet(first ? QStringLiteral("background: #FFFFFF;")
                                    : QStringLiteral("background: #5864FF;"));
        row->addWidget(marker);
        const QString path = QStringLiteral(":/webCam/images/webCam/menu/%1_%2.svg")
                                 .arg(QLatin1String(item.icon), QLatin1String(first ? "sel" : "nor"));
        auto* icon = picture(path, 40);
        icon->setToolTip(text("camwise::NavigationUnit", item.tip));
        row->addWidget(icon);
        // Repeats the translated tooltip as visible text, so no hovering is needed.
        auto* tip = new QLabel(icon->toolTip());
        row->addWidget(tip, 1);
        col->addLayout(row);
        first = false;
    }
    return bar;
}

// Builds a preview tile with a title strip and a bottom strip. Each strip is an inner QFrame named
// frame, wrapped in a zero-margin column inside its camwise class. The stretch between them pushes
// the strips to the top and bottom of the 380×200 minimum area.
QWidget* previewControls()
{
    auto* area = new camwise::PreviewContainerFrame;
    area->setMinimumSize(380, 200);
    auto* col = new QVBoxLayout(area);
    auto* head = new camwise::PreviewWinTitle;
    auto* headFrame = new QFrame;
    headFrame->setObjectName(QStringLiteral("frame"));
    auto* headRow = new QHBoxLayout(headFrame);
    headRow->addWidget(new QLabel(QStringLiteral("Camera 1")));
    headRow->addStretch(1);
    headRow->addWidget(
        new QLabel(text("PreviewWinTitle", "CodeStreamFormatDYVSmZkwtLuC") + QStringLiteral(" MJPEG")));
    headRow->addWidget(
        new QLabel(text("PreviewWinTitle", "ResolutionOSGzUYqToFxyKaOU") + QStringLiteral(" 1920 * 1080")));
    headRow->addWidget(
        new QLabel(text("PreviewWinTitle", "FrameRateFLpRwovXzIgqSzGp") + QStringLiteral(" 30fps")));
    (new QVBoxLayout(head))->addWidget(headFrame);
    head->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(head);
    col->addStretch(1);
    auto* bottom = new camwise::PreviewWinBottom;
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("frame"));
    auto* row = new QHBoxLayout(frame);
    for (const char* name : {"snapBtn", "recordBtn", "spinBtn"}) {
        auto* b = new QPushButton;
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(28, 28);
        b->setCheckable(true);
        // Only recordBtn starts checked, so the checked and unchecked looks appear together.
        b->setChecked(QByteArray(name) == "recordBtn");
        // The nested conditionals pick the tooltip key by name: snapBtn gets Screenshot, recordBtn
        // gets Record, and spinBtn falls through to spin.
        b->setToolTip(text("PreviewWinBottom", QByteArray(name) == "snapBtn"     ? "Screenshot"
                                               : QByteArray(name) == "recordBtn" ? "Record"
                                                                                 : "spin"));
        row->addWidget(b);
    }
    row->addStretch(1);
    auto* dot = new QLabel;
    dot->setObjectName(QStringLiteral("redLabel"));
    row->addWidget(dot);
    auto* time = new QLabel(QStringLiteral("00:42"));
    time->setObjectName(QStringLiteral("timeLabel"));
    row->addWidget(time);
    (new QVBoxLayout(bottom))->addWidget(frame);
    bottom->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bottom);
    return area;
}

// Stacks the signal-source row above the split bar. The source row has four numbered checkable
// buttons, with 2 checked. The split bar has seven named buttons, with only allBtn checked, and
// fileBtn pushed to the right by a stretch.
QWidget* sourcesAndSplit()
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto* sources = new camwise::SourceBtnFrame;
    auto* row = new QHBoxLayout(sources);
    auto* signal = new QLabel(text("SourceBtnFrame", "Signal"));
    signal->setObjectName(QStringLiteral("m_pSignalLabel"));
    row->addWidget(signal);
    for (int i = 1; i <= 4; ++i) {
        auto* b = new QPushButton(QString::number(i));
        b->setCheckable(true);
        b->setChecked(i == 2);
        row->addWidget(b);
    }
    col->addWidget(sources);
    auto* split = new camwise::ScreenSplitBtnFrame;
    auto* splitRow = new QHBoxLayout(split);
    for (const char* name :
         {"firstBtn", "secondBtn", "thirdBtn", "fourthBtn", "firSecBtn", "thirFourBtn", "allBtn"}) {
        auto* b = new QPushButton;
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(32, 32);
        b->setCheckable(true);
        b->setChecked(QByteArray(name) == "allBtn");
        splitRow->addWidget(b);
    }
    splitRow->addStretch(1);
    auto* file = new QPushButton;
    file->setObjectName(QStringLiteral("fileBtn"));
    file->setFixedSize(32, 32);
    splitRow->addWidget(file);
    col->addWidget(split);
    return box;
}

// Shows four 320×48 message tips, one per icon name. Each tip holds an icon button, translated
// text and a closeBtn inside an inner frame named frame. Below them a row holds the help button,
// two audio pictures and the two update-check buttons of the about box.
QWidget* tips()
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    const struct
    {
        const char* icon;
        const char* context;
        const char* key;
    } rows[] = {{"iconBtnSuccess", "camwise::PreviewContainerFrame", "CaptureSucceeded"},
                {"iconBtnFailed", "camwise::PreviewContainerFrame", "RecodeFailed"},
                {"iconBtnWarning", "camwise::PreviewParamFrame", "TheDeviceHasBeenPrevIYkgkzp"},
                {"iconBtnQuestion", "camwise::CamMaintainFrame", "PleaseSelectTheFile"}};
    for (const auto& r : rows) {
        auto* tip = new camwise::MessageTip;
        tip->setFixedSize(320, 48);
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("frame"));
        auto* row = new QHBoxLayout(frame);
        auto* icon = new QPushButton;
        icon->setObjectName(QLatin1String(r.icon));
        icon->setFixedSize(24, 24);
        row->addWidget(icon);
        row->addWidget(new QLabel(text(r.context, r.key)), 1);
        auto* close = new QPushButton;
        close->setObjectName(QStringLiteral("closeBtn"));
        close->setFixedSize(24, 24);
        row->addWidget(close);
        (new QVBoxLayout(tip))->addWidget(frame);
        tip->layout()->setContentsMargins(0, 0, 0, 0);
        col->addWidget(tip);
    }
    auto* extras = new QHBoxLayout;
    auto* help = new camwise::TipInfoBtn;
    help->setFixedSize(24, 24);
    extras->addWidget(help);
    auto* audio = new camwise::AudioParamFrame;
    auto* audioRow = new QHBoxLayout(audio);
    audioRow->setContentsMargins(0, 0, 0, 0);
    audioRow->addWidget(picture(QStringLiteral(":/webCam/images/webCam/audio_max.svg"), 24));
    audioRow->addWidget(picture(QStringLiteral(":/webCam/images/webCam/audio_off.svg"), 24));
    extras->addWidget(audio);
    auto* about = new commontoolsfw::AboutDialog;
    auto* aboutRow = new QHBoxLayout(about);
    aboutRow->setContentsMargins(0, 0, 0, 0);
    auto* check = new QPushButton(text("commontoolsfw::AboutDialog", "CheckTheUpgrade"));
    check->setObjectName(QStringLiteral("ToCheckUpdate"));
    auto* latest = new QPushButton(text("commontoolsfw::AboutDialog", "AlreadyTheLatestVersion"));
    latest->setObjectName(QStringLiteral("LatestVersion"));
    aboutRow->addWidget(check);
    aboutRow->addWidget(latest);
    extras->addWidget(about);
    extras->addStretch(1);
    col->addLayout(extras);
    return box;
}

// Builds the registration fields from gantry's line edits. The user field gets two icons, a 28 px
// icon size and a translated placeholder. The password field gets two icons, the two icons of its
// visibility button and some filled-in text. Below them come four strength bars with a strength
// label, then the password rules.
QWidget* signIn()
{
    auto* page = new commontoolsfw::RegisteredLocalAccountPage;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    auto* user = new gantry::LeftIconLineEdit;
    user->setIcon(QStringLiteral(":/images/images/LoginPage/user_nor.svg"),
                  QStringLiteral(":/images/images/LoginPage/user.svg"));
    user->setIconSize(QSize(28, 28));
    user->setPlaceholderText(
        text("commontoolsfw::RegisteredLocalAccountPage", "PleaseEnterAUserNameGbGIvbfd"));
    user->setFixedHeight(36);
    col->addWidget(user);
    auto* password = new gantry::PasswordLineEdit;
    password->setIcon(QStringLiteral(":/images/images/LoginPage/password_nor.svg"),
                      QStringLiteral(":/images/images/LoginPage/password.svg"));
    password->setCheckBtnIcon(QStringLiteral(":/images/images/LoginPage/common_password_unvisible.svg"),
                              QStringLiteral(":/images/images/LoginPage/common_password_visible.svg"));
    password->setIconSize(QSize(28, 28));
    password->setText(QStringLiteral("secret12"));
    password->setFixedHeight(36);
    col->addWidget(password);
    auto* levels = new QHBoxLayout;
    for (int i = 1; i <= 4; ++i) {
        auto* bar = new QLabel;
        bar->setObjectName(QStringLiteral("level%1Label").arg(i));
        bar->setFixedHeight(4);
        bar->setProperty("level", QStringLiteral("level2")); // as the page sets it: all bars, one value
        levels->addWidget(bar);
    }
    auto* strength = new QLabel(text("commontoolsfw::RegisteredLocalAccountPage", "Medium"));
    levels->addWidget(strength);
    col->addLayout(levels);
    auto* rules = new commontoolsfw::PasswordTip;
    auto* ruleCol = new QVBoxLayout(rules);
    ruleCol->setContentsMargins(0, 0, 0, 0);
    // isok is true for the first two rules and false for the third, so both values of that
    // property are on screen together.
    for (const char* key : {"YouCanUseACombinationOfNumbersLowercaseUppercaseAndSpecialCharacterForYourPasswo"
                            "rdWithAtLeastTwoKindsOfThemContained",
                            "ValidPasswordRange8-16", "ThePasswordCannotConpAdgTJOB"}) {
        auto* rule = new QLabel(text("commontoolsfw::PasswordTip", key));
        rule->setWordWrap(true);
        rule->setProperty("isok", QByteArray(key) != "ThePasswordCannotConpAdgTJOB");
        ruleCol->addWidget(rule);
    }
    col->addWidget(rules);
    return page;
}

// Lays out pictures from the FaceBeauty resource folder in three rows: 12 filters and 14 makeup
// images at 36 px, then 18 face icons at 28 px. A fourth row holds two uninstaller header images
// scaled to 360 px wide.
QWidget* pictures()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    const char* filters[] = {"FilterOrigin",   "FilterBrightWhite", "FilterPink",    "FilterPersonal",
                             "FilterFairSkin", "FilterCool",        "FilterPeach",   "FilterWarm",
                             "FilterFresh",    "FilterGray",        "FilterNatural", "FilterSun"};
    const char* makeup[] = {"makeup_peachblossom", "makeup_world_weariness", "makeup_punk",
                            "makeup_maple_leaves", "makeup_classical",       "makeup_brocade_carp",
                            "makeup_plum",         "makeup_tipsy",           "makeup_red_tea",
                            "makeup_ winter",      "makeup_boyfriend",       "makeup_cream",
                            "makeup_clear",        "makeup_grapefruit"};
    const char* faces[] = {"iconBuff",        "iconSkinWhite",   "iconRed",         "iconSharpen",
                           "iconEyeBrighten", "iconToothWhiten", "iconRemoveDark",  "iconRemoveNasolabial",
                           "iconFaceThin",    "iconCheekV",      "iconCheekNarrow", "iconCheekbones",
                           "iconLowerJaw",    "iconBigEye",      "iconEyeCircle",   "iconThinNose",
                           "mouth",           "iconSmallFace"};
    const QString folder = QStringLiteral(":/FaceBeauty/images/FaceBeauty/");
    // column restarts at 0 for each array, so each array fills its own grid row from the left.
    int column = 0;
    for (const char* f : filters) {
        grid->addWidget(picture(folder + QLatin1String(f) + QStringLiteral(".png"), 36), 0, column++);
    }
    column = 0;
    for (const char* m : makeup) {
        grid->addWidget(picture(folder + QLatin1String(m) + QStringLiteral(".png"), 36), 1, column++);
    }
    column = 0;
    for (const char* f : faces) {
        grid->addWidget(picture(folder + QLatin1String(f) + QStringLiteral(".png"), 28), 2, column++);
    }
    auto* headers = new QHBoxLayout;
    for (const char* h : {"img1_lg.png", "NeturalUninstall.png"}) {
        auto* label = new QLabel;
        label->setPixmap(
            QPixmap(QStringLiteral(":/Uninstall/Images/") + QLatin1String(h)).scaledToWidth(360));
        headers->addWidget(label);
    }
    // The header row spans columns 0 through 17, matching the 18 face icons of the widest row.
    grid->addLayout(headers, 3, 0, 1, 18);
    // Stretching the empty column 18 takes up the spare width, keeping the pictures packed to the
    // left instead of spread out.
    grid->setColumnStretch(18, 1);
    return box;
}

} // namespace

// Builds the whole page: a normal title bar on top, then a grid whose cells each hold
// caption(title, helper()). Row 0 spans three columns with the maximised title bar. Navigation
// fills column 0 across rows 1 and 2. Columns 1 and 2 hold the sources, preview, tips and sign-in
// parts in rows 1 and 2. The pictures span row 3.
QWidget* CreateSuitePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gallery"));
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 16);
    root->setSpacing(14);
    root->addWidget(titleBar(false));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    root->addLayout(grid, 1);
    grid->addWidget(caption(QStringLiteral("Title bar, maximised (m_pRestoreBtn)"), titleBar(true)), 0, 0, 1,
                    3);
    grid->addWidget(caption(QStringLiteral("Navigation (selected, normal) with tool tips"), navigation()), 1,
                    0, 2, 1);
    grid->addWidget(caption(QStringLiteral("Sources and split bar"), sourcesAndSplit()), 1, 1);
    grid->addWidget(caption(QStringLiteral("Preview tile bars"), previewControls()), 2, 1);
    grid->addWidget(caption(QStringLiteral("Message tips, help, audio, update check"), tips()), 1, 2);
    grid->addWidget(caption(QStringLiteral("Registration, strength, password rules"), signIn()), 2, 2);
    grid->addWidget(caption(QStringLiteral("Beauty pictures and uninstaller headers"), pictures()), 3, 0, 1,
                    3);
    // Column 2 and the empty row 4 absorb the spare space, so the other cells keep their natural
    // size and the content stays at the top left.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    return page;
}
