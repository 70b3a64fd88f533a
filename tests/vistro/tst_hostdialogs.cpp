// About, version and storage-folder dialogs: version comparison, build date, update states, the
// edition's product name, and which folders the storage dialog stores or refuses.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cmath>
#include <memory>
#include <unistd.h>

#include "AboutDialog.h"
#include "AboutVersion.h"
#include "DesktopServices.h"
#include "DesktopTestControl.h"
#include "FileSaveDialog.h"
#include "TestMain.h"
#include "VersionDialog.h"
#include "basalt/AppConfig.h"
#include "basalt/BasaltTestControl.h"
#include "basalt/FileRead.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CToolTip.h"
#include "quillet/QuilletSkin.h"
#include "quillet/WindowShadow.h"

using namespace commontoolsfw;

namespace {

// The folder the storage dialog saves, read back from the settings it writes.
QString storedFolder()
{
    return basalt::FileRead::Instance()->get("base", "fileStoragePath").toString();
}

// Runs pending deleteLater deletions, so a QPointer to a dialog that deleted itself on close reads
// null right after.
void deleteClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

namespace {

// Linearises each channel in 0..1 and weights the results 0.2126, 0.7152 and 0.0722, so white
// gives 1.0 and black gives 0.0.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Contrast (1 to 21) between the commonest colour of the area, its background, and the colour that
// stands out most from it, its text.
double textContrast(const QImage& image, const QRect& area)
{
    // Alpha is forced to opaque so a colour counts as one key whatever its alpha.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    // The most frequent colour becomes the background; on a tie, the first one met in hash order
    // wins.
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const double lb = luminance(QColor(background));
    // Starts at 1, so an area of a single colour scores 1; black on white gives 1.05 / 0.05 = 21.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = luminance(QColor(it.key()));
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

} // namespace

// Each test function gets a fresh store folder from init, and cleanup resets what the test
// controls changed.
class TestHostDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Without a compositor (the off-screen platform has none) a shadowed window paints no shadow into
    // its clear margins and is cut to its panel, so no black band frames it on an X server.
    void shadowedWindowsHaveNoBandWithoutACompositor_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("spread");
        QTest::newRow("file storage") << "file storage" << int(gantry::ShadowWidget::kShadowWidth);
        QTest::newRow("version") << "version" << int(gantry::ShadowWidget::kShadowWidth);
        QTest::newRow("about") << "about" << int(gantry::ShadowWidget::kShadowWidth);
        QTest::newRow("exit question") << "exit question" << int(quillet::CFramelessTipDialog::kShadowWidth);
        QTest::newRow("message bar") << "message bar" << 6;
    }
    void shadowedWindowsHaveNoBandWithoutACompositor()
    {
        QFETCH(QString, window);
        QFETCH(int, spread);
        // Precondition: the platform shows no window shadows, so each window must cut itself to
        // its panel.
        QVERIFY(!quillet::WindowShadowsShown());
        std::unique_ptr<QWidget> w;
        if (window == "file storage") {
            w = std::make_unique<FileSaveDialog>();
        } else if (window == "version") {
            w = std::make_unique<VersionDialog>();
        } else if (window == "about") {
            w = std::make_unique<AboutDialog>();
        } else if (window == "exit question") {
            auto* question = new quillet::CModalTipDialog;
            question->setDialogModel(quillet::ModalTipQuestion);
            question->setContentText("ConfirmSoftwareExitFBlNVvTo");
            w.reset(question);
        } else {
            auto* bar = new quillet::CNomalMessage;
            bar->setMsgText("Saved");
            w.reset(bar);
        }
        // The unique_ptr owns the window, so closing must not delete it as well.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // The panel is the window inset by the shadow spread on every side.
        const QRect panel = w->rect().adjusted(spread, spread, -spread, -spread);
        const QRegion mask = w->mask();
        QVERIFY(!mask.isEmpty());
        QVERIFY(mask.contains(panel.center()));
        // Midpoints of the four margins, halfway into the spread: with spread 10 and width 400, x
        // is 5 on the left and 394 on the right.
        for (const QPoint& margin : {QPoint(spread / 2, w->height() / 2), QPoint(w->width() / 2, spread / 2),
                                     QPoint(w->width() - 1 - spread / 2, w->height() / 2),
                                     QPoint(w->width() / 2, w->height() - 1 - spread / 2)}) {
            QVERIFY2(!mask.contains(margin), qPrintable(QString("%1,%2").arg(margin.x()).arg(margin.y())));
        }
        // Nothing painted into the margins either.
        QImage shot = w->grab().toImage();
        // The grab is in device pixels, so logical points are scaled by its ratio.
        const qreal ratio = shot.devicePixelRatio();
        const QColor below = shot.pixelColor(QPoint(w->width() / 2, w->height() - 1 - spread / 2) * ratio);
        QCOMPARE(below.alpha(), 0);
        // Resized, the cut follows.
        w->resize(w->size() + QSize(20, 10));
        // After the resize, the right margin is still cut while the panel's last column (one pixel
        // left of width - 1 - spread) stays inside the mask.
        QVERIFY(!w->mask().contains(QPoint(w->width() - 1 - spread / 2, w->height() / 2)));
        QVERIFY(w->mask().contains(QPoint(w->width() - 2 - spread, w->height() / 2)));
    }

