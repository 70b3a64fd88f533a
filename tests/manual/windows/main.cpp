// The suite's real windows, as far as they are built, for looking at both skins.
//   windows [--skin 0|1] [--window login|kit] [--screenshot file.png]
// The skin is applied as the programs apply it (Basalt's AppConfig, with a throw-away configuration
// folder) and the English texts come from the program folder, so what shows is what a user sees.
// Not a test.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "CBaseDialog.h"
#include "CountDownWidget.h"
#include "LoginMainPage.h"
#include "MessageTip.h"
#include "SourceBtnFrame.h"
#include "TipInfoFrame.h"
#include "basalt/AppConfig.h"
#include "quillet/QuilletSkin.h"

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
                {camwise::MessageTipWarning, "camwise::PreviewParamFrame", "ParameterSettingFailqRgoXTrK"},
                {camwise::MessageTipQuestion, "camwise::CamMaintainFrame", "PleaseSelectTheFile"}};
    for (const auto& r : rows) {
        auto* tip =
            embedded(new camwise::MessageTip(r.type, QCoreApplication::translate(r.context, r.key), false));
        tip->setAttribute(Qt::WA_DeleteOnClose, false);
        tipCol->addWidget(tip);
    }
    grid->addWidget(caption(QStringLiteral("MessageTip"), tips), 1, 0, 2, 1);

    auto* balloon = embedded(new camwise::TipInfoFrame);
    balloon->setTipText(QCoreApplication::translate("AIParamFrame", "Kestrel_Client.BestView.msg"));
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
    parser.addOption({QStringLiteral("window"), QStringLiteral("login or kit"), QStringLiteral("window"),
                      QStringLiteral("login")});
    parser.addOption(
        {QStringLiteral("screenshot"), QStringLiteral("Render into a PNG and quit"), QStringLiteral("file")});
    parser.addHelpOption();
    parser.process(app);

    std::vector<std::unique_ptr<QTranslator>> english;
    const QDir translations(QStringLiteral(WINDOWS_TRANSLATIONS));
    for (const QString& name : translations.entryList({QStringLiteral("*_en.qm")}, QDir::Files)) {
        english.push_back(std::make_unique<QTranslator>());
        if (english.back()->load(translations.filePath(name))) {
            app.installTranslator(english.back().get());
        }
    }
    basalt::AppConfig::Instance()->changeSkin(parser.value(QStringLiteral("skin")).toInt());
    app.setStyleSheet(app.styleSheet() + QStringLiteral("QWidget#windowsKit{background-color:%1;}")
                                             .arg(quillet::SkinColor(QStringLiteral("window")).name()));

    std::unique_ptr<QWidget> shown;
    if (parser.value(QStringLiteral("window")) == QLatin1String("kit")) {
        shown.reset(kitPage());
        shown->setObjectName(QStringLiteral("windowsKit"));
        shown->resize(900, 560);
    } else {
        shown = std::make_unique<commontoolsfw::LoginMainPage>();
    }

    shown->show();
    if (parser.isSet(QStringLiteral("screenshot"))) {
        QTimer::singleShot(300, [&] {
            const bool ok = shown->grab().save(parser.value(QStringLiteral("screenshot")));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
