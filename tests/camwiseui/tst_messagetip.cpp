/*
 * Exercises MessageTip, the strip that its static show functions add as a child of a given parent
 * area. The cases cover the icon for each kind, the centred size and position, closing after
 * kAutoCloseMs unless a tip is lasting, stacking from kTop with kGap and waiting for room, the
 * folder link and what happens when no program opens folders, text fitting in every language and
 * skin, and room-size formatting. A UrlCatcher is set as the file URL handler for the whole case,
 * so link clicks are recorded instead of launching a program, and init clears the record before
 * each case. keelson::VirtualClock drives time, so timed closes and moves are checked at exact
 * milliseconds.
 */
#include <QRegularExpression>
#include <QTest>

#include <QDesktopServices>
#include <QPushButton>
#include <QTextLayout>
#include <QTranslator>

#include <algorithm>

#include "BasaltTestSupport.h"
#include "CLabel.h"
#include "Catalogue.h"
#include "ClockSettle.h"
#include "MessageTip.h"
#include "NoFileManager.h"
#include "TestMain.h"
#include "basalt/AppConfig.h"
#include "keelson/LogTestControl.h"
#include "keelson/TimeTestControl.h"
#include "quillet/QuilletSkin.h"

using namespace camwise;

namespace {

// A wrapped text's lines take all the width of the tip but its link and at most this many pixels of
// space around them, and keep at least this far off the tip's top and bottom edges.
constexpr int kMostSpaceBesideLines = 24;
constexpr int kLeastRoomAboveAndBelowLines = 8;

// Why the widget's text is not shown whole inside the tip and the tip inside its parent; empty when
// it is.
QString cut(const QWidget* tip, const QWidget* widget, const QString& text, bool wrap)
{
    // Measures the text at the widget's contents width with a height of 100000, so the result is
    // the height it needs; when wrapping is off, the width can grow past the widget.
    const QRect inside = widget->contentsRect();
    const QRect needed = widget->fontMetrics().boundingRect(
        QRect(0, 0, inside.width(), 100000), Qt::AlignLeft | (wrap ? Qt::TextWordWrap : 0), text);
    // The reasons are checked in order and only the first one found is returned.
    if (needed.width() > inside.width() || needed.height() > inside.height())
        return QStringLiteral("%1 needs %2x%3, has %4x%5")
            .arg(widget->objectName())
            .arg(needed.width())
            .arg(needed.height())
            .arg(inside.width())
            .arg(inside.height());
    // The widget's rectangle is mapped into tip coordinates, which works however deep inside the
    // tip the widget sits.
    const QRect inTip(widget->mapTo(tip, QPoint()), widget->size());
    if (!tip->rect().contains(inTip))
        return widget->objectName() + QStringLiteral(" reaches out of the tip");
    // Assumes the tip has a parent widget, which every show call here gives it.
    if (!tip->parentWidget()->rect().contains(tip->geometry()))
        return QStringLiteral("the tip reaches out of its parent");
    return QString();
}

// The lines the label shows its text in, as it wraps them at its width.
QStringList linesOf(const QLabel* label)
{
    const QString text = label->text();
    // Lays out the text with the label's font and wrap mode so that its line breaks can be read.
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A QTextLine has no length until its width is set, and each createLine continues where
        // the previous line ended.
        line.setLineWidth(label->contentsRect().width());
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Stands in for the desktop: records the addresses the tips open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this slot by the name given at registration, passing the address to
    // open.
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

class TestMessageTip : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so it can stay registered from initTestCase to
    // cleanupTestCase.
    UrlCatcher m_catcher;

    // A text that reads the same in every language.
    static MessageTip::Text said(const QString& text)
    {
        // The text is captured by value, so the callable outlives its argument.
        return [text] { return text; };
    }
    static QList<MessageTip*> tipsOf(QWidget& parent) { return parent.findChildren<MessageTip*>(); }
    static QPushButton* openLink(MessageTip* tip)
    {
        return tip->findChild<QPushButton*>(QStringLiteral("m_pOpenBtn"));
    }

private slots:
    // Registered by slot name, so every file address a tip opens arrives at open.
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // init runs before each case and each data row, so opened only ever holds the current row's
    // clicks.
    void init() { m_catcher.opened.clear(); }

    void iconByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("success") << 1 << "iconBtnSuccess";
        QTest::newRow("failure") << 2 << "iconBtnFailed";
        QTest::newRow("warning") << 3 << "iconBtnWarning";
        QTest::newRow("question") << 4 << "iconBtnQuestion";
        // Kinds outside 1 to 4 fall back to the success icon.
        QTest::newRow("0 shows as success") << 0 << "iconBtnSuccess";
        QTest::newRow("7 shows as success") << 7 << "iconBtnSuccess";
    }