    void init()
    {
        // Each test gets a new temporary folder whose "store" subfolder holds the program's
        // settings.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        basalt::test::SetStoreFolder(m_dir->filePath("store"));
        test::Reset();
    }
    void cleanup()
    {
        test::Reset();
        basalt::test::SetStoreFolder(QString());
    }

    // As the rows pin it down, parts compare as numbers from the left: 9 against 10 is older,
    // though "10" sorts before "9" as text. A part that is no number or is empty counts as 0. A
    // version that is not four parts on either side never counts as older.
    void versionComparison_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("older");
        QTest::newRow("2.0.0.9 against 2.0.0.10 is older, by number") << "2.0.0.9"
                                                                      << "2.0.0.10" << true;
        QTest::newRow("2.0.0.10 against 2.0.0.9") << "2.0.0.10"
                                                  << "2.0.0.9" << false;
        QTest::newRow("equal") << "2.0.0.2"
                               << "2.0.0.2" << false;
        QTest::newRow("the first differing part decides") << "1.9.9.9"
                                                          << "2.0.0.0" << true;
        QTest::newRow("three parts") << "2.0.0.2"
                                     << "2.1.0" << false;
        QTest::newRow("five parts") << "2.0.0.2"
                                    << "2.0.0.2.1" << false;
        QTest::newRow("running with three parts") << "2.0.0"
                                                  << "3.0.0.0" << false;
        QTest::newRow("a part that is no number counts as 0") << "2.0.0.1"
                                                              << "2.0.x.2" << true;
        QTest::newRow("non-numeric part equal to 0") << "2.0.beta.1"
                                                     << "2.0.0.1" << false;
        QTest::newRow("an empty part counts as 0") << "2.0..1"
                                                   << "2.0.0.2" << true;
        QTest::newRow("empty text") << ""
                                    << "2.0.0.2" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, running);
        QFETCH(QString, candidate);
        QFETCH(bool, older);
        QCOMPARE(IsOlderVersion(running, candidate), older);
    }

    // Dates come in the "Mmm dd yyyy" form of __DATE__ and turn into yyyyMMdd; a month the code
    // does not know keeps its letters in place of the digits.
    void buildDate_data()
    {
        QTest::addColumn<QString>("compileDate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one-digit day padded with a space") << "Sep  8 2022"
                                                           << "20220908";
        QTest::newRow("two-digit day") << "Dec 25 2023"
                                       << "20231225";
        QTest::newRow("January") << "Jan 31 2026"
                                 << "20260131";
        QTest::newRow("unknown month keeps its letters") << "Foo  1 2020"
                                                         << "2020Foo01";
        // This build's own date has no fixed answer, so an empty expectation selects the check on
        // its shape.
        QTest::newRow("this build") << QString(__DATE__) << "";
    }
    void buildDate()
    {
        QFETCH(QString, compileDate);
        QFETCH(QString, expected);
        const QString text = BuildDateText(compileDate);
        if (expected.isEmpty()) {
            QVERIFY2(QRegularExpression("^\\d{8}$").match(text).hasMatch(), qPrintable(text));
            // Eight digits whose first four are the compile date's year.
            QCOMPARE(text.left(4), compileDate.right(4));
        } else {
            QCOMPARE(text, expected);
        }
    }

    // "+" and "=" are resolved against the running version; mode is passed with the result, and
    // state is the dialog's updateState afterwards (0 a newer version can be fetched, 1 already
    // the latest).
    void aboutDialogStates_data()
    {
        QTest::addColumn<QString>("newVersion"); // "+" stands for a version newer than the running one
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::newRow("a newer version can be fetched") << "+" << 0 << 0;
        QTest::newRow("the same version is the latest") << "=" << 0 << 1;
        QTest::newRow("a silent update shows latest whatever the versions") << "+" << 2 << 1;
        // A new version of three or five parts does not count as newer, so the dialog shows the
        // latest state.
        QTest::newRow("a new version with three parts") << "9.9.9" << 1 << 1;
        QTest::newRow("a new version with five parts") << "9.9.9.9.9" << 0 << 1;
    }
    void aboutDialogStates()
    {
        QFETCH(QString, newVersion);
        QFETCH(int, mode);
        QFETCH(int, state);
        const QString running = basalt::AppConfig::Instance()->getAppBaseInfo().strVersion;
        if (newVersion == "+") {
            QStringList parts = running.split('.');
            parts.last() = QString::number(parts.last().toInt() + 10);
            newVersion = parts.join('.');
        } else if (newVersion == "=") {
            newVersion = running;
        }
        AboutDialog dialog;
        QVERIFY(dialog.isModal() || dialog.windowModality() == Qt::ApplicationModal);
        auto* button = dialog.findChild<QPushButton*>("m_pCheckUpdateBtn");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("CheckTheUpgrade"));
        QCOMPARE(dialog.updateState(), 0);
        // The date is the dialog's own compile date, which an incremental build across midnight
        // leaves a day apart from this test's; its wording is checked by buildDate.
        const QString versionText = dialog.findChild<QLabel*>("m_pVersionLabel")->text();
        const QString prefix = running + "build";
        QVERIFY2(versionText.startsWith(prefix), qPrintable(versionText));
        // What follows the prefix must parse as a yyyyMMdd date.
        QVERIFY2(QDate::fromString(versionText.mid(prefix.size()), "yyyyMMdd").isValid(),
                 qPrintable(versionText));

        dialog.onCheckUpdateResult(newVersion, mode);
        QCOMPARE(dialog.updateState(), state);
        // The state renames the same button rather than swapping in another one.
        auto* latest = dialog.findChild<QPushButton*>(state == 1 ? "LatestVersion" : "ToCheckUpdate");
        QCOMPARE(latest, button);
        QCOMPARE(button->text(), QString(state == 1 ? "AlreadyTheLatestVersion" : "CheckTheUpgrade"));

        // The button emits the check signal once, in either state.
        QSignalSpy check(&dialog, &AboutDialog::signalCheckUpdate);
        button->click();
        QCOMPARE(check.count(), 1);
    }

    // The close button only hides the About dialog, so the test deletes it itself.
    void aboutDialogClosesWithoutDeleting()
    {
        QPointer<AboutDialog> dialog = new AboutDialog;
        dialog->show();
        dialog->findChild<QToolButton*>("m_pCloseBtn")->click();
        deleteClosed();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        delete dialog;
    }

    // The edition number goes into AppType, and each one is shown under its own product name.
    void versionDialog_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("product");
        QTest::newRow("brand") << 0 << "Vistro";
        QTest::newRow("neutral") << 1 << "Camlet";
    }
    void versionDialog()
    {
        QFETCH(int, edition);
        QFETCH(QString, product);
        // Written into the store folder init set up, before the dialog is built, so the new dialog
        // reads it.
        QSettings settings(m_dir->filePath("store/AppConfig.ini"), QSettings::IniFormat);
        settings.setValue("App/AppType", edition);
        settings.sync();
        // Both close buttons must leave the dialog deleted once deferred deletes run.
        for (const char* closer : {"closeBtn", "m_pCloseBtn"}) {
            QPointer<VersionDialog> dialog = new VersionDialog;
            QCOMPARE(dialog->productName(), product);
            QCOMPARE(dialog->findChild<QLabel*>("versionLabel")->text(), QString("currentVersion V2.0.0.2"));
            QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
            dialog->show();
            dialog->findChild<QAbstractButton*>(closer)->click();
            deleteClosed();
            QVERIFY2(!dialog, closer);
        }
    }

    // Refused rows leave the stored setting as it was and show the tip; an accepted OK or a Cancel
    // or Close leaves no tip.
    void storageFolder_data()
    {
        QTest::addColumn<QString>("stored");     // "A", "B": existing folders; other texts as they stand
        QTest::addColumn<QStringList>("chosen"); // chooser answers; "" cancels
        QTest::addColumn<QString>("button");     // okBtn, cancelBtn, m_pCloseBtn
        QTest::addColumn<QString>("expected");   // the stored setting afterwards
        QTest::addColumn<QString>("tip");        // a refusal keeps the dialog open with this tip
        QTest::newRow("chosen folder stored on OK") << "A" << QStringList{"B"} << "okBtn"
                                                    << "B"
                                                    << "";
        QTest::newRow("cancelled chooser, OK stores the same folder") << "A" << QStringList{""} << "okBtn"
                                                                      << "A"
                                                                      << "";
        QTest::newRow("Cancel after choosing stores nothing") << "A" << QStringList{"B"} << "cancelBtn"
                                                              << "A"
                                                              << "";
        QTest::newRow("close button stores nothing") << "A" << QStringList{"B"} << "m_pCloseBtn"
                                                     << "A"
                                                     << "";
        QTest::newRow("empty folder refused") << "" << QStringList{} << "okBtn"
                                              << ""
                                              << "TheStorageFolderIsEmpty";
        QTest::newRow("missing folder refused") << "/no/such/folder/here" << QStringList{} << "okBtn"
                                                << "/no/such/folder/here"
                                                << "TheStorageFolderDoesNotExist";
        QTest::newRow("a file is no folder") << "F" << QStringList{} << "okBtn"
                                             << "F"
                                             << "TheStorageFolderDoesNotExist";
        QTest::newRow("refused folder replaced by a chosen one") << "" << QStringList{"B"} << "okBtn"
                                                                 << "B"
                                                                 << "";
    }
    void storageFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, chosen);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        QFETCH(QString, tip);
        // "A" and "B" become folders made inside the temporary folder, "F" becomes an empty file
        // there, and any other text is used unchanged; expected values are mapped the same way, so
        // they compare as paths.
        const auto place = [this](QString text) {
            if (text == "A" || text == "B") {
                QDir().mkpath(m_dir->filePath(text));
                return m_dir->filePath(text);
            }
            if (text == "F") {
                QFile file(m_dir->filePath("plain file"));
                file.open(QIODevice::WriteOnly);
                return file.fileName();
            }
            return text;
        };
        stored = place(stored);
        expected = place(expected);
        for (QString& answer : chosen) {
            answer = place(answer);
        }
        // Set before the dialog is built, since the dialog shows the stored folder as it opens.
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", stored));
        // The scripted chooser hands out these answers in order instead of asking.
        test::ScriptFolderChooser(chosen);

        QPointer<FileSaveDialog> dialog = new FileSaveDialog;
        dialog->show();
        auto* edit = dialog->findChild<QLineEdit*>("lineEdit");
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->text(), stored);
        if (!chosen.isEmpty()) {
            dialog->findChild<QPushButton*>("openBtn")->click();
            // The chooser is asked once, and it starts at the folder the dialog shows.
            const auto asked = test::Journal("ChooseExistingDirectory");
            QCOMPARE(int(asked.size()), 1);
            QCOMPARE(QString::fromStdString(asked.front().detail), stored); // starts at the shown folder
            // A cancelled chooser leaves the shown folder in place.
            QCOMPARE(edit->text(), chosen.first().isEmpty() ? stored : chosen.first());
        }
        dialog->findChild<QAbstractButton*>(button)->click();
        QCOMPARE(storedFolder(), expected);
        QCOMPARE(quillet::CToolTip::text(), tip);
        deleteClosed();
        // OK with a valid folder, Cancel and Close all end in a deleted dialog.
        if (tip.isEmpty()) {
            QVERIFY(!dialog);
            return;
        }
        QVERIFY(dialog && dialog->isVisible());
        // A refusal marks the field red and puts the tip on it as well.
        QCOMPARE(edit->property("paramvalid").toBool(), false);
        QCOMPARE(edit->toolTip(), tip);
        dialog->close();
        deleteClosed();
        QVERIFY(!dialog);
    }

    // Escape closes the storage and version dialogs as their Cancel and Close buttons do; the storage
    // dialog stores nothing.
    void escapeCloses_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("storage folder") << "storage";
        QTest::newRow("client version") << "version";
    }
    void escapeCloses()
    {
        QFETCH(QString, dialog);
        // "kept" must survive Escape; for the storage dialog a chosen folder is already shown but
        // not yet stored when Escape comes.
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", "kept"));
        QVERIFY(QDir().mkpath(m_dir->filePath("chosen")));
        test::ScriptFolderChooser({m_dir->filePath("chosen")});
        QPointer<QWidget> w;
        if (dialog == "storage") {
            w = new FileSaveDialog;
            w->findChild<QPushButton*>("openBtn")->click(); // a new folder shows, not yet stored
        } else {
            w = new VersionDialog;
        }
        w->show();
        // Waits for activation so the key reaches the dialog.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_Escape);
        // The dialog is either already gone or hidden.
        QVERIFY(!w || !w->isVisible());
        QCOMPARE(storedFolder(), QString("kept"));
        deleteClosed();
        QVERIFY(!w);
    }

    // When the folder chooser closes, the storage dialog has the keyboard again (Escape cancels it)
    // even where no window manager hands the focus back.
    void storageDialogActiveAfterChooser()
    {
        auto* dialog = new FileSaveDialog;
        QPointer<FileSaveDialog> guard(dialog);
        // The QPointer makes the guard's delete do nothing if the dialog has already deleted
        // itself.
        auto cleanup = qScopeGuard([&guard] { delete guard.data(); });
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // The user cancels the chooser once it is up.
        bool chooserSeen = false;
        QTimer poll;
        // The click does not return until the chooser closes, so the timer fires inside its loop
        // and rejects it once it is visible.
        connect(&poll, &QTimer::timeout, dialog, [&chooserSeen, dialog] {
            if (auto* chooser = dialog->findChild<QFileDialog*>(); chooser && chooser->isVisible()) {
                chooserSeen = true;
                chooser->reject();
            }
        });
        poll.start(20);
        dialog->findChild<QPushButton*>("openBtn")->click();
        poll.stop();
        QVERIFY(chooserSeen);
        // The dialog must get the focus back within 2 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(dialog), 2000);
    }

    // In both skins the folder button stands whole above the separator, the dialog's texts fit and the
    // content lines up with the title and the buttons.
    void storageDialogLayout_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("light skin") << 0;
        QTest::newRow("dark skin") << 1;
    }
    void storageDialogLayout()
    {
        QFETCH(int, skin);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        FileSaveDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* open = dialog.findChild<QPushButton*>("openBtn");
        auto* line = dialog.findChild<QWidget*>("line");
        // The button's bottom edge, in dialog coordinates, must not reach below the separator's
        // top.
        const int openBottom = open->mapTo(&dialog, QPoint(0, open->height())).y();
        QVERIFY2(openBottom <= line->mapTo(&dialog, QPoint(0, 0)).y(),
                 qPrintable(QString("%1 > %2").arg(openBottom).arg(line->mapTo(&dialog, QPoint(0, 0)).y())));
        QVERIFY(open->sizeHint().height() <= open->height());
        // Every push button is at least as wide as its size hint, so its text fits.
        for (auto* button : dialog.findChildren<QPushButton*>()) {
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->objectName()));
        }
        // The caption and the path row stand in from the panel's edges as the title and the buttons
        // do, not flush against them.
        const auto box = [&dialog](const char* name) {
            auto* w = dialog.findChild<QWidget*>(name);
            return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        };
        // The caption and the path field start at the title's left edge, and the folder button
        // ends at the Cancel button's right edge.
        QCOMPARE(box("label_2").left(), box("label").left());
        QCOMPARE(box("lineEdit").left(), box("label").left());
        QCOMPARE(box("openBtn").right(), box("cancelBtn").right());
    }

    // The storage and version dialogs' separators take the skin's line colour (the style's own line
    // was white on the dark skin).
    void separatorInSkinColour_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("skin");
        for (const char* dialog : {"storage", "version"}) {
            for (int skin : {0, 1}) {
                QTest::addRow("%s, %s skin", dialog, skin ? "dark" : "light") << QString(dialog) << skin;
            }
        }
    }
    void separatorInSkinColour()
    {
        QFETCH(QString, dialog);
        QFETCH(int, skin);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        // Puts the light skin back however the test ends.
        auto restore = qScopeGuard([] { (void)basalt::AppConfig::Instance()->changeSkin(0); });
        std::unique_ptr<QWidget> w;
        if (dialog == "storage") {
            w = std::make_unique<FileSaveDialog>();
        } else {
            w = std::make_unique<VersionDialog>();
        }
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* line = w->findChild<QWidget*>("line");
        QVERIFY(line && line->isVisible());
        const QImage shot = w->grab().toImage();
        // The middle of the separator's top row, scaled to device pixels.
        const QPoint top = line->mapTo(w.get(), QPoint(line->width() / 2, 0)) * shot.devicePixelRatio();
        QCOMPARE(shot.pixelColor(top).name(), quillet::SkinColor("border").name());
    }

    // The folder chooser of the storage dialog is readable in both skins and every language: its
    // captions, the column headers and the side bar stand out from what they are drawn on, and the
    // side bar shows its place names whole.
    void folderChooserReadable_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("language");
        for (int skin : {0, 1}) {
            for (int language :
                 {basalt::LanguageEnglish, basalt::LanguageSimplifiedChinese, basalt::LanguageRussian}) {
                QTest::addRow("%s, language %d", skin ? "dark" : "light", language) << skin << language;
            }
        }
    }
    void folderChooserReadable()
    {
        QFETCH(int, skin);
        QFETCH(int, language);
        QVERIFY(basalt::AppConfig::Instance()->changeSkin(skin));
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(language));
        // Restores English and the light skin, so later tests start from the defaults.
        auto restore = qScopeGuard([] {
            // Best effort on the way out: the checks above already failed or passed.
            (void)basalt::AppConfig::Instance()->changeLanguage(basalt::LanguageEnglish);
            (void)basalt::AppConfig::Instance()->changeSkin(0);
        });
        std::unique_ptr<QFileDialog> chooser(
            MakeFolderChooser(nullptr, "FilePath", m_dir->path(),
                              QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
        // A fixed size, so the side bar width check does not depend on the platform's default
        // size.
        chooser->resize(640, 420);
        chooser->show();
        QVERIFY(QTest::qWaitForWindowExposed(chooser.get()));
        const QImage shot = chooser->grab().toImage();

        QList<QWidget*> texts;
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto* label = chooser->findChild<QLabel*>(name);
            QVERIFY2(label, name);
            // Only visible captions are checked, and at least two of them must be visible.
            if (label->isVisible()) {
                texts << label;
            }
        }
        auto* tree = chooser->findChild<QTreeView*>("treeView");
        auto* side = chooser->findChild<QListView*>("sidebar");
        QVERIFY(tree && side);
        QVERIFY(texts.size() >= 2);
        // The column header and the side bar are checked as well.
        texts << tree->header() << side->viewport();
        for (QWidget* w : texts) {
            const double ratio =
                textContrast(shot, QRect(w->mapTo(chooser.get(), QPoint(0, 0)), w->size()) & shot.rect());
            // Each area must reach a contrast of at least 3 between its commonest colour and the
            // colour that stands out most from it.
            QVERIFY2(ratio >= 3.0, qPrintable(QString("%1: contrast %2").arg(w->objectName()).arg(ratio)));
        }
        // The side bar must be as wide as its widest entry, so no place name is cut off.
        QVERIFY2(
            side->viewport()->width() >= side->sizeHintForColumn(0),
            qPrintable(QString("%1 < %2").arg(side->viewport()->width()).arg(side->sizeHintForColumn(0))));
    }

    void readOnlyFolderRefused()
    {
        // As root the permission bits do not stop writes, so the refusal cannot happen.
        if (geteuid() == 0) {
            QSKIP("every folder is writable for root");
        }
        const QString folder = m_dir->filePath("locked");
        QVERIFY(QDir().mkpath(folder));
        // The owner can read and enter the folder but not write to it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(basalt::FileRead::Instance()->set("base", "fileStoragePath", "elsewhere"));
        test::ScriptFolderChooser({folder});
        FileSaveDialog dialog;
        dialog.findChild<QPushButton*>("openBtn")->click();
        // OK is refused: the stored folder stays "elsewhere" and the field carries the tip.
        dialog.findChild<QPushButton*>("okBtn")->click();
        QCOMPARE(storedFolder(), QString("elsewhere"));
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEdit")->toolTip(),
                 QString("TheStorageFolderIsNotWritable"));
        // Gives write permission back so the temporary folder can be removed.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    // Created anew in init for every test function; it holds the store folder and the test
    // folders.
    std::unique_ptr<QTemporaryDir> m_dir;
};

VISTRO_TEST_MAIN(TestHostDialogs)
#include "tst_hostdialogs.moc"
