/*
 * Exercises the quillet dialogs through their test hooks. ModalScript answers modal tips, popovers
 * and file choosers from a script and records what each showed, so exec returns at once without a
 * user. keelson::VirtualClock with CheckDialogTimeOutsForTest drives the self-hiding notification
 * card and message bar without real waits. Tests that put a window on screen grab it to check text
 * room, colour contrast and the cut outline. They then restore the white-red skin and clear the
 * application style sheet before their checks, so the next test starts from the same look.
 */
#include <QSignalSpy>
#include <QTest>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <memory>

#include "TestMain.h"
#include "keelson/TimeTestControl.h"
#include "quillet/CModalTipDialog.h"
#include "quillet/CNomalMessage.h"
#include "quillet/CNotificationDlg.h"
#include "quillet/CPathFrame.h"
#include "quillet/CPopoverDialog.h"
#include "quillet/QuilletSkin.h"
#include "quillet/QuilletTestControl.h"
#include "quillet/WindowShadow.h"

using namespace quillet;

namespace {

// Relative luminance: each channel is linearised (v / 12.92 at or below 0.03928, else ((v + 0.055)
// / 1.055)^2.4) and weighted 0.2126, 0.7152 and 0.0722, so white gives 1 and black 0.
double luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter luminance plus 0.05 over the darker plus 0.05, so argument order does not matter:
// white on black gives 1.05 / 0.05 = 21, and equal colours give 1.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The skin-coloured floating windows as a page shows them.
QWidget* floatingWindow(const QString& kind, QWidget* page, QWidget* anchor)
{
    if (kind == QLatin1String("question")) {
        // The three windows made from the page are its children; the caller's unique_ptr deletes
        // each first, which also takes it out of the page.
        auto* dialog = new CModalTipDialog(page);
        dialog->setDialogModel(ModalTipQuestion);
        dialog->setContentText(QStringLiteral("Are you sure you want to exit the software?"));
        return dialog;
    }
    if (kind == QLatin1String("message bar")) {
        auto* bar = new CNomalMessage(page);
        bar->setMsgText(QStringLiteral("Saved successfully"));
        return bar;
    }
    if (kind == QLatin1String("notification")) {
        auto* card = new CNotificationDlg(page);
        card->setFixedWidth(360);
        card->addNoteWidget(new QLabel(QStringLiteral("Camera 2 was plugged in")));
        return card;
    }
    // Any other kind, popover included, builds a popover that points down from the anchor.
    auto* popover = new CPopoverDialog(anchor, CPopoverDialog::PopoverDown);
    // Made inside the popover's content holder, as the main page makes its text popover.
    auto* label = new QLabel(QStringLiteral("A popover points at the widget it explains."),
                             popover->GetSetUpUiWidget());
    label->setWordWrap(true);
    popover->SetContentWnd(label);
    popover->adjustSize();
    // The popover hands its content back without a parent when it goes; the label is ours to delete.
    QObject::connect(popover, &QObject::destroyed, label, [label] { delete label; });
    return popover;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void modalTipAnswersAreScripted_data()
    {
        // script is what ModalScript answers, in order; answers is what each call must return. The
        // number of entries in answers sets how many calls are made, so the empty script is called
        // twice and returns 0 both times.
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("confirm") << QList<int>{1} << QList<int>{1};
        QTest::newRow("declined") << QList<int>{0} << QList<int>{0};
        QTest::newRow("in order") << QList<int>{1, 0} << QList<int>{1, 0};
        QTest::newRow("nothing scripted returns 0") << QList<int>{} << QList<int>{0, 0};
    }

    void modalTipAnswersAreScripted()
    {
        QFETCH(QList<int>, script);
        QFETCH(QList<int>, answers);
        // Each queued answer is used by the next modal tip shown while modal exists.
        ModalScript modal;
        for (int a : script) {
            modal.answer(ModalKind::ModalTip, a);
        }
        QWidget parent;
        // One call per expected answer; in the in order row the first call returns 1 and the
        // second 0.
        for (int i = 0; i < answers.size(); ++i) {
            QCOMPARE(
                CModalTipDialog::ShowModalTipDialog(QStringLiteral("Exit?"), ModalTipQuestion, 1, &parent),
                answers.at(i));
        }
        // Every call is recorded whether or not it was answered from the script, and the size
        // argument 1 is recorded as ModalTipSizeNormal.
        const QList<ShownModal> shown = modal.shown();
        QCOMPARE(shown.size(), answers.size());
        QCOMPARE(shown.first().text, QStringLiteral("Exit?"));
        QCOMPARE(shown.first().model, int(ModalTipQuestion));
        QCOMPARE(shown.first().size, int(ModalTipSizeNormal));
    }

    void modalTipShowsTitleTextAndModel()
    {
        ModalScript modal;
        modal.answer(ModalKind::ModalTip, 1);
        QString seenButton;
        // The hook runs while the dialog is up; isVisibleTo asks about visibility within the
        // dialog, not on screen.
        modal.onShown([&](QWidget* dialog) {
            const auto buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* b : buttons) {
                if (b->isVisibleTo(dialog)) {
                    seenButton += b->text() + QLatin1Char(';');
                }
            }
        });
        CModalTipDialog dialog;
        dialog.setDialogModel(ModalTipError);
        dialog.setContentTitle(QStringLiteral("DownloadFailed"));
        dialog.setContentText(QStringLiteral("NetworkAnomalies"));
        dialog.setDialogSize(7); // unknown sizes fall back to normal
        // exec returns the scripted 1 without waiting for a click.
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(modal.shown().value(0).title, QStringLiteral("DownloadFailed"));
        QCOMPARE(modal.shown().value(0).model, int(ModalTipError));
        QCOMPARE(dialog.dialogSize(), int(ModalTipSizeNormal));
        // a tip has only its confirm button; the question adds cancel
        QCOMPARE(seenButton, QStringLiteral("Confirm;"));
    }

