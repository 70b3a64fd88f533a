// AppConfig.xml as the uninstaller reads it, and the product's Uninstall entry.
#include <QTest>

#include "InstallFixture.h"
#include "TestMain.h"
#include "config/XmlNode.h"
#include "win32/SystemInfo.h"

using appinstaller::RegistryHelper;
using appinstaller::UninstallConfig;
using appinstaller::XmlNode;

// Every test loads into the UninstallConfig singleton, so each slot sets up the state it checks
// itself.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void xmlReader_data();
    void xmlReader();
    void xmlOpenFailures();
    void childElements();
    void editions_data();
    void editions();
    void missingFileLeavesEverythingEmpty();
    void uninstallRootFollowsArchitecture_data();
    void uninstallRootFollowsArchitecture();
    void registryEntry();
    void unusableGuidNeverNamesAKey_data();
    void unusableGuidNeverNamesAKey();
};

void TestConfig::xmlReader_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");

    // firstElementByTag searches below the root, depth first, and does not match the root itself.
    // It returns the first element it finds, and text() is the element's own text, which excludes
    // its children's markup.
    QTest::newRow("child of the root") << QByteArray("<r><GUID>g1</GUID></r>") << "GUID" << true << "g1";
    QTest::newRow("nested deep below the root")
        << QByteArray("<r><a><b><c><GUID>deep</GUID></c></b></a></r>") << "GUID" << true << "deep";
    QTest::newRow("second of the same name ignored")
        << QByteArray("<r><a><GUID>first</GUID></a><GUID>second</GUID></r>") << "GUID" << true << "first";
    QTest::newRow("element without text") << QByteArray("<r><GUID/></r>") << "GUID" << true << "";
    QTest::newRow("text after a child element")
        << QByteArray("<r><GUID><x/>tail</GUID></r>") << "GUID" << true << "tail";
    QTest::newRow("missing element") << QByteArray("<r><Other>1</Other></r>") << "GUID" << false << "";
    QTest::newRow("root has no children") << QByteArray("<GUID>self</GUID>") << "GUID" << false << "";
    // Malformed XML still opens successfully but yields an empty document, so no element is found.
    QTest::newRow("parse error gives an empty document")
        << QByteArray("<r><GUID>g</r>") << "GUID" << false << "";
}

void TestConfig::xmlReader()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, tag);
    QFETCH(bool, found);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    WriteFile(path, xml);
    XmlNode root;
    // open succeeds for every row here, including the malformed one.
    QVERIFY(root.open(path));
    const XmlNode node = root.firstElementByTag(tag);
    QCOMPARE(!node.isNull(), found);
    QCOMPARE(node.text(), text);
}

void TestConfig::xmlOpenFailures()
{
    // After a failed open the node stays null, and child queries on it return 0 and null nodes.
    XmlNode node;
    QVERIFY(!node.open(QString()));
    QVERIFY(!node.open(QStringLiteral("/nonexistent/AppConfig.xml")));
    QVERIFY(node.isNull());
    QCOMPARE(node.childElementCount(), 0);
    QVERIFY(node.childElementAt(0).isNull());
}

void TestConfig::childElements()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    WriteFile(path, "<r><Components>text<C><Name>one</Name></C><!-- x --><C><NeutralName>two</NeutralName>"
                    "</C></Components></r>");
    XmlNode components;
    {
        // The node copied out of this scope must stay valid after root and its document are
        // destroyed.
        XmlNode root; // the copy outlives the node and document it came from
        QVERIFY(root.open(path));
        components = root.firstElementByTag(QStringLiteral("Components"));
    }
    // Only element children are counted: the text and the comment are skipped, so two remain.
    QCOMPARE(components.childElementCount(), 2);
    QCOMPARE(components.childElementAt(0).firstElementByTag(QStringLiteral("Name")).text(),
             QStringLiteral("one"));
    QCOMPARE(components.childElementAt(1).firstElementByTag(QStringLiteral("NeutralName")).text(),
             QStringLiteral("two"));
    // Indexes outside 0..count-1 return a null node at both ends.
    QVERIFY(components.childElementAt(2).isNull());
    QVERIFY(components.childElementAt(-1).isNull());
}

