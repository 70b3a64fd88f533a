// Language and skin changes reach the live widgets before the call returns.
#include <QTest>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/ITranslationSupport.h"
#include "basalt/ReloadStyle.h"
#include "quillet/QuilletSkin.h"

namespace {

// A label that retranslates itself and counts the calls; the constructor already calls retranslate
// once, so calls starts at 1.
class TestPage : public QLabel, public basalt::ITranslationSupport
{
public:
    explicit TestPage(QWidget* parent = nullptr) : QLabel(parent) { retranslate(); }
    void retranslate() override
    {
        ++calls;
        setText(QCoreApplication::translate("TestPage", "Welcome"));
    }
    int calls = 0;
};

} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets fresh store and program folders, the test translation copied in as
        // vistro_ru.qm under program/translations, and a newly initialised config on top.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        basalt::test::SetStoreFolder(m_dir->filePath("store"));
        basalt::test::SetProgramFolder(m_dir->filePath("program"));
        QVERIFY(QDir().mkpath(m_dir->filePath("program/translations")));
        QVERIFY(QFile::copy(TEST_QM_FILE, m_dir->filePath("program/translations/vistro_ru.qm")));
        m_config.reset(new basalt::AppConfig);
        QVERIFY(m_config->init("{}"));
    }
    void cleanup()
    {
        // The config is destroyed first and the application style sheet emptied, so no skin or
        // language leaks into the next test.
        m_config.reset();
        qApp->setStyleSheet(QString());
        basalt::test::SetStoreFolder(QString());
        basalt::test::SetProgramFolder(QString());
    }

    void languageChangeRetranslatesLiveWidgetsAtOnce()
    {
        QWidget window;
        auto* page = new TestPage(&window);
        // A page destroyed before the change checks that widgets already gone are not called back.
        auto* gone = new TestPage(&window);
        delete gone;
        // A plain label without ITranslationSupport must keep its text through every change.
        QLabel plain("Welcome", &window);
        QCOMPARE(page->text(), QString("Welcome"));
        const int before = page->calls;

        QVERIFY(m_config->changeLanguage(basalt::LanguageRussian));
        // Exactly one retranslate per change, and already done when changeLanguage returns.
        QCOMPARE(page->calls, before + 1);
        QCOMPARE(page->text(), QString::fromUtf8("Добро пожаловать"));
        QCOMPARE(plain.text(), QString("Welcome"));
        QCOMPARE(m_config->getLanguageType(), int(basalt::LanguageRussian));

        // English has no translation file here: the source texts come back.
        QVERIFY(m_config->changeLanguage(basalt::LanguageEnglish));
        // Switching back to English restores the source text even though no English file was
        // copied.
        QCOMPARE(page->text(), QString("Welcome"));

        // An unknown language changes nothing and calls nobody.
        const int calls = page->calls;
        // 7 is no known language, so the call fails and the previous language stays.
        QVERIFY(!m_config->changeLanguage(7));
        QCOMPARE(page->calls, calls);
        QCOMPARE(m_config->getLanguageType(), int(basalt::LanguageEnglish));
    }

    void storedLanguageIsInstalledAtInit()
    {
        QVERIFY(m_config->changeLanguage(basalt::LanguageRussian));
        // Destroying and recreating the config, then calling init, stands for the next program
        // start.
        m_config.reset(new basalt::AppConfig); // next start
        QVERIFY(m_config->init("{}"));
        // The translator is checked directly, without any widget, to show that init installed the
        // stored language.
        QCOMPARE(QCoreApplication::translate("TestPage", "Welcome"), QString::fromUtf8("Добро пожаловать"));
        QVERIFY(m_config->changeLanguage(basalt::LanguageEnglish));
        QCOMPARE(QCoreApplication::translate("TestPage", "Welcome"), QString("Welcome"));
    }

    // The skin a caller picks through Basalt is Quillet's skin of the same number (the gallery's
    // look), with the program's own rules after it in that skin's colours.
    void skinChangeAppliesQuilletsSkin_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("accent");    // ToCheckUpdate takes the skin's accent colour
        QTest::addColumn<QString>("secondary"); // LatestVersion takes its secondary text colour
        QTest::newRow("black-red") << int(basalt::SkinBlackRed) << "#e0303a"
                                   << "#a3a5ab";
        QTest::newRow("white-red") << int(basalt::SkinWhiteRed) << "#e0303a"
                                   << "#646a73";
    }
    void skinChangeAppliesQuilletsSkin()
    {
        QFETCH(int, skin);
        QFETCH(QString, accent);
        QFETCH(QString, secondary);
        // 1 - skin picks the other of the two skins first, so the second call is a real switch and
        // not a no-op.
        QVERIFY(m_config->changeSkin(1 - skin));
        QVERIFY(m_config->changeSkin(skin));
        QCOMPARE(quillet::CurrentSkin(), skin);
        const QString sheet = qApp->styleSheet();
        // Quillet's sheet comes first; the program's rules follow with the @accent@ placeholders
        // already replaced by the skin's colours.
        QVERIFY(sheet.startsWith(quillet::SkinStyleSheet(skin)));
        QVERIFY(!sheet.contains("@accent@"));
        QVERIFY(sheet.contains("QPushButton#ToCheckUpdate { color: " + accent));
        QVERIFY(sheet.contains("QPushButton#LatestVersion { color: " + secondary));
        QCOMPARE(m_config->getAppBaseInfo().iSkin, skin);

        // An unknown skin changes nothing.
        QVERIFY(!m_config->changeSkin(2));
        // A rejected skin must not touch the sheet, the current Quillet skin or the stored value.
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(quillet::CurrentSkin(), skin);
        QCOMPARE(m_config->getAppBaseInfo().iSkin, skin);
    }

    void storedSkinIsAppliedAtInit()
    {
        QVERIFY(m_config->changeSkin(basalt::SkinBlackRed));
        // The skin is changed through Quillet alone, so only init applying the stored skin can
        // bring black-red back.
        quillet::ApplySkin(quillet::SkinWhiteRed);
        m_config.reset(new basalt::AppConfig); // next start
        QVERIFY(m_config->init("{}"));
        QCOMPARE(quillet::CurrentSkin(), int(quillet::SkinBlackRed));
        QVERIFY(qApp->styleSheet().startsWith(quillet::SkinStyleSheet(quillet::SkinBlackRed)));
    }

    void reloadStyleFollowsAnObjectNameChange()
    {
        QWidget window;
        // The rule matches only the name the button gets later, so its tooltip stays empty at
        // first.
        window.setStyleSheet("QPushButton#m_pRestoreBtn { qproperty-toolTip: \"restore\"; }");
        auto* button = new QPushButton(&window);
        button->setObjectName("m_pMaxBtn");
        window.show();
        QVERIFY(button->toolTip().isEmpty());
        button->setObjectName("m_pRestoreBtn");
        // After the rename, reloadStyle makes the window's rule apply to the button.
        basalt::reloadStyle(button);
        QCOMPARE(button->toolTip(), QString("restore"));
        // A null widget must be accepted without effect.
        basalt::reloadStyle(nullptr);
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<basalt::AppConfig> m_config;
};

VISTRO_TEST_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
