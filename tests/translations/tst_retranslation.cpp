// Every window speaks the language: the windows that stay open while the user switches (the sign-in
// dialog, the main page, the plug-in's frame) are opened in English and switched as the language
// menu switches; modal dialogs, tips and the pages built on demand are opened in each language. In
// neither may a text a user reads be a translation key, nor, in Chinese and Russian, the English
// wording of a text that the language words otherwise. Terms that read the same in every language
// (MJPEG, fps, VID, the product names) are those whose translation equals the key or the English.
#include <QTest>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "AboutDialog.h"
#include "BeautifulTypeParamFrame.h"
#include "BeautyMakeUpParamFrame.h"
#include "BeautyParamFrame.h"
#include "CChaseDialog.h"
#include "CommonToolsMainPage.h"
#include "CountDownWidget.h"
#include "FaceBeautyParamFrame.h"
#include "FileSaveDialog.h"
#include "FilterParamFrame.h"
#include "LanguageMenu.h"
#include "LoginMainPage.h"
#include "LoginPage.h"
#include "MessageTip.h"
#include "TsCatalogue.h"
#include "UpgradePage.h"
#include "UpgradeResultText.h"
#include "UpgradeWidget.h"
#include "VersionDialog.h"
#include "WebCamMainFrame.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/UserManager.h"

namespace {

using Windows = std::vector<std::unique_ptr<QWidget>>;
using WindowFactory = std::function<Windows()>;

struct Language
{
    int number;
    const char* suffix;
    const char* name;
};
const Language kLanguages[] = {{basalt::LanguageEnglish, "en", "English"},
                               {basalt::LanguageSimplifiedChinese, "zh", "Simplified Chinese"},
                               {basalt::LanguageRussian, "ru", "Russian"}};

// Every text of the windows a user reads: labels, buttons, group titles, list entries, field hints,
// window titles and the entries of their menus.
QStringList readableTexts(const Windows& windows)
{
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        const QString plain = QString(text).remove(QLatin1Char('&')).trimmed();
        if (!plain.isEmpty()) {
            texts << plain;
        }
    };
    for (const auto& window : windows) {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window.get());
        for (QWidget* w : widgets) {
            if (qobject_cast<QDialog*>(w)) {
                add(w->windowTitle()); // the frames are embedded; their titles never show
            }
            if (auto* label = qobject_cast<QLabel*>(w)) {
                add(label->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                add(button->text());
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                add(group->title());
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < combo->count(); ++i) {
                    add(combo->itemText(i));
                }
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                add(edit->placeholderText());
            } else if (auto* menu = qobject_cast<QMenu*>(w)) {
                add(menu->title());
            }
            for (QAction* action : w->actions()) {
                add(action->text());
            }
        }
    }
    texts.removeDuplicates();
    return texts;
}

Windows hostDialogs()
{
    Windows windows;
    windows.push_back(std::make_unique<commontoolsfw::AboutDialog>());
    windows.push_back(std::make_unique<commontoolsfw::VersionDialog>());
    windows.push_back(std::make_unique<commontoolsfw::FileSaveDialog>());
    windows.push_back(std::make_unique<commontoolsfw::UpgradePage>());
    return windows;
}

Windows pluginDialogs()
{
    Windows windows;
    auto failed = std::make_unique<camwise::UpgradeWidget>();
    failed->onUpgradeFailed(camwise::upgradeResultText(-1));
    windows.push_back(std::move(failed));
    auto done = std::make_unique<camwise::UpgradeWidget>();
    done->onUpgradeFinished();
    windows.push_back(std::move(done));
    windows.push_back(std::make_unique<camwise::CChaseDialog>(
        nullptr, QStringLiteral(":/Gantry/images/Gantry/Dialog/Loading.gif"),
        QCoreApplication::translate("camwise::UpgradeWidget", "InTheUpgrade096N7IFH"), false));
    auto anchor = std::make_unique<QWidget>();
    new camwise::CountDownWidget(anchor.get(), anchor.get());
    windows.push_back(std::move(anchor));
    auto tip = std::make_unique<camwise::MessageTip>(
        camwise::MessageTipSuccess,
        QCoreApplication::translate("camwise::PreviewContainerFrame", "CaptureSucceeded"), true);
    tip->setAttribute(Qt::WA_DeleteOnClose, false);
    windows.push_back(std::move(tip));
    return windows;
}