void TestConfig::editions_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<int>("versionType");
    QTest::addColumn<QString>("nameEN");
    QTest::addColumn<QString>("nameCH");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("displayName");

    // Both name sets are present, so each row checks which set the edition selects.
    const QByteArray all =
        "<GUID>G</GUID><NeutralGUID>N</NeutralGUID><SoftwareNameEN>BrandEN</SoftwareNameEN>"
        "<SoftwareNameCH>BrandCH</SoftwareNameCH><NeutralNameEN>NeutEN</NeutralNameEN>"
        "<NeutralNameCH>NeutCH</NeutralNameCH><ProgramName>bin/Vistro</ProgramName>"
        "<NeutralProgramName>Camlet</NeutralProgramName>";
    auto doc = [](const QByteArray& head, const QByteArray& body) { return "<r>" + head + body + "</r>"; };

    // VersionType 0 selects GUID G and the Software* names. Translator 0 makes the English name
    // the display name, and Translator 1 the Chinese one.
    QTest::newRow("branded, English")
        << doc("<VersionType>0</VersionType><Translator>0</Translator>", all) << "G" << 0 << "BrandEN"
        << "BrandCH"
        << "bin/Vistro"
        << "BrandEN";
    QTest::newRow("branded, Chinese")
        << doc("<VersionType>0</VersionType><Translator>1</Translator>", all) << "G" << 0 << "BrandEN"
        << "BrandCH"
        << "bin/Vistro"
        << "BrandCH";
    QTest::newRow("neutral uses the neutral GUID and names")
        << doc("<VersionType>1</VersionType><Translator>0</Translator>", all) << "N" << 1 << "NeutEN"
        << "NeutCH"
        << "Camlet"
        << "NeutEN";
    QTest::newRow("neutral, Chinese")
        << doc("<VersionType>1</VersionType><Translator>1</Translator>", all) << "N" << 1 << "NeutEN"
        << "NeutCH"
        << "Camlet"
        << "NeutCH";
    // Any edition other than 0 and 1 keeps the branded GUID but gets no names.
    QTest::newRow("other edition: GUID, no names")
        << doc("<VersionType>2</VersionType>", all) << "G" << 2 << ""
        << ""
        << ""
        << "";
    // Non-numeric values count as 0, which gives the branded edition with the English display
    // name.
    QTest::newRow("non-numeric edition counts as branded")
        << doc("<VersionType>neutral</VersionType><Translator>x</Translator>", all) << "G" << 0 << "BrandEN"
        << "BrandCH"
        << "bin/Vistro"
        << "BrandEN";
    // Without name elements, the English and display names fall back to a fixed name for each
    // edition rather than anything in the file, and the program name stays empty.
    QTest::newRow("empty English name, branded")
        << doc("<VersionType>0</VersionType>", "<GUID>G</GUID>") << "G" << 0 << "Vistro"
        << ""
        << ""
        << "Vistro";
    QTest::newRow("empty English name, neutral")
        << doc("<VersionType>1</VersionType>", "<NeutralGUID>N</NeutralGUID>") << "N" << 1 << "Camlet"
        << ""
        << ""
        << "Camlet";
    // Translator values other than 1 give the English display name.
    QTest::newRow("unknown translator falls back to English")
        << doc("<VersionType>0</VersionType><Translator>7</Translator>", all) << "G" << 0 << "BrandEN"
        << "BrandCH"
        << "bin/Vistro"
        << "BrandEN";
}

void TestConfig::editions()
{
    QFETCH(QByteArray, xml);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("AppConfig.xml"));
    WriteFile(path, xml);
    UninstallConfig* config = UninstallConfig::instance();
    config->loadFile(path);
    // QTEST compares each getter with the data column of the same name.
    QTEST(config->getGuid(), "guid");
    QTEST(config->getVersionType(), "versionType");
    QTEST(config->getSoftwareNameEN(), "nameEN");
    QTEST(config->getSoftwareNameCH(), "nameCH");
    QTEST(config->getProgramName(), "program");
    QTEST(config->getDisplayName(), "displayName");
}

void TestConfig::missingFileLeavesEverythingEmpty()
{
    UninstallConfig* config = UninstallConfig::instance();
    // The singleton still holds the values from earlier tests, so a failed load must clear them,
    // not keep them.
    config->loadFile(QStringLiteral("/nonexistent/AppConfig.xml"));
    QVERIFY(config->getGuid().isEmpty());
    QCOMPARE(config->getVersionType(), 0);
    QVERIFY(config->getSoftwareNameEN().isEmpty());
    QVERIFY(config->getDisplayName().isEmpty());
    QVERIFY(config->getProgramName().isEmpty());
}