    void iconByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QWidget area;
        area.resize(800, 600);
        MessageTip::showMessage(false, kind, said(QStringLiteral("SaveSuccessful")), &area);
        QCOMPARE(tipsOf(area).size(), 1);
        MessageTip* tip = tipsOf(area).first();
        QVERIFY(tip->findChild<QPushButton*>(icon));
        // Exactly one child is named iconBtn at all, so the other icons are never created, not
        // merely hidden.
        QCOMPARE(tip->findChildren<QPushButton*>(QRegularExpression("^iconBtn")).size(), 1);
    }

    void placement_data()
    {
        QTest::addColumn<int>("parentWidth");
        QTest::addColumn<QPoint>("position");
        // The 320 px tip is centred: (800 - 320) / 2 = 240 and (641 - 320) / 2 = 160 by integer
        // division, and a 300 px parent leaves it overhanging by 10 px on each side.
        QTest::newRow("800 wide") << 800 << QPoint(240, 8);
        QTest::newRow("odd width") << 641 << QPoint(160, 8);
        QTest::newRow("narrower than the tip") << 300 << QPoint(-10, 8);
    }

    void placement()
    {
        QFETCH(int, parentWidth);
        QFETCH(QPoint, position);
        QWidget area;
        area.resize(parentWidth, 400);
        area.show();
        MessageTip::showMessage(true, 1, said(QStringLiteral("SaveSuccessful")), &area);
        MessageTip* tip = tipsOf(area).first();
        QVERIFY(!tip->isWindow()); // a child strip of the preview area
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->pos(), position);
        QCOMPARE(tip->size(), QSize(320, 48));
        auto* text = tip->findChild<CLabel*>(QStringLiteral("messageLabel"));
        QCOMPARE(text->text(), QStringLiteral("SaveSuccessful"));
        QCOMPARE(text->toolTip(), QStringLiteral("SaveSuccessful"));
        QCOMPARE(text->styleSheet(), QStringLiteral("QLabel{font-size:10px;}"));
        // Without a folder, the link button is hidden.
        QVERIFY(openLink(tip)->isHidden());
    }

    void closesItselfAfterThreeSeconds()
    {
        keelson::VirtualClock clock;
        QWidget area;
        area.resize(800, 600);
        area.show();
        MessageTip::showMessage(false, 2, said(QStringLiteral("SaveFailed")), &area);
        QPointer<MessageTip> tip = tipsOf(area).first();
        // One millisecond before kAutoCloseMs the tip still shows; QTRY then keeps processing
        // events until the QPointer clears, which happens only once the tip is destroyed.
        clock.advance(MessageTip::kAutoCloseMs - 1);
        SETTLE(tip.data());
        QVERIFY(tip && tip->isVisible());
        clock.advance(1);
        QTRY_VERIFY(tip.isNull());
    }

    // A tip that asks the user to act stays, also one that waited for room to show, until it is closed
    // by its close button or by its owner; the tips after it move up then.
    void aTipThatAsksToActStaysUntilClosed_data()
    {
        QTest::addColumn<int>("parentHeight");
        QTest::addColumn<bool>("byOwner");
        QTest::newRow("closed by the user") << 400 << false;
        QTest::newRow("closed by its owner") << 400 << true;
        QTest::newRow("shown once room was made") << 60 << false;
    }
    void aTipThatAsksToActStaysUntilClosed()
    {
        QFETCH(int, parentHeight);
        QFETCH(bool, byOwner);
        keelson::VirtualClock clock;
        QWidget area;
        area.resize(800, parentHeight);
        area.show();
        // The tips are raised as they are placed: found by their text, not their order.
        const auto saying = [&area](const QString& text) {
            for (MessageTip* tip : tipsOf(area)) {
                if (tip->findChild<CLabel*>(QStringLiteral("messageLabel"))->strText() == text)
                    return QPointer<MessageTip>(tip);
            }
            return QPointer<MessageTip>();
        };
        MessageTip::showMessage(false, 1, said(QStringLiteral("before")), &area);
        QPointer<MessageTip> informs = saying(QStringLiteral("before"));
        // The lasting tip is returned directly and shows its folder link.
        QPointer<MessageTip> asks = MessageTip::showLastingMessageWithPath(3, said(QStringLiteral("asks")),
                                                                           QStringLiteral("/tmp"), &area);
        QVERIFY(informs && asks && !openLink(asks)->isHidden());
        // The lasting tip has to wait when the parent is lower than two tips with the top offset
        // and one gap, as in the 60 px row.
        const bool waits = parentHeight < 2 * MessageTip::kHeight + MessageTip::kTop + MessageTip::kGap;
        QCOMPARE(asks->isHidden(), waits);
        MessageTip::showMessage(false, 1, said(QStringLiteral("after")), &area);
        QPointer<MessageTip> later = saying(QStringLiteral("after"));
        QVERIFY(later);
        // Ten auto-close periods pass, ample for every informing tip while the lasting one stays.
        for (int closes = 0; closes < 10; ++closes) {
            clock.advance(MessageTip::kAutoCloseMs);
            QVERIFY(waitClockSettled(&area, 5000));
        }
        QTRY_VERIFY(!informs);
        QVERIFY(asks && asks->isVisible());
        // Once "before" is gone, the lasting tip has moved up to the top, centred.
        QCOMPARE(asks->pos(), QPoint((800 - asks->width()) / 2, MessageTip::kTop));
        // In the low parent "after" never gets the second place while the lasting tip holds the
        // first; otherwise it has shown and closed by itself.
        if (waits) // "after" waited behind it all the while
            QVERIFY(later && later->isHidden());
        else
            QTRY_VERIFY(!later);
        // Both ways of closing destroy the tip, so the pointer clears.
        if (byOwner)
            asks->close();
        else
            QTest::mouseClick(asks->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
        QTRY_VERIFY(!asks);
        if (waits) {
            // Freed of the lasting tip, "after" takes the top place, and its auto-close counts
            // from then: one kAutoCloseMs later it is gone.
            QTRY_VERIFY(later && later->isVisible());
            QCOMPARE(later->y(), MessageTip::kTop);
            clock.advance(MessageTip::kAutoCloseMs);
            QTRY_VERIFY(!later);
        }
    }

    void closeButtonDeletesTheTip()
    {
        QWidget area;
        area.show();
        MessageTip::showMessage(false, 1, said(QStringLiteral("SaveSuccessful")), &area);
        QPointer<MessageTip> tip = tipsOf(area).first();
        QTest::mouseClick(tip->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
        // The close button destroys the tip rather than only hiding it.
        QTRY_VERIFY(tip.isNull());
    }

    void folderLink_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("plain folder")
            << "/home/ann/storage" << QUrl(QStringLiteral("file:///home/ann/storage"));
        // a bare "file:///" prefix would read these as a fragment or an escape
        QTest::newRow("folder with #")
            << "/tmp/shots #2" << QUrl::fromLocalFile(QStringLiteral("/tmp/shots #2"));
        QTest::newRow("folder with %")
            << "/tmp/100%25 done" << QUrl::fromLocalFile(QStringLiteral("/tmp/100%25 done"));
        // A folder given as a file address is opened as it stands.
        QTest::newRow("already an address")
            << "file:///tmp/storage" << QUrl(QStringLiteral("file:///tmp/storage"));
    }

    void folderLink()
    {
        QFETCH(QString, folder);
        QFETCH(QUrl, opened);
        QWidget area;
        area.show();
        MessageTip::showMessageWithPath(false, 1, said(QStringLiteral("SnapshotSucceeded")), folder, &area);
        MessageTip* tip = tipsOf(area).first();
        QPushButton* link = openLink(tip);
        QVERIFY(link->isVisible());
        // The link shows a pointing hand.
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(m_catcher.opened, QList<QUrl>{opened});
        // For local paths, reading the address back must give the exact folder.
        if (!folder.startsWith(QLatin1String("file:"))) {
            QCOMPARE(m_catcher.opened.first().toLocalFile(), folder);
        }
        QVERIFY(tip->isVisible()); // the tip stays open
    }

    // Where no program opens folders, the link's click says so in a failure tip beside it that names
    // the folder, so the user still learns where the file is; the first tip stays open.
    void folderNobodyCanOpen()
    {
        QWidget area;
        area.resize(800, 400);
        area.show();
        const QString folder = QStringLiteral("/data/shots #2");
        MessageTip::showMessageWithPath(false, 1, said(QStringLiteral("CaptureSucceeded")), folder, &area);
        MessageTip* tip = tipsOf(area).first();
        keelson::LogCapture log;
        {
            vistro::test::NoFileManager desktop;
            QTest::mouseClick(openLink(tip), Qt::LeftButton);
        }
        // The failure is also logged as an error that names the folder.
        QVERIFY2(log.contains(keelson::LogLevel::Error, folder.toStdString()), log.dump().c_str());
        // Registers the catcher again so the cases after this one record their opens; it recorded
        // nothing from this click.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
        QVERIFY(m_catcher.opened.isEmpty());
        const QList<MessageTip*> tips = tipsOf(area);
        // The click adds a second tip, a failure notice without a link, while the first tip stays.
        QCOMPARE(tips.size(), 2);
        QVERIFY(tips.first()->isVisible());
        MessageTip* notice = tips.last();
        QVERIFY(notice->findChild<QPushButton*>(QStringLiteral("iconBtnFailed")));
        QVERIFY(openLink(notice)->isHidden());
        const QString text = notice->findChild<CLabel*>(QStringLiteral("messageLabel"))->text();
        QVERIFY2(text.contains(folder), qPrintable(text));
        // Below the tip whose link was clicked, not over it.
        QVERIFY(!notice->geometry().intersects(tips.first()->geometry()));

        // Each language's notice ends its sentence after the folder.
        for (const char* language : {"en", "zh", "ru"}) {
            QTranslator translator;
            QVERIFY(vistro::test::LoadCatalogue(translator, "camwise", language));
            const QString said =
                translator.translate("camwise::MessageTip", "FolderCannotBeOpened:%1").arg(folder);
            // The Chinese catalogue closes with the ideographic full stop, the others with ".".
            QVERIFY2(said.endsWith(folder + (language == QLatin1String("zh") ? "。" : ".")),
                     qPrintable(said));
        }
    }

    // The longest tip texts of each language, with the folder link beside the ones that have it. A
    // text wider than its parent wraps over the tip's whole width, and never between a size's number
    // and its unit.
    void textFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("folderLink");
        QTest::addColumn<int>("parentWidth");
        const char* preview = "camwise::PreviewParamFrame";
        const char* audio = "camwise::AudioParamFrame";
        const char* container = "camwise::PreviewContainerFrame";
        for (const char* language : {"en", "zh", "ru"}) {
            // Each row is named "language: case" and already carries the language column, so the
            // caller streams only the remaining four.
            const auto row = [language](const char* what) -> QTestData& {
                return QTest::addRow("%s: %s", language, what) << QString::fromLatin1(language);
            };
            row("face beautification limit") << preview << "FaceBeautyMode:%1%2" << false << 800;
            row("recording could not start") << audio << "StartRecordingFailed" << false << 800;
            row("playback could not stop") << audio << "StopPlayFailed" << false << 800;
            row("camera in another window") << preview << "TheDeviceHasBeenPrevIYkgkzp" << false << 800;
            row("snapshot saved, with link") << container << "CaptureSucceeded" << true << 800;
            row("recording saved, with link") << container << "RecodeSucceeded" << true << 800;
            // A 330 px parent is narrower than the text, which forces it to wrap.
            row("parent narrower than the text") << preview << "FaceBeautyMode:%1%2" << false << 330;
            row("folder nobody can open") << "camwise::MessageTip"
                                          << "FolderCannotBeOpened:%1" << false << 800;
            row("tile recording ended by a full disk, with link")
                << container << "DiskFullCameraRecordingStopped" << true << 800;
            row("audio recording ended by a full disk, with link")
                << audio << "DiskFullTestRecordingStopped" << true << 800;
            row("snapshot cut short, with link") << container << "CaptureCutShort" << true << 800;
            row("too little room to start") << container << "DiskTooFullToStart" << false << 800;
            row("too little room to start a sound test") << audio << "DiskTooFullToTest" << false << 800;
            row("cut recording completed, with link")
                << container << "RecordingRepairedWithLength" << true << 800;
            row("cut recording completed around damage, with link")
                << container << "RecordingRepairedSkippedWithLength" << true << 800;
            row("cut recording completed with damage kept, with link")
                << container << "RecordingRepairedKeptWithLength" << true << 800;
            row("cut recording left for lack of room, with link")
                << container << "RecordingLeftNoRoom" << true << 800;
            // As wide as the preview of a small window.
            row("cut recording left for lack of room, narrow preview, with link")
                << container << "RecordingLeftNoRoom" << true << 480;
            row("cut recordings left together for lack of room, with link")
                << container << "RecordingsLeftNoRoom" << true << 800;
            row("cut recording left, room not known, with link")
                << container << "RecordingLeftNoRoomUnknown" << true << 800;
            row("cut recording damaged, with link") << container << "RecordingLeftDamaged" << true << 800;
            row("cut recording that could not be read, with link")
                << container << "RecordingLeftFailed" << true << 800;
            row("cut recording that could not be read, why not known, with link")
                << container << "RecordingLeftFailedUnknown" << true << 800;
        }
    }

    void textFits()
    {
        QFETCH(QString, language);
        QFETCH(QString, context);
        QFETCH(QString, key);
        QFETCH(bool, folderLink);
        QFETCH(int, parentWidth);
        // Sizes in the units of the language, as the program gives them.
        basalttest::TemporaryStore store;
        // Languages are indexed 0, 1 and 2 for en, zh and ru, the same order as the list.
        QVERIFY(
            basalt::AppConfig::Instance()->changeLanguage(QStringList{"en", "zh", "ru"}.indexOf(language)));
        QTranslator translator;
        QVERIFY(vistro::test::LoadCatalogue(translator, "camwise", language));
        QCoreApplication::installTranslator(&translator);
        // translate returns the key itself when the catalogue has no entry, which the check after
        // the arguments rules out.
        QString text =
            QCoreApplication::translate(context.toLatin1().constData(), key.toLatin1().constData());
        const QString folder = QStringLiteral("/home/ann/Videos/Vistro storage");
        const QString name = QStringLiteral("20261216_093000_2.avi");
        QString size; // a size the text gives, to be kept on one line
        // Each key gets its own sample arguments; sizes are kept in size so their line placement
        // can be checked afterwards.
        if (key.startsWith(QLatin1String("DiskTooFullTo"))) {
            size = MessageTip::roomText(12345678);
            text = text.arg(folder, size);
        } else if (key == QLatin1String("DiskFullCameraRecordingStopped")) {
            text = text.arg(QStringLiteral("Conference Room Camera 4K"), QStringLiteral("00:01:23"));
        } else if (key == QLatin1String("RecordingRepairedWithLength")) {
            text = text.arg(name, QStringLiteral("01:02:03"));
        } else if (key == QLatin1String("RecordingRepairedSkippedWithLength") ||
                   key == QLatin1String("RecordingRepairedKeptWithLength")) {
            size = MessageTip::roomText(49152);
            text = text.arg(name, QStringLiteral("01:02:03"), size);
        } else if (key == QLatin1String("RecordingLeftNoRoom")) {
            size = MessageTip::roomNeededText(49100);
            text = text.arg(name, size);
        } else if (key == QLatin1String("RecordingsLeftNoRoom")) {
            size = MessageTip::roomNeededText(123456789);
            const QStringList names{name, name, name,
                                    QCoreApplication::translate("camwise::PreviewContainerFrame",
                                                                "MoreRecordings:%n", nullptr, 2)};
            // The names are joined in the language's list style, with a plural "more recordings"
            // entry for n = 2 as the fourth item.
            text = text.arg(MessageTip::languageLocale().createSeparatedList(names), size);
        } else if (key == QLatin1String("RecordingLeftFailed")) {
            text = text.arg(name, QStringLiteral("Input/output error"));
        } else if (key.startsWith(QLatin1String("RecordingLeft"))) {
            text = text.arg(name);
        } else if (key == QLatin1String("DiskFullTestRecordingStopped")) {
            text = text.arg(QStringLiteral("00:01:23"));
        } else if (text.contains(QLatin1String("%2"))) {
            text = text.arg(1920).arg(1080);
        } else if (text.contains(QLatin1String("%1"))) {
            text = text.arg(folder);
        }
        QVERIFY(text != key);
        // No % left means every placeholder was filled.
        QVERIFY(!text.contains(QLatin1Char('%')));

        // Each skin's style sheet is applied to the whole application, so the fitting checks run
        // under both.
        for (int skin : {quillet::SkinWhiteRed, quillet::SkinBlackRed}) {
            qApp->setStyleSheet(quillet::SkinStyleSheet(skin));
            QWidget area;
            area.resize(parentWidth, 400);
            area.show();
            if (folderLink)
                MessageTip::showMessageWithPath(false, 1, said(text), QStringLiteral("/tmp"), &area);
            else
                MessageTip::showMessage(false, 2, said(text), &area);
            MessageTip* tip = tipsOf(area).first();
            // Waiting for exposure lets layouts settle before geometry is read.
            QVERIFY(QTest::qWaitForWindowExposed(&area));
            // A long text can make the tip grow, but never below 320 x 48.
            QVERIFY(tip->width() >= 320 && tip->height() >= 48);
            // The tip stays centred even when it is wider than its minimum.
            QCOMPARE(tip->x(), (parentWidth - tip->width()) / 2);
            auto* label = tip->findChild<CLabel*>(QStringLiteral("messageLabel"));
            const QString said = QStringLiteral("skin %1, \"%2\": ").arg(skin).arg(text);
            // The label is checked with its own wrap setting, the link always as one unwrapped
            // line.
            const QString why = cut(tip, label, label->text(), label->wordWrap());
            QVERIFY2(why.isEmpty(), qPrintable(said + why));
            QPushButton* link = openLink(tip);
            QPushButton* close = tip->findChild<QPushButton*>(QStringLiteral("closeBtn"));
            if (folderLink)
                QVERIFY2(cut(tip, link, link->text(), false).isEmpty(),
                         qPrintable(cut(tip, link, link->text(), false)));
            QVERIFY(tip->rect().contains(QRect(close->mapTo(tip, QPoint()), close->size())));
            if (label->wordWrap()) {
                // All the width but the link and the fixed spaces around it, not a column of its own.
                const int gap = close->mapTo(tip, QPoint()).x() -
                                label->mapTo(tip, QPoint(label->width(), 0)).x() -
                                (folderLink ? link->sizeHint().width() : 0);
                QVERIFY2(gap <= kMostSpaceBesideLines,
                         qPrintable(said + QStringLiteral("%1 px beside the text unused").arg(gap)));
                // Its lines keep off the tip's edges.
                const QRect lines = label->fontMetrics().boundingRect(
                    label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
                const QRect inTip = lines.translated(label->mapTo(tip, QPoint()));
                QVERIFY2(inTip.top() >= kLeastRoomAboveAndBelowLines &&
                             tip->height() - 1 - inTip.bottom() >= kLeastRoomAboveAndBelowLines,
                         qPrintable(said + QStringLiteral("lines from %1 to %2 of %3 px")
                                               .arg(inTip.top())
                                               .arg(inTip.bottom())
                                               .arg(tip->height())));
            }
            // A size must appear whole on one line; the no-break space between number and unit is
            // what keeps it together.
            if (!size.isEmpty()) {
                const QStringList lines = linesOf(label);
                QVERIFY2(
                    std::any_of(lines.begin(), lines.end(),
                                [&size](const QString& line) { return line.contains(size); }),
                    qPrintable(said + QStringLiteral("\"%1\" parted in: %2").arg(size, lines.join(" | "))));
            }
        }
        // Restores the global style sheet, translator and language so later cases start in English
        // with no skin.
        qApp->setStyleSheet(QString());
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(0));
    }

    // Tips that arrive while others show stack downwards in the order they came, none over another,
    // and each shows for its whole 3 s; one that finds no room in its parent waits for it, and its
    // 3 s count from when it shows.
    void tipsShownTogetherAreEachReadable_data()
    {
        QTest::addColumn<int>("parentHeight");
        QTest::addColumn<QList<int>>("arrives"); // ms after the first
        QTest::addColumn<QList<int>>("shows");
        // Here every tip finds room and shows the moment it arrives.
        QTest::newRow("room for all") << 400 << QList<int>{0, 0, 1000} << QList<int>{0, 0, 1000};
        // 8 + 48 + 4 + 48 leaves no room for a third 48 in 120
        QTest::newRow("room for two") << 120 << QList<int>{0, 0, 1000} << QList<int>{0, 0, 3000};
        QTest::newRow("exactly the room for two") << 108 << QList<int>{0, 0, 1000} << QList<int>{0, 0, 3000};
        QTest::newRow("a pixel short of two") << 107 << QList<int>{0, 0, 1000} << QList<int>{0, 3000, 6000};
        // Even a parent lower than one tip shows the first tip at once; each later one waits for
        // the one before it to close.
        QTest::newRow("lower than one tip") << 30 << QList<int>{0, 0, 0} << QList<int>{0, 3000, 6000};
    }
    void tipsShownTogetherAreEachReadable()
    {
        QFETCH(int, parentHeight);
        QFETCH(QList<int>, arrives);
        QFETCH(QList<int>, shows);
        keelson::VirtualClock clock;
        // Times are offsets from this reading; each step advances by the difference to reach an
        // exact millisecond.
        const int64_t start = TimeUtil::TickMs();
        QWidget area;
        area.resize(800, parentHeight);
        area.show();
        QList<QPointer<MessageTip>> tips;
        QList<int> checks;
        // Checks run at each tip's show time, one ms before its close and at its close, as well as
        // at every arrival; duplicates just repeat a check with no time passing.
        for (int i = 0; i < shows.size(); ++i) {
            for (int at :
                 {shows[i], shows[i] + MessageTip::kAutoCloseMs - 1, shows[i] + MessageTip::kAutoCloseMs})
                checks << at;
        }
        checks << arrives;
        std::sort(checks.begin(), checks.end());
        for (int at : qAsConst(checks)) {
            clock.advance(start + at - TimeUtil::TickMs());
            for (int i = 0; i < arrives.size(); ++i) {
                // tips.size() == i creates each tip once and in order, even when the same moment
                // comes up more than once.
                if (arrives[i] == at && tips.size() == i) {
                    const QString text = QStringLiteral("tip %1").arg(i);
                    // Odd tips have no folder link, so tips with and without one are mixed in the
                    // stack.
                    if (i % 2)
                        MessageTip::showMessage(false, 2, said(text), &area);
                    else
                        MessageTip::showMessageWithPath(false, 2, said(text), QStringLiteral("/tmp"), &area);
                    // The new tip is found by its text, since the children's order changes as tips
                    // are raised.
                    for (MessageTip* tip : tipsOf(area)) {
                        if (tip->findChild<CLabel*>(QStringLiteral("messageLabel"))->strText() == text)
                            tips << tip;
                    }
                }
            }
            QVERIFY(waitClockSettled(&area, 5000));
            // The tips that show lie one below the other from the top, in the order they came.
            int y = MessageTip::kTop;
            for (int i = 0; i < tips.size(); ++i) {
                const QByteArray where = QStringLiteral("tip %1 at %2 ms").arg(i).arg(at).toUtf8();
                // Before its show time a tip exists but is hidden; from its close time on it is
                // gone or hidden.
                if (at < shows[i]) {
                    QVERIFY2(tips[i] && tips[i]->isHidden(), where); // waits for room
                } else if (at >= shows[i] + MessageTip::kAutoCloseMs) {
                    QVERIFY2(!tips[i] || !tips[i]->isVisible(), where);
                } else {
                    QVERIFY2(tips[i] && tips[i]->isVisible(), where);
                    QCOMPARE(tips[i]->pos(), QPoint((800 - tips[i]->width()) / 2, y));
                    // Each visible tip pushes the next one down by its own height plus kGap.
                    y += tips[i]->height() + MessageTip::kGap;
                }
            }
        }
        // In the end every tip has closed and been destroyed.
        QTRY_VERIFY(tipsOf(area).isEmpty());
    }

    // A tip deleted without being closed (its owner's end) leaves no gap: the ones after it move up,
    // and one waiting for room shows.
    void deletedTipLeavesNoGap_data()
    {
        QTest::addColumn<int>("parentHeight");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QList<int>>("shown");
        // With room for all three tips, the shown list holds the survivors in their original
        // order.
        QTest::newRow("first of three") << 400 << 0 << QList<int>{1, 2};
        QTest::newRow("middle of three") << 400 << 1 << QList<int>{0, 2};
        QTest::newRow("last of three") << 400 << 2 << QList<int>{0, 1};
        // In a 108 px parent the third tip waits; deleting the middle one gives it the second
        // place.
        QTest::newRow("middle, the waiting third shows") << 108 << 1 << QList<int>{0, 2};
    }
    void deletedTipLeavesNoGap()
    {
        QFETCH(int, parentHeight);
        QFETCH(int, deleted);
        QFETCH(QList<int>, shown);
        keelson::VirtualClock clock; // none closes by itself meanwhile
        QWidget area;
        area.resize(800, parentHeight);
        area.show();
        QList<QPointer<MessageTip>> tips;
        for (int i = 0; i < 3; ++i) {
            MessageTip::showMessage(false, 1, said(QStringLiteral("tip %1").arg(i)), &area);
            // Each call adds one tip; collecting the ones not yet seen keeps creation order.
            for (MessageTip* tip : tipsOf(area)) {
                if (!tips.contains(tip))
                    tips << tip;
            }
        }
        QCOMPARE(tips.size(), 3);
        // Deleted directly, with no close() call, as its owner's end would do.
        delete tips[deleted].data();
        // Where the tips are against where they belong; empty once they are there.
        const auto misplaced = [&] {
            QStringList wrong;
            int y = MessageTip::kTop;
            for (int i : shown) {
                // y advances only past tips that are in place, so each mismatch is reported
                // against the expected top.
                if (!tips[i] || !tips[i]->isVisible() || tips[i]->y() != y)
                    wrong << QStringLiteral("tip %1 at %2, not %3")
                                 .arg(i)
                                 .arg(tips[i] ? tips[i]->y() : -1)
                                 .arg(y);
                else
                    y += tips[i]->height() + MessageTip::kGap;
            }
            return wrong.join(QStringLiteral("; "));
        };
        QTRY_COMPARE(misplaced(), QString());
    }

    // The free room in a tip is written in the program's language, units and all, its number and unit
    // joined so that no wrap parts them.
    void roomText_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("toFree"); // room to free: rounded up
        // Language index, bytes, expected text with a U+00A0 between number and unit, and whether
        // to round up.
        QTest::newRow("en: none") << 0 << qint64(0) << "0\u00a0bytes" << false;
        QTest::newRow("en: one") << 0 << qint64(1) << "1\u00a0byte" << false;
        // Units step by 1000 with one decimal, so 1000 bytes is already 1.0 kB.
        QTest::newRow("en: a thousand") << 0 << qint64(1000) << "1.0\u00a0kB" << false;
        QTest::newRow("en: kB") << 0 << qint64(2345) << "2.3\u00a0kB" << false;
        QTest::newRow("en: MB") << 0 << qint64(12345678) << "12.3\u00a0MB" << false;
        QTest::newRow("zh: bytes") << 1 << qint64(5) << "5\u00a0字节" << false;
        QTest::newRow("zh: MB") << 1 << qint64(12345678) << "12.3\u00a0MB" << false;
        // Russian uses a decimal comma and plural forms: 2 takes "байта", while 0 and 999 take
        // "байт".
        QTest::newRow("ru: none") << 2 << qint64(0) << "0\u00a0байт" << false;
        QTest::newRow("ru: two") << 2 << qint64(2) << "2\u00a0байта" << false;
        QTest::newRow("ru: 999") << 2 << qint64(999) << "999\u00a0байт" << false;
        QTest::newRow("ru: kB") << 2 << qint64(2345) << "2,3\u00a0кБ" << false;
        QTest::newRow("ru: MB") << 2 << qint64(12345678) << "12,3\u00a0МБ" << false;
        QTest::newRow("ru: GB") << 2 << qint64(3456789012) << "3,5\u00a0ГБ" << false;
        QTest::newRow("en: to free, bytes") << 0 << qint64(999) << "999\u00a0bytes" << true;
        // Rounding up gives 1001 bytes as 1.1 kB and 12345678 as 12.4 MB instead of 12.3, while an
        // exact 12300000 stays 12.3.
        QTest::newRow("en: to free, kB up") << 0 << qint64(1001) << "1.1\u00a0kB" << true;
        QTest::newRow("en: to free, MB up") << 0 << qint64(12345678) << "12.4\u00a0MB" << true;
        QTest::newRow("en: to free, MB exact") << 0 << qint64(12300000) << "12.3\u00a0MB" << true;
        // 999950 rounds up to 1000.0 kB, which is written as 1.0 MB.
        QTest::newRow("en: to free, into the next unit") << 0 << qint64(999950) << "1.0\u00a0MB" << true;
        QTest::newRow("ru: to free, MB up") << 2 << qint64(12345678) << "12,4\u00a0МБ" << true;
    }
    void roomText()
    {
        QFETCH(int, language);
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QFETCH(bool, toFree);
        basalttest::TemporaryStore store;
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(language));
        QTranslator translator;
        QVERIFY(
            vistro::test::LoadCatalogue(translator, "camwise", QStringList{"en", "zh", "ru"}.at(language)));
        QCoreApplication::installTranslator(&translator);
        // The translator and the language are restored before the compare, so a failing row leaves
        // no state behind for later rows.
        const QString shown = toFree ? MessageTip::roomNeededText(bytes) : MessageTip::roomText(bytes);
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(basalt::AppConfig::Instance()->changeLanguage(0));
        QCOMPARE(shown, text);
    }

    void laterTipWithoutFolderKeepsTheStoredOne()
    {
        QWidget area;
        area.show();
        MessageTip::showMessageWithPath(false, 1, said(QStringLiteral("RecordSucceeded")),
                                        QStringLiteral("/data/rec"), &area);
        MessageTip* older = tipsOf(area).first();
        MessageTip::showMessage(false, 2, said(QStringLiteral("SaveFailed")), &area);
        QCOMPARE(tipsOf(area).size(), 2);
        MessageTip* newer = tipsOf(area).last();
        QVERIFY(newer != older);
        // The newer tip has no folder, so it shows no link.
        QVERIFY(openLink(newer)->isHidden());
        // The older tip's link still opens its own folder after the newer tip appears.
        QTest::mouseClick(openLink(older), Qt::LeftButton);
        QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/rec"))});
    }
};

VISTRO_TEST_MAIN(TestMessageTip)
#include "tst_messagetip.moc"