Windows beautyPages()
{
    Windows windows;
    windows.push_back(std::make_unique<camwise::FaceBeautyParamFrame>());
    windows.push_back(std::make_unique<camwise::BeautyParamFrame>());
    windows.push_back(std::make_unique<camwise::BeautifulTypeParamFrame>());
    windows.push_back(std::make_unique<camwise::FilterParamFrame>());
    windows.push_back(std::make_unique<camwise::BeautyMakeUpParamFrame>());
    return windows;
}

} // namespace

Q_DECLARE_METATYPE(WindowFactory)

class TestRetranslation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noKeyLeftAfterASwitch_data();
    void noKeyLeftAfterASwitch();
    void languagesNamedInTheirOwnWords_data();
    void languagesNamedInTheirOwnWords();

private:
    // The texts that must not show in a language: every key whose wording there differs from it,
    // and (but in English) every English wording the language words otherwise.
    QSet<QString> m_wrong[3];
    QTemporaryDir m_store;
};

void TestRetranslation::initTestCase()
{
    QVERIFY(m_store.isValid());
    basalt::test::SetStoreFolder(m_store.path());
    basalt::test::SetProgramFolder(qEnvironmentVariable("VISTRO_BIN_DIR"));

    QSet<QString> keys;
    QSet<QString> english;
    QSet<QString> own[3];
    const QDir folder(tscatalogue::Folder());
    for (const Language& language : kLanguages) {
        for (const QString& name :
             folder.entryList({QStringLiteral("*_%1.ts").arg(QLatin1String(language.suffix))}, QDir::Files)) {
            QString error;
            const tscatalogue::Catalogue catalogue = tscatalogue::Read(folder.filePath(name), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
                keys.insert(it.key().second);
                own[language.number].insert(it->translation);
                if (language.number == basalt::LanguageEnglish) {
                    english.insert(it->translation);
                }
            }
        }
    }
    QVERIFY(!keys.isEmpty());
    for (const Language& language : kLanguages) {
        QSet<QString> wrong = keys;
        if (language.number != basalt::LanguageEnglish) {
            wrong.unite(english);
        }
        m_wrong[language.number] = wrong.subtract(own[language.number]);
    }
}

void TestRetranslation::cleanupTestCase()
{
    QVERIFY(basalt::AppConfig::Instance()->changeLanguage(basalt::LanguageEnglish));
    basalt::test::SetStoreFolder(QString());
    basalt::test::SetProgramFolder(QString());
}

void TestRetranslation::noKeyLeftAfterASwitch_data()
{
    QTest::addColumn<WindowFactory>("open");
    QTest::addColumn<bool>("switchWhileOpen"); // else opened anew in each language
    QTest::newRow("sign-in dialog") << WindowFactory([] {
        Windows windows;
        windows.push_back(std::make_unique<commontoolsfw::LoginMainPage>());
        return windows;
    }) << true;
    QTest::newRow("host main page") << WindowFactory([] {
        Windows windows;
        windows.push_back(std::make_unique<commontoolsfw::CommonToolsMainPage>());
        return windows;
    }) << true;
    QTest::newRow("plug-in frame, every page") << WindowFactory([] {
        Windows windows;
        auto frame = std::make_unique<camwise::WebCamMainFrame>();
        frame->resize(1280, 760);
        windows.push_back(std::move(frame));
        return windows;
    }) << true;
    QTest::newRow("host dialogs") << WindowFactory(hostDialogs) << false;
    QTest::newRow("plug-in upgrade, waiting and tip dialogs") << WindowFactory(pluginDialogs) << false;
    QTest::newRow("beauty pages") << WindowFactory(beautyPages) << false;
}

