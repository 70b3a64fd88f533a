// The suite's look and wording are complete: every resource path the sources name is in a .qrc,
// every text they translate has English wording, and the bundles carry what the windows name.
#include <QTest>

#include <QDir>
#include <QFile>
#include <QResource>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>
#include <vector>

#include "CatalogueScan.h"
#include "TestMain.h"

namespace {

QString sourceDir()
{
    // CATALOGUE_SOURCE_DIR is a compile-time macro, so the scans read the source tree the test was
    // built from.
    return QStringLiteral(CATALOGUE_SOURCE_DIR);
}

QString programDir()
{
    // Empty when the variable is unset, and then every program path below starts at
    // "/translations" or "/rcc".
    return qEnvironmentVariable("VISTRO_BIN_DIR");
}

// The folders whose code ships: the windows are written into these while the catalogue grows.
QStringList codeRoots()
{
    // Only folders that exist are scanned, so a tree lacking one of these names still runs the
    // tests.
    QStringList roots;
    for (const char* name :
         {"vistro", "camwise", "uninstaller", "include", "platform", "pemberly", "vexlo"}) {
        const QString dir = QDir(sourceDir()).filePath(QLatin1String(name));
        if (QDir(dir).exists()) {
            roots << dir;
        }
    }
    return roots;
}

QStringList resourceRoots()
{
    // Adds the shared resources folder, so its .qrc files count as providers and its .qss files
    // are scanned for references too.
    return codeRoots() << QDir(sourceDir()).filePath(QStringLiteral("resources"));
}

QString lines(const QStringList& items)
{
    return items.join(QLatin1Char('\n'));
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void sourcePathsAreInAQrc();
    void sourceTextsHaveEnglishWording();
    void namedResourcesAreCompiledIn_data();
    void namedResourcesAreCompiledIn();
    void languageFilesNameTheLanguages_data();
    void languageFilesNameTheLanguages();
    void externalStyleResourceHoldsASheet();
};

void TestCatalogue::sourcePathsAreInAQrc()
{
    const QSet<QString> entries = catalogue::QrcEntries(resourceRoots());
    // A wrong root would give an empty set and report every reference as missing. This check names
    // that cause instead.
    QVERIFY2(entries.size() > 100, "the .qrc files of the tree were not found");
    QStringList missing;
    // Each reference is checked on its own, so a picture named in many places is listed once per
    // place, with its file:line.
    for (const catalogue::Reference& ref : catalogue::ResourceReferences(resourceRoots())) {
        if (!catalogue::Provides(entries, ref.path)) {
            missing << QStringLiteral("%1 (%2)").arg(ref.path, ref.where);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("resource paths in no .qrc:\n") + lines(missing)));
}

void TestCatalogue::sourceTextsHaveEnglishWording()
{
    // The temporary folder and the scan.ts inside it are removed when work goes out of scope.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QString error;
    const QVector<catalogue::SourceText> texts =
        catalogue::TranslatableTexts(QStringLiteral(CATALOGUE_LUPDATE), codeRoots(), work.path(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(!texts.isEmpty(), "lupdate found no texts at all");

    // The programs install every *_en.qm of translations/, so any of them may carry a text.
    const QDir folder(programDir() + QStringLiteral("/translations"));
    // QTranslator is a QObject and cannot be copied, so each one is held by a unique_ptr in the
    // vector.
    std::vector<std::unique_ptr<QTranslator>> english;
    for (const QString& name : folder.entryList({QStringLiteral("*_en.qm")}, QDir::Files)) {
        english.push_back(std::make_unique<QTranslator>());
        QVERIFY2(english.back()->load(folder.filePath(name)), qPrintable(name));
    }
    // Fewer than three English catalogues points to a wrong or incomplete program folder, not to
    // missing wording.
    QVERIFY2(english.size() >= 3, qPrintable(QStringLiteral("English files missing in ") + folder.path()));

    QStringList missing;
    for (const catalogue::SourceText& text : texts) {
        bool found = false;
        for (const auto& t : english) {
            const QByteArray context = text.context.toUtf8();
            const QByteArray source = text.source.toUtf8();
            // n = 1 asks for a plural form when the text is numerus, and -1 for a plain text. Any
            // non-empty result from any English catalogue counts as wording.
            if (!t->translate(context.constData(), source.constData(), nullptr, text.numerus ? 1 : -1)
                     .isEmpty()) {
                found = true;
                break;
            }
        }
        if (!found) {
            missing << QStringLiteral("%1 / \"%2\" (%3)").arg(text.context, text.source, text.where);
        }
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("texts without English wording in resources/translations:\n") +
                        lines(missing)));
}

// The pictures the windows name by path, by deliverable. A window that lands later is covered by
// sourcePathsAreInAQrc; this table holds the bundles to what the windows are written against.
void TestCatalogue::namedResourcesAreCompiledIn_data()
{
    QTest::addColumn<QString>("path");
    // These are pictures of the host program. Each becomes a row whose name is the bundle plus the
    // last folder and file.
    const QStringList host{":/images/images/logo.ico",
                           ":/images/images/NeutralLogo.ico",
                           ":/images/images/logo.svg",
                           ":/images/images/LoginPage/user.svg",
                           ":/images/images/LoginPage/user_nor.svg",
                           ":/images/images/LoginPage/password.svg",
                           ":/images/images/LoginPage/password_nor.svg",
                           ":/images/images/LoginPage/common_password_visible.svg",
                           ":/images/images/LoginPage/common_password_unvisible.svg",
                           ":/images/images/Navigation/common_angle_up_sm.svg",
                           ":/images/images/Navigation/common_angle_down_sm.svg",
                           ":/images/images/Navigation/nav_nor.svg",
                           ":/images/images/Navigation/nav_sli.svg"};
    QStringList plugin{":/webCam/images/webCam/audio_max.svg", ":/webCam/images/webCam/audio_off.svg",
                       ":/Kestrel/Playback/Images/Playback/Close.png",
                       ":/Kestrel/Tree/Images/Public/Control/Tree/EditPen.png"};
    // Each menu item has a normal and a selected picture: "video_set" gives
    // ".../menu/video_set_nor.svg" and ".../menu/video_set_sel.svg", 16 paths in all.
    for (const char* item : {"video_set", "voice_frequency_set", "image_parameter", "camera_control",
                             "camera_maintain", "camera_overlay", "icon_AI", "icon_beauty"}) {
        for (const char* state : {"nor", "sel"}) {
            plugin << QStringLiteral(":/webCam/images/webCam/menu/%1_%2.svg")
                          .arg(QLatin1String(item), QLatin1String(state));
        }
    }
    for (const char* picture : {"FilterOrigin",
                                "FilterBrightWhite",
                                "FilterPink",
                                "FilterPersonal",
                                "FilterFairSkin",
                                "FilterCool",
                                "FilterPeach",
                                "FilterWarm",
                                "FilterFresh",
                                "FilterGray",
                                "FilterNatural",
                                "FilterSun",
                                "iconBuff",
                                "iconSkinWhite",
                                "iconRed",
                                "iconSharpen",
                                "iconEyeBrighten",
                                "iconToothWhiten",
                                "iconRemoveDark",
                                "iconRemoveNasolabial",
                                "iconFaceThin",
                                "iconCheekV",
                                "iconCheekNarrow",
                                "iconCheekbones",
                                "iconLowerJaw",
                                "iconBigEye",
                                "iconEyeCircle",
                                "iconThinNose",
                                "mouth",
                                "iconSmallFace",
                                "makeup_peachblossom",
                                "makeup_world_weariness",
                                "makeup_punk",
                                "makeup_maple_leaves",
                                "makeup_classical",
                                "makeup_brocade_carp",
                                "makeup_plum",
                                "makeup_tipsy",
                                "makeup_red_tea",
                                "makeup_ winter",
                                "makeup_boyfriend",
                                "makeup_cream",
                                "makeup_clear",
                                "makeup_grapefruit"}) {
        plugin << QStringLiteral(":/FaceBeauty/images/FaceBeauty/%1.png").arg(QLatin1String(picture));
    }
    QStringList uninstaller{":/Uninstall/Qss/uninstall.qss", ":/Uninstall/QssNetural/uninstall.qss"};
    for (const char* picture : {"img1_lg.png", "img2_lg.png", "img3_lg.png", "NeturalImage.png",
                                "NeturalUninstall.png", "img_sm.png", "Background.png", "icon.ico",
                                "icon.svg", "icon.png", "common_close.svg", "common_feedback_info_sm.svg",
                                "common_feedback_success_lg.svg", "common_feedback_warning_lg.svg"}) {
        // Concatenation, not arg(), so the file names are appended as written.
        uninstaller << QStringLiteral(":/Uninstall/Images/") + QLatin1String(picture);
    }
    // the two style sheets share a file name, so a row names its folder
    const auto rowName = [](const QString& path) {
        // folder is the index of the slash before the file name, and the next search finds the
        // slash before that. ":/Uninstall/Qss/uninstall.qss" gives "Qss/uninstall.qss", and
        // ":/images/images/LoginPage/user.svg" gives "LoginPage/user.svg".
        const int folder = path.lastIndexOf(QLatin1Char('/'), path.endsWith(QLatin1String(".qss")) ? -6 : -1);
        return path.mid(path.lastIndexOf(QLatin1Char('/'), folder - 1) + 1);
    };
    for (const auto& [bundle, paths] : {std::pair<const char*, QStringList>{"host", host},
                                        {"plug-in", plugin},
                                        {"uninstaller", uninstaller}}) {
        for (const QString& path : paths) {
            // Row names read like "host LoginPage/user.svg", so two rows never share a name.
            QTest::addRow("%s %s", bundle, qPrintable(rowName(path))) << path;
        }
    }
}

void TestCatalogue::namedResourcesAreCompiledIn()
{
    QFETCH(QString, path);
    // A ":/" path opens the resource compiled into this test binary, so a path missing from the
    // bundle fails here.
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // Sixteen bytes are enough for each signature checked below. A shorter file yields fewer
    // bytes.
    const QByteArray head = file.read(16);
    // a picture that Qt cannot read shows as an empty icon, which is what this bundle exists to prevent
    if (path.endsWith(QLatin1String(".svg"))) {
        // The file must begin with the tag itself: an XML declaration or a comment before it fails
        // this check.
        QVERIFY2(head.startsWith("<svg"), qPrintable(path));
    } else if (path.endsWith(QLatin1String(".png"))) {
        QVERIFY2(head.startsWith("\x89PNG"), qPrintable(path));
        // The signature alone does not prove the file decodes, so the whole picture is also
        // loaded.
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    } else if (path.endsWith(QLatin1String(".ico")) || path.endsWith(QLatin1String(".gif"))) {
        // These formats are checked only by decoding them, which needs Qt's image readers for
        // them.
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    } else {
        // Other files, such as the style sheets, need only be non-empty.
        QVERIFY2(!head.isEmpty(), qPrintable(path));
    }
}

void TestCatalogue::languageFilesNameTheLanguages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ownName"); // the key of the file's own language
    // These are Unicode ranges: 0x4E00–0x9FFF holds the common CJK ideographs, 0x0400–0x04FF holds
    // Cyrillic, and 'A'..'z' holds the ASCII letters.
    QTest::addColumn<int>("first");       // the language's script: its first and last code point
    QTest::addColumn<int>("last");
    QTest::addRow("Simplified Chinese") << "vistro_zh.qm"
                                        << "SimplifiedChinese" << 0x4E00 << 0x9FFF;
    QTest::addRow("Russian") << "vistro_ru.qm"
                             << "Russian" << 0x0400 << 0x04FF;
    QTest::addRow("English") << "vistro_en.qm"
                             << "English" << int('A') << int('z');
}

void TestCatalogue::languageFilesNameTheLanguages()
{
    QFETCH(QString, file);
    QFETCH(QString, ownName);
    QFETCH(int, first);
    QFETCH(int, last);
    QTranslator translator;
    QVERIFY(translator.load(programDir() + QStringLiteral("/translations/") + file));
    // Every catalogue must name all three languages, so the menu is complete in any language.
    for (const char* key : {"English", "SimplifiedChinese", "Russian"}) {
        QVERIFY2(!translator.translate("commontoolsfw::LanguageMenu", key).isEmpty(), key);
    }
    // the menu names each language so that its own readers find it
    const QString own = translator.translate("commontoolsfw::LanguageMenu", ownName.toUtf8().constData());
    // In vistro_ru.qm, the key "Russian" must translate to a word whose first character is
    // Cyrillic. Only the first character is checked.
    QVERIFY2(!own.isEmpty() && own.at(0).unicode() >= first && own.at(0).unicode() <= last, qPrintable(own));
}

void TestCatalogue::externalStyleResourceHoldsASheet()
{
    // Quillet's InitResource reads every *.qss of ":/qss/" from the registered rcc/guiresource.rcc.
    const QString rcc = programDir() + QStringLiteral("/rcc/guiresource.rcc");
    // The .rcc is loaded at run time, not compiled in, so it is registered only to list its
    // sheets.
    QVERIFY2(QResource::registerResource(rcc), qPrintable(rcc));
    const QStringList sheets =
        QDir(QStringLiteral(":/qss/")).entryList({QStringLiteral("*.qss")}, QDir::Files);
    QVERIFY(!sheets.isEmpty());
    // Unregistering keeps ":/qss/" from staying visible to the tests that follow.
    QVERIFY(QResource::unregisterResource(rcc));
    // The uninstaller catalogues are only checked for presence in the program folder, not loaded.
    QVERIFY2(QFile::exists(programDir() + QStringLiteral("/translations/uninstaller_en.qm")),
             "uninstaller English");
    QVERIFY2(QFile::exists(programDir() + QStringLiteral("/translations/uninstaller_zh.qm")),
             "uninstaller Chinese");
}

VISTRO_TEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