void TestConfig::uninstallRootFollowsArchitecture_data()
{
    QTest::addColumn<int>("architecture");
    QTest::addColumn<bool>("wow64");
    // Only x64 and Itanium put the Uninstall root under Wow6432Node.
    QTest::newRow("x64") << int(win32::ProcessorArchitectureAmd64) << true;
    QTest::newRow("Itanium") << int(win32::ProcessorArchitectureIa64) << true;
    QTest::newRow("x86") << int(win32::ProcessorArchitectureIntel) << false;
    QTest::newRow("ARM64") << int(win32::ProcessorArchitectureArm64) << false;
}

void TestConfig::uninstallRootFollowsArchitecture()
{
    QFETCH(int, architecture);
    QFETCH(bool, wow64);
    win32::SetNativeProcessorArchitectureForTest(architecture);
    const QString root = RegistryHelper::uninstallRoot();
    // The override is reset before comparing, because a failing QCOMPARE returns early and would
    // otherwise leave it set for later tests.
    win32::SetNativeProcessorArchitectureForTest(-1);
    QCOMPARE(root.contains(QLatin1String("Wow6432Node")), wow64);
    QVERIFY(root.startsWith(QLatin1String("SOFTWARE\\")));
    QVERIFY(root.endsWith(QLatin1String("Microsoft\\Windows\\CurrentVersion\\Uninstall\\")));
}

void TestConfig::registryEntry()
{
    InstallFixture world;
    // The default edition gives the entry its branded GUID and records programDir.
    world.install();
    RegistryHelper* registry = RegistryHelper::instance();
    const QString guid = world.edition.guid;
    QVERIFY(registry->isInstalled());
    QCOMPARE(registry->getInstallLocation(), world.programDir);
    QCOMPARE(registry->readValue(QStringLiteral("DisplayName"), guid), world.edition.nameEN);
    QVERIFY(registry->readValue(QStringLiteral("Missing"), guid).isEmpty());

    // Another product's entry beside it survives the deletion.
    const QString other = QStringLiteral("{OTHER}");
    {
        win32::RegistryKey key(world.keyPath(other));
        key.setValue(QStringLiteral("InstallLocation"), QStringLiteral("/opt/other"));
        QVERIFY(key.sync());
    }
    // Only this product's key is deleted; afterwards its install location reads as empty.
    QVERIFY(registry->deleteKey());
    QVERIFY(!registry->isInstalled());
    QVERIFY(registry->getInstallLocation().isEmpty());
    QVERIFY(registry->keyExists(other));

    // A key without values or subkeys counts as not installed.
    {
        // Setting a value and then clearing it leaves a key with no values or subkeys.
        win32::RegistryKey key(world.keyPath(QStringLiteral("{EMPTY}")));
        key.setValue(QStringLiteral("x"), 1);
        key.clear();
        QVERIFY(key.sync());
    }
    QVERIFY(!registry->keyExists(QStringLiteral("{EMPTY}")));
}

void TestConfig::unusableGuidNeverNamesAKey_data()
{
    QTest::addColumn<QString>("guid");
    QTest::newRow("empty") << QString();
    // Rows where the GUID is empty or contains a separator that could lead to another key or
    // subkey.
    QTest::newRow("backslash reaches a sibling") << QStringLiteral("..\\{OTHER}");
    QTest::newRow("slash reaches a subkey") << QStringLiteral("{OTHER}/sub");
}

void TestConfig::unusableGuidNeverNamesAKey()
{
    QFETCH(QString, guid);
    InstallFixture world;
    Edition e;
    e.guid = QStringLiteral("{OTHER}");
    world.install(e);
    {
        // A real entry with a subkey, so a GUID that escapes its own key has something to reach.
        win32::RegistryKey key(world.keyPath(QStringLiteral("{OTHER}/sub")));
        key.setValue(QStringLiteral("v"), 1);
        QVERIFY(key.sync());
    }
    Edition hostile = e;
    hostile.guid = guid;
    // The config is rewritten with the unusable GUID and reloaded, while the registry keeps
    // {OTHER}'s entry.
    WriteFile(world.configFile(), AppConfigXml(hostile));
    UninstallConfig::instance()->loadFile(world.configFile());

    RegistryHelper* registry = RegistryHelper::instance();
    QVERIFY(!registry->isInstalled());
    QVERIFY(registry->getInstallLocation().isEmpty());
    QVERIFY(!registry->deleteKey());
    QVERIFY(registry->keyExists(QStringLiteral("{OTHER}")));
    // Deletion was refused, so the other entry's values are unchanged.
    QCOMPARE(win32::RegistryKey(world.keyPath(QStringLiteral("{OTHER}")))
                 .value(QStringLiteral("InstallLocation"))
                 .toString(),
             world.programDir);
}

VISTRO_TEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