void TestRetranslation::noKeyLeftAfterASwitch()
{
    QFETCH(WindowFactory, open);
    QFETCH(bool, switchWhileOpen);
    basalt::AppConfig& config = *basalt::AppConfig::Instance();
    QVERIFY(config.changeLanguage(basalt::LanguageEnglish));
    Windows windows;
    QStringList problems;
    // English, then each switch as the menu makes it, and back to English.
    for (const int number : {basalt::LanguageEnglish, basalt::LanguageSimplifiedChinese,
                             basalt::LanguageRussian, basalt::LanguageEnglish}) {
        if (number != config.getLanguageType()) {
            QVERIFY(config.changeLanguage(number));
        }
        if (windows.empty() || !switchWhileOpen) {
            windows = open();
            for (const auto& window : windows) {
                window->show();
            }
        }
        QCoreApplication::processEvents(); // the language-change events Qt posts to every window
        for (const QString& text : readableTexts(windows)) {
            if (m_wrong[number].contains(text)) {
                problems << QStringLiteral("%1: \"%2\"").arg(QLatin1String(kLanguages[number].name), text);
            }
        }
    }
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("untranslated texts:\n") + problems.join('\n')));
}

// A user looks for the language he reads: every language's menu names English, Chinese and Russian
// in their own words, the sign-in page's language button names the language in use, and the
// single-sign-on hint reads as one sentence of the language.
void TestRetranslation::languagesNamedInTheirOwnWords_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("signOnHint");
    QTest::newRow("English") << int(basalt::LanguageEnglish) << "English"
                             << "OA account user name";
    QTest::newRow("Simplified Chinese") << int(basalt::LanguageSimplifiedChinese)
                                        << QString::fromUtf8("简体中文") << QString::fromUtf8("OA账号用户名");
    QTest::newRow("Russian") << int(basalt::LanguageRussian) << QString::fromUtf8("Русский")
                             << QString::fromUtf8("Имя пользователя OA");
}

void TestRetranslation::languagesNamedInTheirOwnWords()
{
    QFETCH(int, language);
    QFETCH(QString, buttonText);
    QFETCH(QString, signOnHint);
    const QString english = QStringLiteral("English");
    const QString chinese = QString::fromUtf8("简体中文");
    const QString russian = QString::fromUtf8("Русский");
    basalt::AppConfig& config = *basalt::AppConfig::Instance();
    QVERIFY(config.changeLanguage(language));

    QWidget host;
    auto* menu = new commontoolsfw::LanguageMenu(&host);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << action->text();
    }
    QCOMPARE(items, (QStringList{english, chinese, russian}));

    basalt::UserManager* users = basalt::UserManager::Instance();
    const int userType = users->currentUserConfig().userType;
    users->setSoftwareUserType(basalt::UserTypeLocal);
    commontoolsfw::LoginPage local;
    QCOMPARE(local.findChild<QPushButton*>("languageChangeBtn")->text(), buttonText);
    QStringList loginItems;
    for (QAction* action : local.findChild<QMenu*>()->actions().mid(0, 2)) {
        loginItems << action->text();
    }
    QCOMPARE(loginItems, (QStringList{chinese, english}));

    users->setSoftwareUserType(basalt::UserTypeSingleSignOn);
    commontoolsfw::LoginPage signOn;
    users->setSoftwareUserType(userType);
    QCOMPARE(signOn.findChild<QLineEdit*>("userNameLineEdit")->placeholderText(), signOnHint);
}

int main(int argc, char** argv)
{
    // The plug-in's settings and the accounts stay out of the user's configuration.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestRetranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_retranslation.moc"