    void constStringsReplaceTheFixedTexts()
    {
        // The texts are shared by every modal tip, so the old list is kept here and put back at
        // the end.
        const QStringList before = CModalTipDialog::constStrings();
        // Only two strings are given; the compare below shows that the third entry keeps its old
        // value, so entries are replaced by position.
        CModalTipDialog::setConstStrings({QStringLiteral("OK!"), QStringLiteral("No")});
        ModalScript modal;
        QStringList texts;
        modal.onShown([&](QWidget* dialog) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->isVisibleTo(dialog)) {
                    texts << b->text();
                }
            }
        });
        // No answer is scripted; only the shown hook matters here.
        CModalTipDialog::ShowModalTipDialog(QStringLiteral("?"), ModalTipQuestion, 0);
        // Sorted so the order in which findChildren lists the buttons does not matter.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("No"), QStringLiteral("OK!")}));
        QCOMPARE(CModalTipDialog::constStrings().value(2), before.value(2));
        CModalTipDialog::setConstStrings(before);
    }

    // The message boxes keep their size for the usual texts and grow taller for a long one (a
    // translation runs longer), so no line of it is cut and the header keeps its close button.
    void modalTipFitsItsText_data()
    {
        QTest::addColumn<int>("size");
        // sentences is how many copies of one long Cyrillic sentence are joined; grows tells
        // whether the dialog must end taller than its designed size.
        QTest::addColumn<int>("sentences");
        QTest::addColumn<bool>("grows");
        QTest::newRow("small, one sentence") << int(ModalTipSizeSmall) << 1 << false;
        QTest::newRow("small, long") << int(ModalTipSizeSmall) << 6 << true;
        QTest::newRow("normal, long") << int(ModalTipSizeNormal) << 8 << true;
        QTest::newRow("large, one sentence") << int(ModalTipSizeLarge) << 1 << false;
    }
    void modalTipFitsItsText()
    {
        QFETCH(int, size);
        QFETCH(int, sentences);
        QFETCH(bool, grows);
        ModalScript modal;
        QSize designed;
        QSize shown;
        int textHeight = 0;
        int textNeeds = 0;
        int closeHeight = 0;
        modal.onShown([&](QWidget* dialog) {
            // The layout is activated first so the sizes read below are final.
            dialog->layout()->activate();
            shown = dialog->size();
            // Both children are found by object name; the hook assumes they exist.
            const auto* text = dialog->findChild<QLabel*>(QStringLiteral("quilletTipText"));
            textHeight = text->height();
            // heightForWidth gives the height the wrapped text needs at the label's actual width;
            // the label may not be shorter than that.
            textNeeds = text->heightForWidth(text->width());
            closeHeight = dialog->findChild<QWidget*>(QStringLiteral("quilletCloseButton"))->height();
        });
        QStringList text;
        for (int i = 0; i < sentences; ++i) {
            text << QStringLiteral(
                "Закройте клиент и повторите попытку, несохранённые данные будут потеряны.");
        }
        CModalTipDialog dialog;
        dialog.setDialogModel(ModalTipWarning);
        dialog.setDialogSize(size);
        // Taken before the text is set, so any growth is measured against the bare size chosen by
        // setDialogSize.
        designed = dialog.size();
        dialog.setContentText(text.join(QLatin1Char(' ')));
        dialog.exec();
        QVERIFY2(textHeight >= textNeeds,
                 qPrintable(QStringLiteral("%1 of %2 px").arg(textHeight).arg(textNeeds)));
        // The close button keeps its 24 px height however much the text grows.
        QCOMPARE(closeHeight, 24);
        // Only the height may change; the width stays as designed.
        QCOMPARE(shown.width(), designed.width());
        QCOMPARE(shown.height() > designed.height(), grows);
    }

    void messageWarnIsAWarning()
    {
        ModalScript modal;
        // No answer is scripted; the record shows the warning model and the small size that
        // ShowMessageWarn picks.
        CModalTipDialog::ShowMessageWarn(QStringLiteral("The client is running"), 0);
        QCOMPARE(modal.shown().value(0).model, int(ModalTipWarning));
        QCOMPARE(modal.shown().value(0).size, int(ModalTipSizeSmall));
    }

    void popoverHandsTheContentBack()
    {
        ModalScript modal;
        modal.answer(ModalKind::Popover, 0);
        QWidget anchor;
        // Made without a parent; the QPointer shows whether the popover deleted it when it went.
        QPointer<QLabel> content = new QLabel(QStringLiteral("content"));
        {
            CPopoverDialog popover(&anchor, CPopoverDialog::PopoverDown);
            popover.setPopoverDirection(7); // unknown: downwards
            QCOMPARE(popover.popoverDirection(), CPopoverDialog::PopoverDown);
            popover.setContentMargin(20);
            // The content sits in a layout of the holder before SetContentWnd takes it.
            auto* grid = new QGridLayout(popover.GetSetUpUiWidget());
            grid->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(content);
            popover.SetContentWnd(content);
            QCOMPARE(popover.contentWnd(), static_cast<QWidget*>(content.data()));
            popover.exec();
        }
        // the popover is gone; the content lives on and belongs to the caller again
        QVERIFY(!content.isNull());
        QVERIFY(content->parentWidget() == nullptr);
        QVERIFY(!content->isVisible());
        // Parentless and hidden, it is now this test's to delete.
        delete content.data();
    }

    void popoverReturnsContentToItsOwner()
    {
        ModalScript modal;
        QWidget anchor;
        QWidget owner;
        // Content with an owner of its own: it must go back to owner, not lose its parent.
        auto* content = new QLabel(QStringLiteral("kept"), &owner);
        {
            CPopoverDialog popover(&anchor, 1); // the direction as a tip record carries it
            QCOMPARE(popover.popoverDirection(), CPopoverDialog::PopoverDown);
            popover.SetContentWnd(content);
            // While the popover holds the content, the content sits inside the holder.
            QVERIFY(popover.GetSetUpUiWidget()->isAncestorOf(content));
            popover.exec();
            // Back with its owner as soon as exec ends, not only when the popover is destroyed.
            QCOMPARE(content->parentWidget(), &owner);
        }
        QCOMPARE(content->parentWidget(), &owner);
    }

    // The main page's text popover: a word-wrapped label made in the content holder. The bubble
    // leaves the label room for all its lines, and the text reads well on the bubble in both skins.
    void popoverShowsItsText_data()
    {
        // Each row pairs a skin with the direction the bubble opens in.
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("direction");
        QTest::newRow("white-red, below") << int(SkinWhiteRed) << int(CPopoverDialog::PopoverDown);
        QTest::newRow("black-red, below") << int(SkinBlackRed) << int(CPopoverDialog::PopoverDown);
        QTest::newRow("black-red, left") << int(SkinBlackRed) << int(CPopoverDialog::PopoverLeft);
    }
    void popoverShowsItsText()
    {
        QFETCH(int, skin);
        QFETCH(int, direction);
        ApplySkin(skin);
        QWidget page;
        page.setGeometry(300, 200, 400, 300);
        auto* anchor = new QWidget(&page);
        anchor->setGeometry(180, 20, 40, 30);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QString text;
        int textHeight = 0;
        int textNeeds = 0;
        QPoint textAt;
        QImage picture;
        QColor ink;
        auto popover = std::make_unique<CPopoverDialog>(anchor, 1);
        popover->setPopoverDirection(direction);
        popover->setContentMargin(20);
        auto* label =
            new QLabel(QStringLiteral("A popover points at the widget it explains, in a text long enough "
                                      "to take more than one line."),
                       popover->GetSetUpUiWidget());
        label->setWordWrap(true);
        popover->SetContentWnd(label);
        // The checks run inside exec's own event loop: the zero timer fires once the popover is
        // up, reads the label and grabs the bubble, then closes it with done(0).
        QTimer::singleShot(0, popover.get(), [&] {
            // Pending events are handled first so showing and layout are done before the reads.
            QCoreApplication::processEvents();
            text = label->isVisible() ? label->text() : QString();
            textHeight = label->height();
            textNeeds = label->heightForWidth(label->width());
            // The label's origin in popover coordinates, so it can be found in the grabbed
            // picture.
            textAt = label->mapTo(popover.get(), QPoint(0, 0));
            picture = popover->grab().toImage();
            ink = label->palette().color(QPalette::WindowText);
            popover->done(0);
        });
        popover->exec();
        // The popover goes before the label: it hands the label back without a parent, so the
        // label is deleted by hand next.
        popover.reset();
        delete label; // a popover hands a label made in its holder back without parent
        // The default look is restored before any check can return early, so later tests do not
        // inherit this row's skin.
        ApplySkin(SkinWhiteRed);
        qApp->setStyleSheet(QString());

        QVERIFY(!text.isEmpty());
        QVERIFY2(textNeeds > 0 && textHeight >= textNeeds,
                 qPrintable(QStringLiteral("%1 of %2 px").arg(textHeight).arg(textNeeds)));
        QVERIFY(textAt.x() >= 0 && textAt.y() >= 0);
        QVERIFY(textAt.y() + textHeight <= picture.height());
        // the bubble beside the text's first line, within the content margin
        const QColor bubble = picture.pixelColor(textAt + QPoint(-6, 4));
        QCOMPARE(bubble.alpha(), 255);
        // The label's text colour must reach at least 4.5 : 1 against that bubble pixel.
        QVERIFY2(contrast(ink, bubble) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(ink.name(), bubble.name())));
    }

    // Without a compositor (the off-screen platform is such a screen) a floating window is cut to its
    // outline, and every pixel left inside is opaque: a softened edge over the clear window would
    // come out as dark specks at the rounded corners.
    void cutWindowsHaveNoDarkRim_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("skin");
        // Four kinds in two skins: eight rows.
        for (const char* kind : {"question", "message bar", "notification", "popover"}) {
            QTest::addRow("%s, white-red", kind) << QString::fromLatin1(kind) << int(SkinWhiteRed);
            QTest::addRow("%s, black-red", kind) << QString::fromLatin1(kind) << int(SkinBlackRed);
        }
    }
    void cutWindowsHaveNoDarkRim()
    {
        QFETCH(QString, kind);
        QFETCH(int, skin);
        // Holds the test to the case where no shadows are shown, the one in which windows are cut
        // to a mask.
        QVERIFY(!WindowShadowsShown());
        ApplySkin(skin);
        QWidget page;
        page.setGeometry(300, 200, 500, 400);
        auto* anchor = new QWidget(&page);
        anchor->setGeometry(200, 20, 40, 30);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Declared after page, so the window is deleted before the page.
        std::unique_ptr<QWidget> window(floatingWindow(kind, &page, anchor));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QImage picture = window->grab().toImage();
        // The mask is in window coordinates, the same ones as the grabbed picture.
        const QRegion cut = window->mask();
        ApplySkin(SkinWhiteRed);
        qApp->setStyleSheet(QString());

        QVERIFY(!cut.isEmpty());
        // Rules out a mask that covers only a sliver of the window.
        QVERIFY(cut.boundingRect().width() > window->width() / 2);
        int clear = 0;
        QPoint first;
        // Every pixel inside the cut is checked; clear++ == 0 is true only for the first clear
        // pixel, so first keeps its position for the message while clear counts them all.
        for (const QRect& r : cut) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    // blending rounds a covered pixel to 254 at most: nothing a screen shows darker
                    if (qAlpha(picture.pixel(x, y)) < 250 && clear++ == 0) {
                        first = QPoint(x, y);
                    }
                }
            }
        }
        QVERIFY2(clear == 0, qPrintable(QStringLiteral("%1 clear pixels, the first at %2,%3")
                                            .arg(clear)
                                            .arg(first.x())
                                            .arg(first.y())));
    }

    void notificationDisappearsAfterItsTimeOut()
    {
        // Time moves only by advance; CheckDialogTimeOutsForTest then runs the dialog time-outs
        // that have come due.
        keelson::VirtualClock clock;
        QWidget page;
        CNotificationDlg notification(&page);
        QVERIFY(notification.isWindow());
        notification.setFixedWidth(360);
        notification.setAutoDisapear(true);
        notification.setTimeOut(5000);
        QPointer<QFrame> frame = new QFrame;
        notification.addNoteWidget(frame);
        // A null note is ignored, so the count stays at 1.
        notification.addNoteWidget(nullptr);
        QCOMPARE(notification.noteCount(), 1);
        notification.show();

        // At 4999 of 5000 ms the card stays; one more millisecond, and it must go once 5000 have
        // passed.
        clock.advance(4999);
        quillet::CheckDialogTimeOutsForTest();
        QVERIFY(notification.isVisible());

        // Made only now, so it counts only the closing at the time-out.
        QSignalSpy closed(&notification, &CNotificationDlg::signalAllNotesClosed);
        clock.advance(1);
        quillet::CheckDialogTimeOutsForTest();
        QVERIFY(!notification.isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(notification.noteCount(), 0);
        // Posting the deferred deletes lets the QPointer see that the note deleted the frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame.isNull()); // the note took the frame with it
    }

    void notificationWithoutAutoDisappearStays()
    {
        keelson::VirtualClock clock;
        CNotificationDlg notification;
        notification.setAutoDisapear(false);
        notification.setTimeOut(5000);
        notification.addNoteWidget(new QFrame);
        notification.show();
        // Twelve time-outs later, the card and its note are still there.
        clock.advance(60000);
        quillet::CheckDialogTimeOutsForTest();
        QVERIFY(notification.isVisible());
        QCOMPARE(notification.noteCount(), 1);
    }

    void messageBar_data()
    {
        QTest::addColumn<bool>("closeEnable");
        QTest::addColumn<bool>("secondMessage");
        QTest::addColumn<bool>("visibleAfterTimeOut");
        // Rows: a close button keeps the bar up past its time; without one it hides at
        // kSelfHideMs.
        QTest::newRow("with close button it stays") << true << false << true;
        QTest::newRow("without close button it goes") << false << false << false;
        // the page reuses its bar: a message arriving late still gets its full time
        QTest::newRow("a second message restarts the time") << false << true << true;
    }

    void messageBar()
    {
        QFETCH(bool, closeEnable);
        QFETCH(bool, secondMessage);
        QFETCH(bool, visibleAfterTimeOut);
        keelson::VirtualClock clock;
        QWidget page;
        CNomalMessage bar(&page);
        QVERIFY(bar.isWindow());
        bar.setFixedSize(320, 48);
        bar.setCloseEable(closeEnable);
        // 2 - 1 is 1, which reads back as AlertError; 9 is out of range and reads back as
        // AlertInformation.
        bar.setState(2 - 1);
        QCOMPARE(bar.state(), int(AlertError));
        bar.setState(9);
        QCOMPARE(bar.state(), int(AlertInformation));
        bar.setMsgText(QStringLiteral("Opening failed"));
        bar.show();
        if (secondMessage) {
            // The second message comes 100 ms before the first would hide; after 100 ms more the
            // first message's time is over, yet the bar must still show.
            clock.advance(CNomalMessage::kSelfHideMs - 100);
            bar.setCloseEable(closeEnable);
            bar.setMsgText(QStringLiteral("Opening failed again"));
            bar.show();
        }
        // Without a second message the clock reaches kSelfHideMs exactly.
        clock.advance(secondMessage ? 100 : CNomalMessage::kSelfHideMs);
        quillet::CheckDialogTimeOutsForTest();
        QCOMPARE(bar.isVisible(), visibleAfterTimeOut);
        QCOMPARE(bar.msgText(),
                 secondMessage ? QStringLiteral("Opening failed again") : QStringLiteral("Opening failed"));
        if (secondMessage) {
            // A full kSelfHideMs after the second message, the bar hides.
            clock.advance(CNomalMessage::kSelfHideMs);
            quillet::CheckDialogTimeOutsForTest();
            QVERIFY(!bar.isVisible());
        }
    }

    void pathFrameChooser_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file is chosen") << "/tmp/update.img"
                                          << "/tmp/update.img";
        // An empty scripted path acts as a cancelled chooser: no signal, and the old path is kept.
        QTest::newRow("cancel keeps the path") << ""
                                               << "/old/pkg.img";
    }

    void pathFrameChooser()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        ModalScript modal;
        // The chooser that onBrowse opens takes this path instead of waiting for a user.
        modal.choosePath(chosen);
        CPathFrame frame;
        frame.SetFileMode(QFileDialog::ExistingFile);
        frame.GetPathSelEdit()->setReadOnly(true);
        frame.SetDirectory(QStringLiteral("/opt"));
        QVERIFY(frame.GetDirectory().isEmpty()); // the start folder is not a choice
        frame.SetPath(QStringLiteral("/old/pkg.img"));
        QSignalSpy changed(&frame, &CPathFrame::signalPathChanged);
        frame.onBrowse();
        QCOMPARE(frame.GetDirectory(), expected);
        QCOMPARE(changed.count(), chosen.isEmpty() ? 0 : 1);
        // The chooser records its file mode as the model.
        QCOMPARE(modal.shown().value(0).model, int(QFileDialog::ExistingFile));
        QCOMPARE(frame.GetFileMode(), int(QFileDialog::ExistingFile));
    }
};

// Runs with the application main from TestMain.h, needed for the widgets these tests show.
VISTRO_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
